/*
 * Opens archives for reading and shares the resulting sessions through a process-wide cache. Open
 * always opens the file at the path first, then uses the stamp of that descriptor to decide
 * whether a cached session still describes the same file. A session takes its entry list once, at
 * construction, and answers name lookups from an index keyed by ZipNameKey.
 */
#include "storage/zip_read_session.h"

#include <unistd.h>

#include <list>

#include "storage/archive_file.h"
#include "storage/zip_error.h"
#include "storage/zip_names.h"
#include "storage/zip_path.h"

namespace ke::storage {
namespace {

constexpr std::size_t kCachedSessions = 16;

using FileIdentity = win32::FileStamp;

struct CachedSession {
    std::string nativePath;
    FileIdentity identity;
    std::shared_ptr<const ZipReadSession> session;
};

class SessionCache {
public:
    std::shared_ptr<const ZipReadSession> Find(const std::string& nativePath,
                                               const FileIdentity& identity) {
        std::lock_guard lock(mutex_);
        for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
            if (it->nativePath == nativePath && it->identity == identity) {
                // Splicing relinks the node without copying it, and keeps the list ordered by use
                // so that Add can evict from the back.
                sessions_.splice(sessions_.begin(), sessions_, it);  // most recent first
                return sessions_.front().session;
            }
        }
        return nullptr;
    }
    void Add(std::string nativePath, const FileIdentity& identity,
             std::shared_ptr<const ZipReadSession> session) {
        std::lock_guard lock(mutex_);
        // A path has one current file: older sessions of it are of no further use.
        sessions_.remove_if([&](const CachedSession& c) { return c.nativePath == nativePath; });
        sessions_.push_front({std::move(nativePath), identity, std::move(session)});
        // A 17th path pushes out the least recently used session. Callers still holding it keep it
        // alive through their shared_ptr.
        if (sessions_.size() > kCachedSessions)
            sessions_.pop_back();
    }

private:
    std::mutex mutex_;
    std::list<CachedSession> sessions_;
};

SessionCache& Cache() {
    static SessionCache cache;
    return cache;
}

// A pinned tree reads only the file it is pinned to: anything else at the path is refused
// before its descriptor is read.
void CheckPinned(const ArchivePin& pin, const std::optional<ArchiveFile>& file) {
    try {
        RequirePinnedFile(pin, file ? &file->status : nullptr);
    } catch (...) {
        if (file)
            ::close(file->fd);
        throw;
    }
}

}  // namespace

// Folds a name so that equal names give equal keys: "Data/Sub/File.XML" becomes
// "data\sub\file.xml". The index and the lookups must both use it.
std::string ZipNameKey(std::string_view name) {
    std::string key = ZipLowerCase(name);
    for (char& c : key)
        if (c == '/')
            c = '\\';
    return key;
}

// entries_ is filled from archive_, so archive_ has to be declared before it in the class.
ZipReadSession::ZipReadSession(ZipArchive archive)
    : archive_(std::move(archive)), entries_(archive_.Entries()) {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (!entries_[i].directory)
            files_.emplace(ZipNameKey(entries_[i].name), i);
}

const ZipArchiveEntry* ZipReadSession::FindFile(std::string_view name) const {
    auto found = files_.find(ZipNameKey(name));
    return found == files_.end() ? nullptr : &entries_[found->second];
}

ZipBytes ZipReadSession::Read(const ZipArchiveEntry& entry) const {
    // The cache hands one session to several callers, and a libzip archive must not be used by two
    // threads at once.
    std::lock_guard lock(mutex_);
    return archive_.Read(entry);
}

std::shared_ptr<const ZipReadSession> ZipReadSession::Open(std::string_view windowsPath,
                                                           const ArchivePin* pin) {
    std::string native = NativeArchivePath(windowsPath);
    const std::optional<ArchiveFile> file = OpenArchiveFile(native);
    if (pin)
        CheckPinned(*pin, file);
    if (!file)
        ThrowZipEngineError(ZIP_ER_NOENT);
    const int fd = file->fd;
    const FileIdentity identity = win32::StampOf(file->status);
    // A hit has its own open archive, so the new descriptor is closed. On a miss, ReadDescriptor
    // takes it over, even when it fails.
    if (auto cached = Cache().Find(native, identity)) {
        ::close(fd);
        return cached;
    }
    auto session =
        std::make_shared<const ZipReadSession>(ZipArchive::ReadDescriptor(fd, windowsPath));
    // Two threads may both miss and build a session; the later Add replaces the earlier one, and
    // both callers' sessions stay usable.
    Cache().Add(std::move(native), identity, session);
    return session;
}

}  // namespace ke::storage
