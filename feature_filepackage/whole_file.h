// Reads a whole file of a package into one buffer: the size taken in 64 bits and every block's
// byte count checked, so a file that shrinks, fails or reads shorter than its size while it is
// read is never taken for its first part. A SHA-256 context, when given, absorbs each block
// while it is still in the cache before it is appended: one pass over the file serves the
// content and its digest, and the buffer is written once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/sha256.h"

namespace ke::filepackage {

// The largest content a stream serves (its positions are 32-bit).
inline constexpr std::uint64_t kMaxStreamContent = 0xFFFFFFFFu;

// true with the whole content; false when the file cannot be opened, sized, read in full or
// closed, or is larger than `limit` (the buffer is then empty). Throws std::bad_alloc when
// the content cannot be held.
bool ReadWholeFile(const std::wstring& path, std::vector<std::uint8_t>& content,
                   crypto::Sha256Context* digest = nullptr,
                   std::uint64_t limit = kMaxStreamContent);

// The same read with every block absorbed by `digest` and none kept, for files of any size.
bool DigestWholeFile(const std::wstring& path, crypto::Sha256Context& digest);

}  // namespace ke::filepackage
