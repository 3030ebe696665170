// Replacing a file so that readers see either the old or the new content, never a part.
#pragma once

#include <filesystem>
#include <string_view>

namespace ke::xml::detail {

// Writes bytes to a temporary file in the target's folder, flushes it to disk and renames it over
// the target (through a symbolic link to the file it names). A new file gets the permissions that
// the process's umask gives; a replaced one keeps its own. On failure the target is untouched and
// the temporary file is gone. Throws std::system_error.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace ke::xml::detail
