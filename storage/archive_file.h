// The archive file on disk, as the zip access layer opens and replaces it.
//
// Opening by name takes regular files only and never blocks: the file is opened non-blocking
// and its descriptor checked, so a FIFO, a device or a folder given as an archive fails at once.
//
// A new version of an archive is written to a file without a name in the archive's folder
// (O_TMPFILE), flushed, given a short fixed name of its own and renamed over the archive, and
// the folder is flushed, all before the write reports success: the archive holds the old or the
// new version, never a part, and a writer killed on the way leaves no named file behind, except
// in the moment between the link and the rename. That name depends only on the archive's name
// and is taken by one writer at a time (the archive's write lock), so whatever lies under it is
// a dead writer's remainder, removed by the next write. Where the file system has no files
// without names, the same name serves as an ordinary temporary file. Temporary names are short,
// so any archive name the file system allows can be written.
//
// A symbolic link is written through: the version replaces the file the link names, and the
// link stays. A file the user may not write (no write permission, or no write bit at all for
// the superuser, as a read-only file) is never replaced: the write fails with
// ZipAccessDenied. A replaced file keeps its permission bits and, where the caller may give
// them, its owner and group.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "ke_common/errors/exceptions.h"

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

// The path that writes of the archive at nativePath go to: the file that a symbolic link there
// names, through every link in turn (the path itself when it is no link).
std::string ArchiveWriteTarget(const std::string& nativePath);

// Throws ZipAccessDenied when the user may not write the existing file.
void RequireWritable(const std::string& nativePath, const struct stat& status);

// One new version of an archive file, written through fd() and put in place by Commit().
// Discarded (nothing left behind) when destroyed uncommitted. Errors are errno values: the
// caller reports them in its own way.
class ArchiveVersion {
public:
    enum class Placing { kReplace, kCreateNew };

    // A new version of `target` (no link as its last component); `existing` is the file there
    // now, if any, whose permission bits the version takes. 0 or an errno value in `error`.
    static std::optional<ArchiveVersion> Begin(const std::string& target,
                                               const struct stat* existing, int& error);

    ArchiveVersion(ArchiveVersion&& other) noexcept;
    ArchiveVersion& operator=(ArchiveVersion&& other) noexcept;
    ~ArchiveVersion();

    int fd() const noexcept { return fd_; }
    // Appends every byte at the file's offset; false with errno set when a write fails.
    bool Write(const void* data, std::size_t size) const;

    // Flushes the version, puts it in place of the target (kCreateNew: only when nothing is
    // there yet, EEXIST otherwise) and flushes the folder. 0 or an errno value; the version is
    // discarded either way.
    int Commit(Placing placing = Placing::kReplace);

private:
    ArchiveVersion(int folder, int fd, std::string name, bool named);
    void Discard() noexcept;

    int folder_ = -1;   // the target's folder
    int fd_ = -1;       // the version
    std::string name_;  // the target's name in its folder
    bool named_;        // an ordinary temporary file (no O_TMPFILE here)
};

// Writes `content` as the whole new version of the archive at the native path (through links,
// respecting permissions, as above). Throws ZipAccessDenied or ZipError.
void WriteArchiveFile(const std::string& nativePath, std::span<const std::uint8_t> content,
                      ArchiveVersion::Placing placing = ArchiveVersion::Placing::kReplace);

}  // namespace ke::storage
