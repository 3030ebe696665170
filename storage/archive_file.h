// The archive file on disk, as the zip access layer opens and replaces it.
//
// Opening by name takes regular files only and never blocks: the file is opened non-blocking
// and its descriptor checked, so a FIFO, a device or a folder given as an archive fails at once.
//
// A new version of an archive is a win32::ReplacementFile (replacement_file.h): written to a
// file without a name in the archive's folder, flushed, put in place of the archive in one step
// and the folder flushed, all before the write reports success, so the archive holds the old or
// the new version, never a part, and a writer killed on the way leaves nothing that the next
// write keeps. A symbolic link is written through (the link stays); a file the user may not write
// (no write permission, or no write bit at all for the superuser, as a read-only file) is never
// replaced: the write fails with ZipAccessDenied.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "ke_common/errors/exceptions.h"
#include "platform/win32/replacement_file.h"

namespace ke::storage {

// A write refused because the user may not write the archive or its folder: reported as
// STG_E_ACCESSDENIED at a method boundary.
class ZipAccessDenied : public Zor::CHrUnhandledException {
public:
    explicit ZipAccessDenied(const std::string& archive);
};

// A failed write step's errno as the layer reports it: ZipAccessDenied for a permission the
// user lacks (or a read-only file system), ZipError otherwise.
[[noreturn]] void ThrowArchiveWriteError(int error, const std::string& archive);

// A descriptor of the archive, open for reading, with what fstat says of it.
struct ArchiveFile {
    int fd = -1;
    struct stat status {};
};

// Opens the regular file at the native path for reading without blocking. nullopt when there is
// nothing at the path (the archive does not exist yet); ZipError for anything that is there
// but no regular file, or that cannot be opened. The caller owns the descriptor.
std::optional<ArchiveFile> OpenArchiveFile(const std::string& nativePath);

// Throws ZipAccessDenied when the user may not write the existing file.
void RequireWritable(const std::string& nativePath, const struct stat& status);

using ArchivePlacing = win32::ReplacementFile::Placing;

// Writes `content` as the whole new version of the archive at the native path (through links,
// respecting permissions, as above). Throws ZipAccessDenied or ZipError.
void WriteArchiveFile(const std::string& nativePath, std::span<const std::uint8_t> content,
                      ArchivePlacing placing = ArchivePlacing::kReplace);

}  // namespace ke::storage
