#include "storage/zip_access.h"

#include "storage/zip_pending.h"
#include "storage/zip_read_session.h"

namespace ke::storage {
namespace {

// Pending entries beyond this many bytes are written at once, so that memory stays bounded.
constexpr std::size_t kPendingBytesLimit = 64u << 20;

// One rewrite of the archive: the pending entries first, then `change` (which tells whether it
// changed anything). Written when anything changed; the pending entries are gone afterwards,
// also when the rewrite failed (their write failed, as it would have one by one).
template <class Change>
void Rewrite(std::string_view archive, PendingWrites& pending, Change change) {
    try {
        ZipArchive za = ZipArchive::OpenForWriting(archive);
        const bool hadPending = !pending.empty();
        for (const PendingEntry& entry : pending.Entries())
            za.Write(entry.name, entry.content.data(), entry.content.size());
        const bool changed = change(za);
        if (changed || hadPending)
            za.Commit();  // the pending contents are read here, while they are still held
    } catch (...) {
        pending.Clear();
        throw;
    }
    pending.Clear();
}

template <class Change>
void Rewrite(std::string_view archive, Change change) {
    PendingWrites pending(archive);
    Rewrite(archive, pending, change);
}

// The archive as it is on disk. When it cannot be read while entries are pending (a 0-byte
// file that their write turns into an archive), they are written first.
std::shared_ptr<const ZipReadSession> Session(std::string_view archive, PendingWrites& pending) {
    try {
        return ZipReadSession::Open(archive);
    } catch (const ZipError&) {
        if (pending.empty())
            throw;
    }
    Rewrite(archive, pending, [](ZipArchive&) { return false; });
    return ZipReadSession::Open(archive);
}

void DeleteMatching(std::string_view archive, const ZipNameMatch& match) {
    Rewrite(archive, [&](ZipArchive& za) {
        bool changed = false;
        for (const ZipArchiveEntry& entry : za.Entries()) {
            if (match.Matches(entry.name)) {
                za.Delete(entry.index);
                changed = true;
            }
        }
        return changed;
    });
}

}  // namespace

void ZipAddEntryFromMemory(std::string_view archive, std::string_view entry, const void* data,
                           std::size_t count) {
    if (data == nullptr && count != 0)
        ThrowZipEngineError(ZIP_ER_INVAL);  // no bytes to write: refused before the archive
    Rewrite(archive, [&](ZipArchive& za) {
        za.Write(entry, data, count);
        return true;
    });
}

void ZipAddEmptyEntry(std::string_view archive, std::string_view entry) {
    ZipAddEntryFromMemory(archive, entry, nullptr, 0);
}

void ZipWriteEntry(std::string_view archive, std::string_view entry, const ZipBytes& content) {
    ZipAddEntryFromMemory(archive, entry, content.data(), content.size());
}

void ZipWriteEntryDeferred(std::string_view archive, std::string_view entry, ZipBytes content) {
    if (entry.empty() || entry.back() == '\\' || entry.back() == '/')
        ThrowZipEngineError(ZIP_ER_INVAL);  // a directory entry's name, refused as a write would
    PendingWrites pending(archive);
    // The name the write would keep: that of a pending entry, or of the archive's entry of
    // this name in another letter case.
    std::string stored(entry);
    if (const PendingEntry* queued = pending.Find(entry)) {
        stored = queued->name;
    } else {
        try {
            if (const ZipArchiveEntry* existing = ZipReadSession::Open(archive)->FindFile(entry))
                stored = existing->name;
        } catch (const ZipError&) {
            // No archive yet (or none readable): the write decides.
        }
    }
    pending.Add(std::move(stored), std::move(content));
    if (pending.Bytes() > kPendingBytesLimit)
        Rewrite(archive, pending, [](ZipArchive&) { return false; });
}

void ZipFlushDeferred(std::string_view archive) {
    PendingWrites pending(archive);
    if (!pending.empty())
        Rewrite(archive, pending, [](ZipArchive&) { return false; });
}

void ZipDeleteEntries(std::string_view archive, std::string_view nameOrPattern) {
    DeleteMatching(archive, ZipNameMatch::FromPattern(nameOrPattern));
}

void ZipDeleteEntry(std::string_view archive, std::string_view entry) {
    DeleteMatching(archive, ZipNameMatch::Literal(entry));
}

void ZipDeleteFolder(std::string_view archive, std::string_view folder) {
    DeleteMatching(archive, ZipNameMatch::Folder(folder));
}

bool ZipFolderHasEntries(std::string_view archive, std::string_view folder) {
    ZipNameMatch match = ZipNameMatch::Folder(folder);
    PendingWrites pending(archive);
    for (const PendingEntry& entry : pending.Entries())
        if (match.Matches(entry.name))
            return true;
    for (const ZipArchiveEntry& entry : Session(archive, pending)->Entries())
        if (match.Matches(entry.name))
            return true;
    return false;
}

bool ZipEntryExists(std::string_view archive, std::string_view entry) {
    PendingWrites pending(archive);
    return pending.Find(entry) != nullptr || Session(archive, pending)->FindFile(entry) != nullptr;
}

std::uint64_t ZipCountFilesInFolder(std::string_view archive, std::string_view folder) {
    PendingWrites pending(archive);
    std::shared_ptr<const ZipReadSession> session;
    try {
        session = Session(archive, pending);
    } catch (const ZipError& error) {
        if (error.code() == kZipNoArchive)
            return 0;
        throw;
    }
    ZipNameMatch match = ZipNameMatch::Folder(folder);
    std::uint64_t count = 0;
    for (const ZipArchiveEntry& entry : session->Entries())
        if (!entry.directory && match.Matches(entry.name))
            ++count;
    for (const PendingEntry& entry : pending.Entries())
        if (match.Matches(entry.name) && session->FindFile(entry.name) == nullptr)
            ++count;
    return count;
}

bool ZipFindEntrySize(std::string_view archive, std::string_view entry, ZipEntryInfo& info) {
    info = ZipEntryInfo{};
    PendingWrites pending(archive);
    if (const PendingEntry* queued = pending.Find(entry)) {
        info.name = queued->name;
        info.size = queued->content.size();
        return true;
    }
    const ZipArchiveEntry* found = Session(archive, pending)->FindFile(entry);
    if (!found)
        return false;
    info.name = found->name;
    info.size = found->size;
    return true;
}

void ZipExtractEntryToMemory(std::string_view archive, std::string_view entry, ZipBytes& content) {
    PendingWrites pending(archive);
    if (const PendingEntry* queued = pending.Find(entry)) {
        content = queued->content;
        return;
    }
    std::shared_ptr<const ZipReadSession> session = Session(archive, pending);
    const ZipArchiveEntry* found = session->FindFile(entry);
    if (!found)
        ThrowEntryNotFound(entry, archive);
    content = session->Read(*found);
}

void ZipRenameEntry(std::string_view archive, std::string_view oldName, std::string_view newName) {
    Rewrite(archive, [&](ZipArchive& za) {
        auto found = za.FindFile(oldName);
        if (!found)
            ThrowEntryNotFound(oldName, archive);
        za.Rename(found->index, newName);
        return true;
    });
}

bool ZipRenamePrefix(std::string_view archive, std::string_view oldName, std::string_view newName) {
    if (oldName.empty())
        return false;  // no entry has the empty name, and "\" begins none
    // Where the part of an entry's name that stays begins: at the backslash after the old name.
    std::size_t keepFrom = oldName.size() - (oldName.back() == '\\' || oldName.back() == '/');
    ZipNameMatch folder = ZipNameMatch::Folder(oldName);
    bool found = false;
    Rewrite(archive, [&](ZipArchive& za) {
        for (const ZipArchiveEntry& entry : za.Entries()) {
            if (ZipNamesEqual(entry.name, oldName)) {
                za.Rename(entry.index, newName);
            } else if (folder.Matches(entry.name)) {
                // The part from the backslash after the old prefix on stays as it is.
                std::string renamed(newName);
                renamed.append(entry.name, keepFrom);
                za.Rename(entry.index, renamed);
            } else {
                continue;
            }
            found = true;
        }
        return found;
    });
    return found;
}

void ZipListEntries(std::string_view archive, std::vector<ZipEntryInfo>& entries) {
    entries.clear();
    PendingWrites pending(archive);
    std::shared_ptr<const ZipReadSession> session = Session(archive, pending);
    for (const ZipArchiveEntry& entry : session->Entries()) {
        if (entry.directory)
            continue;
        const PendingEntry* queued = pending.Find(entry.name);
        entries.push_back(ZipEntryInfo{entry.name, queued ? queued->content.size() : entry.size});
    }
    // New entries come after the archive's, in the order they were written.
    for (const PendingEntry& entry : pending.Entries())
        if (session->FindFile(entry.name) == nullptr)
            entries.push_back(ZipEntryInfo{entry.name, entry.content.size()});
}

}  // namespace ke::storage
