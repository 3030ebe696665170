// Writing whole files so that a crash, a full disk or a refused write never leaves a part, a
// stray temporary or a changed read-only file behind.
//
// The content goes to a file without a name (O_TMPFILE) in the target's folder, is flushed, and
// only then gets its name: linked in beside the target and renamed over it (a replacing write), or
// linked in as the target itself, which fails when the name exists (a new file). Where the file
// system has no O_TMPFILE the temporary is named from the start. Either way a temporary's name is
// short and fixed (".ke-tmp-<pid>-<n>"), never derived from the target's, so every name the file
// system takes can be written; and a writer that dies between naming and renaming leaves a
// temporary that the next write into the folder removes (its process is gone). The folder is
// flushed before the write reports success.
//
// A replacing write respects the file it replaces: a symbolic link is followed (the file it names
// is replaced, the link stays); a file the caller may not write (no write permission for the
// caller, or none at all, as the read-only attribute) is refused with EACCES and stays as it was;
// a folder, FIFO or device is refused the same way; the new file keeps the old one's permission
// bits and, where the caller may give them, its owner and group. A new file gets what the umask
// leaves of 0666.
#pragma once

#include <span>
#include <string>
#include <system_error>

namespace ke::win32 {

// Replaces (or creates) the file at a native path with `content`, as above. The errno of the step
// that failed, or no error; on failure the target is unchanged and no temporary remains.
std::error_code WriteNativeFileAtomic(const std::string& nativePath,
                                      std::span<const std::uint8_t> content);

// Which step of a new file's write failed: making it (the name exists, the folder is missing or
// refuses it) or writing its content (a full disk, the file size limit).
enum class NewFileStep { kCreate, kWrite };

// Writes a new file at a native path with `content` without ever replacing an existing one: the
// name appears only with the whole content, or not at all. EEXIST (step kCreate) when the name is
// taken; on any failure nothing is left behind.
std::error_code WriteNewNativeFile(const std::string& nativePath,
                                   std::span<const std::uint8_t> content, NewFileStep* failedStep);

// Removes the temporaries that writers into `folder` left behind when their process died. Every
// write above calls it; exposed for writers that name their temporaries the same way.
void RemoveStaleTemporaries(const std::string& folder);

}  // namespace ke::win32
