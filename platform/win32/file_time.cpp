/*
 * Shifts a Unix time onto the 1601 epoch and scales it to 100-nanosecond ticks.
 */
#include "platform/win32/file_time.h"

namespace ke::win32 {

FILETIME FileTimeFromUnix(const timespec& time) {
    constexpr LONGLONG kTicksPerSecond = 10000000;
    constexpr LONGLONG kEpochSeconds =
        static_cast<LONGLONG>(kUnixEpochInFileTimeTicks) / kTicksPerSecond;
    // The bound is -11644473600 seconds; an earlier time would turn negative and wrap in the
    // unsigned cast.
    if (time.tv_sec < -kEpochSeconds) {
        return FileTimeFromTicks(0);
    }
    const auto ticks = static_cast<ULONGLONG>(time.tv_sec + kEpochSeconds) * kTicksPerSecond +
                       static_cast<ULONGLONG>(time.tv_nsec / 100);
    return FileTimeFromTicks(ticks);
}

}  // namespace ke::win32
