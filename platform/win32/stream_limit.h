// How many bytes one stream, or one whole-file read, may hold in memory. Streams hold their
// element whole, so an entry or file beyond this is refused when it is opened, before anything is
// allocated for it; the whole-file reads of configuration documents and of files a stream is made
// from stop at it too.
//
// The settings file value "StreamMemoryLimitMB" (REG_DWORD, in MiB) under
// HKEY_LOCAL_MACHINE\Software\Omrik\ZOR\Oxlet A, read once per process; 1024 MiB when it is
// missing or 0. Never more than 4 GiB - 1, the most a stream's 32-bit positions reach.
#pragma once

#include <cstdint>

namespace ke::win32 {

inline constexpr char kStreamLimitKey[] = "Software\\Omrik\\ZOR\\Oxlet A";
inline constexpr char kStreamLimitValue[] = "StreamMemoryLimitMB";
inline constexpr std::uint64_t kDefaultStreamLimit = std::uint64_t{1024} << 20;
inline constexpr std::uint64_t kMaxStreamLimit = 0xFFFFFFFFu;

std::uint64_t StreamMemoryLimit();

// The limit for a settings value in MiB (0: none given).
std::uint64_t StreamLimitFromSetting(std::uint32_t megabytes) noexcept;

}  // namespace ke::win32
