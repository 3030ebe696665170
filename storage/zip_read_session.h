// Parsed reading sessions of archives, kept for reuse.
//
// Opening an archive means reading and parsing its whole central directory (milliseconds for
// a thousand entries), and the storages ask several questions of one archive per element. A
// session is kept while the file it was opened from is still the one at its path: the cache
// key is the native path with the file's device, inode, size and change times, taken from the
// open descriptor, so a rewrite (a new file renamed over the old one) or any change in place
// opens a new session. A session reads through its own descriptor and never writes.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "storage/archive_pin.h"
#include "storage/zip_archive.h"

namespace ke::storage {

class ZipReadSession {
public:
    // The session of the archive as the file is now. Throws ZipError as opening it does. The
    // cache may drop the session or replace it at any moment: keep the pointer for as long as
    // the session, its entries or an entry it found are read. With a pin, the descriptor opened
    // must show the pinned file (else the pin's refusal is thrown, archive_pin.h), whether the
    // session is then parsed or found in the cache.
    static std::shared_ptr<const ZipReadSession> Open(std::string_view windowsPath,
                                                      const ArchivePin* pin = nullptr);

    explicit ZipReadSession(ZipArchive archive);

    // Every entry, directory entries included, in the archive's order.
    const std::vector<ZipArchiveEntry>& Entries() const noexcept { return entries_; }
    // The first entry that is not a directory whose name equals `name` (ZipNamesEqual).
    const ZipArchiveEntry* FindFile(std::string_view name) const;
    // The entry's whole content; calls on one session are serialised.
    ZipBytes Read(const ZipArchiveEntry& entry) const;

private:
    mutable std::mutex mutex_;  // the engine's archive is not safe for concurrent reads
    ZipArchive archive_;
    std::vector<ZipArchiveEntry> entries_;
    std::unordered_map<std::string, std::size_t> files_;  // folded name -> first file entry
};

// The lookup form of a name: "/" as "\", A-Z folded.
std::string ZipNameKey(std::string_view name);

}  // namespace ke::storage
