// The new content of a file, written through a descriptor and put in place in one step, so that a
// crash, a full disk or a refused write never leaves a part, a stray temporary or a changed
// read-only file behind.
//
// The content goes to a file without a name (O_TMPFILE) in the target's folder; Commit() flushes
// it and only then gives it a name: linked in beside the target and renamed over it (a replacing
// write), or linked in as the target itself, which fails when the name exists (a new file); the
// folder is flushed before Commit() reports success. Where the file system has no O_TMPFILE the
// temporary is named from the start. Either way a temporary's name is short and fixed
// (".ke-tmp-<pid>-<n>"), never derived from the target's, so every name the file system takes can
// be written; and a writer that dies between naming and renaming leaves a temporary that the next
// write into the folder removes (its process is gone). A replacement destroyed uncommitted leaves
// nothing.
//
// A replacing write respects the file it replaces: a symbolic link is followed (the file it names
// is replaced, the link stays); a file the caller may not write (no write permission for the
// caller, or none at all, as the read-only attribute) is refused with EACCES and stays as it was;
// a folder is refused with EISDIR, a FIFO or device with EACCES; the new file keeps the old one's
// permission bits and, where the caller may give them, its owner and group. A new file gets what
// the umask leaves of 0666.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>

#include "platform/win32/regular_file.h"

namespace ke::win32 {

// Which step of a write failed: making or placing the file (the name exists, the folder is
// missing or refuses it) or writing its content (a full disk, the file size limit).
enum class NewFileStep { kCreate, kWrite };

class ReplacementFile {
public:
    enum class Placing { kReplace, kCreateNew };

    // A replacement for the file at a native path: for kReplace, the file its symbolic links name
    // (ReplacementTarget), refused as above; for kCreateNew the path itself, EEXIST when anything
    // is there. nullopt with the errno in `error` on failure.
    static std::optional<ReplacementFile> Open(const std::string& nativePath, Placing placing,
                                               int& error);

    ReplacementFile(ReplacementFile&& other) noexcept;
    ReplacementFile& operator=(ReplacementFile&& other) noexcept;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    // Open for reading and writing, at offset 0.
    int fd() const noexcept { return fd_.get(); }
    // Writes every byte at the file's offset; false with errno set when a write fails.
    bool Write(const void* data, std::size_t size) const;

    // Flushes the file, puts it in place and flushes the folder. 0 or the errno of the step that
    // failed (in `failedStep`, when given); the replacement is discarded either way.
    int Commit(NewFileStep* failedStep = nullptr);

private:
    ReplacementFile(UniqueFd folder, UniqueFd fd, std::string name, std::string temporary,
                    Placing placing);
    void Discard() noexcept;
    int Place(NewFileStep& step);

    UniqueFd folder_;        // the target's folder
    UniqueFd fd_;            // the new content
    std::string name_;       // the target's name in its folder
    std::string temporary_;  // the temporary's name while it has one
    Placing placing_;
};

// The path that replacing writes of nativePath go to: the file that a symbolic link there names,
// through every link in turn (the path itself when it is no link).
std::string ReplacementTarget(const std::string& nativePath);

// Whether the caller may write the existing file `st` describes: a write permission for the
// caller, and one at all (the superuser passes every permission test, but a file without any
// write bit is read-only).
bool MayWrite(const std::string& nativePath, const struct stat& st);

// Removes the temporaries that writers into `folder` left behind when their process died (also
// those of the form earlier versions wrote, ".<target>.tmp-<pid>-<n>"). Every Open() calls it.
void RemoveStaleTemporaries(const std::string& folder);

}  // namespace ke::win32
