// FILETIME: 100-nanosecond ticks since 1601-01-01 00:00 UTC.
#pragma once

#include <ctime>

#include "platform/com/types.h"

namespace ke::win32 {

// Ticks between 1601-01-01 and the Unix epoch 1970-01-01.
inline constexpr ULONGLONG kUnixEpochInFileTimeTicks = 116444736000000000ull;

constexpr FILETIME FileTimeFromTicks(ULONGLONG ticks) {
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}
constexpr ULONGLONG TicksFromFileTime(FILETIME time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// A Unix time stamp as FILETIME; times before 1601 clamp to 0.
FILETIME FileTimeFromUnix(const timespec& time);

}  // namespace ke::win32
