// The write lock of an archive file, shared by the threads of this process and by every other
// process.
//
// Every write rewrites the whole archive from what the file holds when the writer opens it, so
// two writers of one file at once would lose each other's entries. A writer therefore holds the
// archive's lock from opening the archive until its new version is in place: the named mutex of
// the archive's canonical path (symbolic links and "." / ".." resolved), which other processes
// take too and which a process that dies gives up. Where no named mutex can be made (the lock
// folder cannot be used), the lock is this process's alone.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/win32/named_mutex.h"

namespace ke::storage {

class ArchiveWriteLock {
public:
    // Waits for the lock of the archive at the native path.
    explicit ArchiveWriteLock(const std::string& nativePath);
    ArchiveWriteLock(ArchiveWriteLock&& other) noexcept;
    ArchiveWriteLock& operator=(ArchiveWriteLock&&) = delete;
    ~ArchiveWriteLock();  // releases it (on the thread that took it)

private:
    std::optional<win32::NamedMutex> shared_;
    std::unique_lock<std::mutex> local_;  // without a named mutex
};

// The name under which the lock of an archive is kept: its native path made canonical.
std::string ArchiveLockKey(const std::string& nativePath);

}  // namespace ke::storage
