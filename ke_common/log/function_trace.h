// Writes the enter line of a traced method when made and the leave line when destroyed, so the
// leave line appears also when the method ends by an exception.
//
//     CFunctionTrace trace("CDataPackageAccess::get_SearchPath", GetLogWrapper());
#pragma once

#include "ke_common/log/hesk_interface.h"
#include "platform/atl/best_effort.h"

namespace ke {

class CFunctionTrace {
public:
    CFunctionTrace(const char* methodName, IHeskInterface* log) noexcept
        : method_(methodName), log_(log) {
        Write(true);
    }
    ~CFunctionTrace() { Write(false); }
    CFunctionTrace(const CFunctionTrace&) = delete;
    CFunctionTrace& operator=(const CFunctionTrace&) = delete;

private:
    void Write(bool enter) noexcept {
        if (!log_)
            return;
        atl::BestEffort([&] { log_->Log(3, CLogEntry::FromScope(enter, method_)); });
    }

    const char* method_;
    IHeskInterface* log_;
};

}  // namespace ke

using ke::CFunctionTrace;
