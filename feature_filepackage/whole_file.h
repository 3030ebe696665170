// Reads a whole file of a package into one buffer: the size taken in 64 bits, the file read in
// blocks straight into that buffer and every block's byte count checked, so a file that
// shrinks or fails while it is read is never taken for its first part. A SHA-256 context, when
// given, absorbs each block while it is still in the cache: one pass over the file serves the
// content and its digest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/sha256.h"

namespace ke::filepackage {

// true with the whole content; false when the file cannot be opened, sized, read in full or
// closed (the buffer is then empty). Throws std::bad_alloc for a file too large to hold.
bool ReadWholeFile(const std::wstring& path, std::vector<std::uint8_t>& content,
                   crypto::Sha256Context* digest = nullptr);

}  // namespace ke::filepackage
