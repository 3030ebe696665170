// Reads a whole file of a package, opened already beneath the package folder, into one buffer:
// the size taken in 64 bits and every block's byte count checked, so a file that shrinks, fails
// or reads shorter than its size while it is read is never taken for its first part. A SHA-256
// context, when given, absorbs each block while it is still in the cache before it is appended:
// one pass over the file serves the content and its digest, and the buffer is written once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/sha256.h"
#include "platform/win32/confined_file.h"

namespace ke::filepackage {

// true with the whole content; false when the file cannot be read in full or is larger than
// `limit` (the buffer is then empty). Throws std::bad_alloc when the content cannot be held.
bool ReadWholeFile(const win32::ConfinedFile& file, std::vector<std::uint8_t>& content,
                   crypto::Sha256Context* digest, std::uint64_t limit);

// The same read with every block absorbed by `digest` and none kept, for files of any size.
bool DigestWholeFile(const win32::ConfinedFile& file, crypto::Sha256Context& digest);

// The text that says why a file is not held: its size and the stream memory limit.
std::wstring AboveLimitText(std::uint64_t size, std::uint64_t limit);

}  // namespace ke::filepackage
