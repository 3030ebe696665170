// Entries written by the storages and not yet in their archive.
//
// Every write of the zip engine rewrites the whole archive, so a tree that saves a thousand
// streams one after the other would copy the archive a thousand times. The streams of a zip
// storage therefore leave their entries here (ZipWriteEntryDeferred); the next operation of
// the layer that changes the archive writes them first, in the same rewrite, and the release
// of any zip storage writes whatever is left (ZipFlushDeferred): an entry reaches the file at
// the latest when the storage that holds its stream goes. Until then every reading operation
// of the layer sees the archive as if they were written, so within the process no result
// changes; other processes see the entries once they are in the file.
//
// One record per archive (its canonical native path, as the archive's write lock names it),
// with a lock that every operation on the archive holds from start to end: the lock order is
// pending entries first, then the archive's write lock.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "storage/zip_archive.h"

namespace ke::storage {

struct PendingEntry {
    std::string name;  // the name the entry will be stored under (backslash form)
    ZipBytes content;
};

struct PendingQueue;

// The pending entries of one archive, locked while this object lives.
class PendingWrites {
public:
    explicit PendingWrites(std::string_view windowsPath);
    ~PendingWrites();
    PendingWrites(const PendingWrites&) = delete;
    PendingWrites& operator=(const PendingWrites&) = delete;

    bool empty() const noexcept;
    const std::vector<PendingEntry>& Entries() const noexcept;
    // The pending entry whose name equals `name` (ZipNamesEqual), or null.
    const PendingEntry* Find(std::string_view name) const;
    // A later write of a pending name replaces its content and keeps its name.
    void Add(std::string name, ZipBytes content);
    std::size_t Bytes() const noexcept;
    void Clear() noexcept;

private:
    std::shared_ptr<PendingQueue> queue_;
    std::unique_lock<std::mutex> lock_;
};

}  // namespace ke::storage
