// The one rule for work whose failure nobody can be told of: a log line, a trace line, a
// feature's start-up hook, the error information of a call that is failing already. Such a
// step runs to its end or is dropped where it failed; whatever it throws stops here, so the
// call it serves goes on (or returns) as if the step had never been asked for.
//
//     BestEffort([&] { file_->Append(line); });
#pragma once

#include <utility>

namespace ke::atl {

template <class Step>
void BestEffort(Step&& step) noexcept {
    try {
        std::forward<Step>(step)();
    } catch (...) {
        // Dropped by design: see above.
    }
}

}  // namespace ke::atl
