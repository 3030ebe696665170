/*
 * Runs each operation on a zip archive as a self-contained call that names the archive by path.
 * Readers obtain a parsed session, hold it for the length of the call and search its entry list.
 * Changes to an existing archive go through Rewrite, which opens it under the write lock, applies
 * an edit and commits only if something changed. No lock is kept between calls, so an existence
 * check followed by a write is not one atomic step.
 */
#include "storage/zip_access.h"

#include "storage/stream_limit.h"
#include "storage/zip_read_session.h"

namespace ke::storage {
namespace {

// What a reading operation holds while it reads a session: the cache may drop the session, or
// replace it by a newer one, at any moment.
using SessionPtr = std::shared_ptr<const ZipReadSession>;

// One rewrite of the archive through `change`, which tells whether it changed anything; the
// file is written only then.
template <class Change>
void Rewrite(std::string_view archive, Change change) {
    // The write lock lives in za, so it covers the reading of the entries, the edit and the
    // commit. If `change` throws, Commit is never reached and the file stays as it was.
    ZipArchive za = ZipArchive::OpenForWriting(archive);
    if (change(za))
        za.Commit();
}

void DeleteMatching(std::string_view archive, const ZipNameMatch& match) {
    Rewrite(archive, [&](ZipArchive& za) {
        bool changed = false;
        // Entries() returns a copy of the list, and a deleted entry keeps its slot, so the indexes
        // still to come stay valid. The loop doesn't stop at the first match, so duplicates of a
        // name all go.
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
    // Tested here so that a bad call neither waits for the lock nor opens the archive.
    if (data == nullptr && count != 0)
        ThrowZipEngineError(ZIP_ER_INVAL);  // no bytes to write: refused before the archive
    Rewrite(archive, [&](ZipArchive& za) {
        za.Write(entry, data, count);
        return true;
    });
}

void ZipCreateArchive(std::string_view archive, std::string_view entry, bool replace) {
    // Rewrite doesn't fit here: it would keep the entries already in the archive, while this
    // starts from none.
    ZipArchive za = ZipArchive::CreateForWriting(archive, replace);
    za.Write(entry, nullptr, 0);
    za.Commit();
}

void ZipAddEmptyEntry(std::string_view archive, std::string_view entry) {
    ZipAddEntryFromMemory(archive, entry, nullptr, 0);
}

void ZipWriteEntry(std::string_view archive, std::string_view entry, const ZipBytes& content) {
    // An empty buffer may give a null pointer, which is accepted because its count is 0.
    ZipAddEntryFromMemory(archive, entry, content.data(), content.size());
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

bool ZipFolderHasEntries(std::string_view archive, std::string_view folder, const ArchivePin* pin) {
    const ZipNameMatch match = ZipNameMatch::Folder(folder);
    const SessionPtr session = ZipReadSession::Open(archive, pin);
    // Directory entries count here, unlike in ZipCountFilesInFolder, so a folder holding only a
    // directory entry has entries but 0 files.
    for (const ZipArchiveEntry& entry : session->Entries())
        if (match.Matches(entry.name))
            return true;
    return false;
}

bool ZipEntryExists(std::string_view archive, std::string_view entry, const ArchivePin* pin) {
    const SessionPtr session = ZipReadSession::Open(archive, pin);
    return session->FindFile(entry) != nullptr;
}

std::uint64_t ZipCountFilesInFolder(std::string_view archive, std::string_view folder,
                                    const ArchivePin* pin) {
    SessionPtr session;
    try {
        session = ZipReadSession::Open(archive, pin);
    } catch (const ZipError& error) {
        // Only this code means "no files"; every other failure goes on to the caller, so an
        // archive that can't be read is not mistaken for an empty folder.
        if (error.code() == kZipNoArchive)
            return 0;
        throw;
    }
    ZipNameMatch match = ZipNameMatch::Folder(folder);
    std::uint64_t count = 0;
    for (const ZipArchiveEntry& entry : session->Entries())
        if (!entry.directory && match.Matches(entry.name))
            ++count;
    return count;
}

bool ZipFindEntrySize(std::string_view archive, std::string_view entry, ZipEntryInfo& info,
                      const ArchivePin* pin) {
    // Cleared before the archive is opened, so a throw leaves no result of an earlier call behind
    // either.
    info = ZipEntryInfo{};
    const SessionPtr session = ZipReadSession::Open(archive, pin);
    const ZipArchiveEntry* found = session->FindFile(entry);
    if (!found)
        return false;
    info.name = found->name;
    info.size = found->size;
    return true;
}

void ZipExtractEntryToMemory(std::string_view archive, std::string_view entry, ZipBytes& content,
                             const ArchivePin* pin) {
    const SessionPtr session = ZipReadSession::Open(archive, pin);
    const ZipArchiveEntry* found = session->FindFile(entry);
    if (!found)
        ThrowEntryNotFound(entry, archive);
    if (found->size > StreamMemoryLimit())
        ThrowEntryTooLarge(found->name, archive, found->size);
    // `found` points into the session, which has to stay held until the read is done. The
    // assignment comes after a complete read, so a failure leaves the caller's buffer unchanged.
    content = session->Read(*found);
}

void ZipRenameEntry(std::string_view archive, std::string_view oldName, std::string_view newName) {
    Rewrite(archive, [&](ZipArchive& za) {
        // Looked up under the write lock, so the index belongs to the very version being
        // rewritten.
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
    // With "A\B" (3 characters) or "A\B\" (4 less 1), keepFrom is 3. Renaming to "A\C" then turns
    // "A\B\x.txt" into "A\C" plus "\x.txt".
    ZipNameMatch folder = ZipNameMatch::Folder(oldName);
    bool found = false;
    Rewrite(archive, [&](ZipArchive& za) {
        // The list is a copy taken before the first rename, so each entry is renamed at most once.
        // Renaming "A" to "A\B" moves "A\x" to "A\B\x", which still lies under "A" but isn't
        // visited again.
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
    // `found` is set inside the callback, but a failing commit throws past this line, so true also
    // means that the new names were written.
    return found;
}

void ZipListEntries(std::string_view archive, std::vector<ZipEntryInfo>& entries,
                    const ArchivePin* pin) {
    // Cleared before the session is opened, so a failure leaves the list empty, not holding old
    // entries.
    entries.clear();
    const SessionPtr session = ZipReadSession::Open(archive, pin);
    for (const ZipArchiveEntry& entry : session->Entries())
        if (!entry.directory)
            entries.push_back(ZipEntryInfo{entry.name, entry.size});
}

}  // namespace ke::storage
