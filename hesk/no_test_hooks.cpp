// The installed library: it has no test switches, whatever its environment holds.
#include "hesk/test_hooks.h"

namespace hesk {

void TraceCall(std::string_view) noexcept {}

bool ShouldFail(std::string_view) noexcept {
    return false;
}

}  // namespace hesk
