/*
 * Keeps the unwritten entries of each archive in a process-wide registry, reached through
 * PendingWrites. Its constructor finds the queue by the archive's lock key and then holds that
 * queue's mutex, so the other methods touch the queue without locking again. The index maps a
 * folded name to a position in the vector, so entries are appended or all cleared, never removed
 * singly.
 */
#include "storage/zip_pending.h"

#include <map>
#include <unordered_map>

#include "storage/archive_lock.h"
#include "storage/zip_path.h"
#include "storage/zip_read_session.h"

namespace ke::storage {

struct PendingQueue {
    std::mutex mutex;
    std::vector<PendingEntry> entries;
    std::unordered_map<std::string, std::size_t> index;  // ZipNameKey -> entry
    std::size_t bytes = 0;
};

namespace {

class PendingRegistry {
public:
    // The registry's mutex covers only this lookup, so waiting for one busy archive does not hold
    // up the others. Queues stay registered, which gives all users of an archive the same mutex.
    std::shared_ptr<PendingQueue> For(std::string_view windowsPath) {
        const std::string key = ArchiveLockKey(NativeArchivePath(windowsPath));
        std::lock_guard guard(mutex_);
        auto& queue = queues_[key];
        if (!queue)
            queue = std::make_shared<PendingQueue>();
        return queue;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<PendingQueue>> queues_;
};

PendingRegistry& Registry() {
    static PendingRegistry registry;
    return registry;
}

}  // namespace

PendingWrites::PendingWrites(std::string_view windowsPath)
    : queue_(Registry().For(windowsPath)), lock_(queue_->mutex) {}

PendingWrites::~PendingWrites() = default;

bool PendingWrites::empty() const noexcept {
    return queue_->entries.empty();
}

const std::vector<PendingEntry>& PendingWrites::Entries() const noexcept {
    return queue_->entries;
}

// The pointer goes into the vector: the next Add or Clear may invalidate it.
const PendingEntry* PendingWrites::Find(std::string_view name) const {
    auto found = queue_->index.find(ZipNameKey(name));
    return found == queue_->index.end() ? nullptr : &queue_->entries[found->second];
}

void PendingWrites::Add(std::string name, ZipBytes content) {
    // The current size is the position push_back will give a new entry; for a known name emplace
    // changes nothing and returns the existing slot.
    auto [slot, added] = queue_->index.emplace(ZipNameKey(name), queue_->entries.size());
    if (!added) {
        PendingEntry& entry = queue_->entries[slot->second];
        // The total already includes the old content, so the subtraction cannot wrap: 100 bytes
        // with 30 replaced by 50 gives 120.
        queue_->bytes = queue_->bytes - entry.content.size() + content.size();
        entry.content = std::move(content);
        return;
    }
    queue_->bytes += content.size();
    queue_->entries.push_back(PendingEntry{std::move(name), std::move(content)});
}

std::size_t PendingWrites::Bytes() const noexcept {
    return queue_->bytes;
}

void PendingWrites::Clear() noexcept {
    queue_->entries.clear();
    queue_->index.clear();
    queue_->bytes = 0;
}

}  // namespace ke::storage
