// Reading the files that a packing list names, through the platform's one open for reading
// (platform/win32/regular_file.h): only regular files are read, whole, with 64-bit sizes; a
// folder, a device or a FIFO is refused without blocking, and a failed read is a failure, so no
// caller ever works on a prefix.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ke::datapackage {

// The size of the regular file that the Windows-shape path names; nullopt when there is none.
std::optional<std::uint64_t> RegularFileSize(std::wstring_view path);

// Appends the whole content to `bytes`; false (bytes unchanged) when the path names no regular
// file or it cannot be read in full. Exhausted memory is thrown as std::bad_alloc.
bool AppendRegularFile(std::wstring_view path, std::vector<std::uint8_t>& bytes);

}  // namespace ke::datapackage
