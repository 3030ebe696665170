// Checks of files on disk against digest texts stored beside them (SHA-1, SHA-256, CRC-32).
//
// Paths are the system's Windows-shaped paths. Files are streamed in large blocks, so files of
// any size (4 GiB and more) are digested over their whole content without being held in memory.
// A check returns kDigestMatch or kDigestMismatch; a file that cannot be read does not match.
// No check throws or logs.
#pragma once

#include "crypto/digest_methods.h"
#include "platform/win32/confined_file.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ke::crypto {

inline constexpr int kDigestMatch = 0;
inline constexpr int kDigestMismatch = 1;

struct Crc32FileResult {
    bool ok = false;
    std::uint32_t crc = 0;  // set when ok
    std::string error;      // the failure text otherwise, path inserted
};

// The CRC-32 of the whole file (0 for an empty file).
Crc32FileResult Crc32OfFile(std::wstring_view path);

// 1 with the whole content and its size; -1 when the file cannot be opened; 0 when reading
// fails otherwise. Buffer and size are set only on 1.
int ReadWholeFile(std::wstring_view path, std::vector<std::uint8_t>& buffer, std::uint64_t& size);

// The expected text is compared without regard to ASCII case (hex digits).
int CheckDigestSha1(std::wstring_view path, std::wstring_view expected);
int CheckDigestSha256(std::wstring_view path, std::wstring_view expected);
// The expected text is read as a number (see ParseCrcText).
int CheckDigestCrc32(std::wstring_view path, std::wstring_view expected);

// The check of the method; a number outside the methods gives kDigestMismatch without touching
// the file.
int CheckFileDigest(DigestMethod method, std::wstring_view path, std::wstring_view expected);
// The same check over a file opened already (read from its start).
int CheckFileDigest(DigestMethod method, win32::ConfinedFile file, std::wstring_view expected);

}  // namespace ke::crypto
