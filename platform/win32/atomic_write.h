// Writing whole files so that a crash, a full disk or a refused write never leaves a part, a
// stray temporary or a changed read-only file behind: the content goes through a ReplacementFile
// (replacement_file.h), which says how, and what a replacing write respects.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <system_error>

#include "platform/win32/replacement_file.h"

namespace ke::win32 {

// Replaces (or creates) the file at a native path with `content`, as above. The errno of the step
// that failed, or no error; on failure the target is unchanged and no temporary remains.
std::error_code WriteNativeFileAtomic(const std::string& nativePath,
                                      std::span<const std::uint8_t> content);

// Writes a new file at a native path with `content` without ever replacing an existing one: the
// name appears only with the whole content, or not at all. EEXIST (step kCreate) when the name is
// taken; on any failure nothing is left behind.
std::error_code WriteNewNativeFile(const std::string& nativePath,
                                   std::span<const std::uint8_t> content, NewFileStep* failedStep);

}  // namespace ke::win32
