// The process-wide write lock of an archive file.
//
// Every write rewrites the whole archive from a snapshot taken when it was opened, so two writers
// of one file would lose each other's entries. Each archive path, made canonical (symbolic links
// and "." / ".." resolved), has one mutex for the life of the process; a writer holds it from
// opening the archive until its rewrite is in place.
#pragma once

#include <mutex>
#include <string>

namespace ke::storage {

std::unique_lock<std::mutex> LockArchiveForWriting(const std::string& nativePath);

// The name under which the lock of an archive is kept: its native path made canonical.
std::string ArchiveLockKey(const std::string& nativePath);

}  // namespace ke::storage
