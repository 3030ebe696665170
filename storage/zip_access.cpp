#include "storage/zip_access.h"

namespace ke::storage {
namespace {

void DeleteMatching(std::string_view archive, const ZipNameMatch& match) {
    ZipArchive za = ZipArchive::OpenForWriting(archive);
    bool changed = false;
    for (const ZipArchiveEntry& entry : za.Entries()) {
        if (match.Matches(entry.name)) {
            za.Delete(entry.index);
            changed = true;
        }
    }
    if (changed) {
        za.Commit();
    }
}

}  // namespace

void ZipAddEntryFromMemory(std::string_view archive, std::string_view entry, const void* data,
                           std::size_t count) {
    ZipArchive za = ZipArchive::OpenForWriting(archive);
    za.Write(entry, data, count);
    za.Commit();  // `data` is read here, while the caller still holds it
}

void ZipAddEmptyEntry(std::string_view archive, std::string_view entry) {
    ZipAddEntryFromMemory(archive, entry, nullptr, 0);
}

void ZipWriteEntry(std::string_view archive, std::string_view entry, const ZipBytes& content) {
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

bool ZipFolderHasEntries(std::string_view archive, std::string_view folder) {
    ZipNameMatch match = ZipNameMatch::Folder(folder);
    for (const ZipArchiveEntry& entry : ZipArchive::OpenForReading(archive).Entries()) {
        if (match.Matches(entry.name)) {
            return true;
        }
    }
    return false;
}

bool ZipEntryExists(std::string_view archive, std::string_view entry) {
    return ZipArchive::OpenForReading(archive).FindFile(entry).has_value();
}

std::uint64_t ZipCountFilesInFolder(std::string_view archive, std::string_view folder) {
    std::vector<ZipArchiveEntry> entries;
    try {
        entries = ZipArchive::OpenForReading(archive).Entries();
    } catch (const ZipError& error) {
        if (error.code() == kZipNoArchive) {
            return 0;
        }
        throw;
    }
    ZipNameMatch match = ZipNameMatch::Folder(folder);
    std::uint64_t count = 0;
    for (const ZipArchiveEntry& entry : entries) {
        if (!entry.directory && match.Matches(entry.name)) {
            ++count;
        }
    }
    return count;
}

bool ZipFindEntrySize(std::string_view archive, std::string_view entry, ZipEntryInfo& info) {
    info = ZipEntryInfo{};
    auto found = ZipArchive::OpenForReading(archive).FindFile(entry);
    if (!found) {
        return false;
    }
    info.name = std::move(found->name);
    info.size = found->size;
    return true;
}

void ZipExtractEntryToMemory(std::string_view archive, std::string_view entry, ZipBytes& content) {
    ZipArchive za = ZipArchive::OpenForReading(archive);
    auto found = za.FindFile(entry);
    if (!found) {
        ThrowEntryNotFound(entry, archive);
    }
    content = za.Read(*found);
}

void ZipRenameEntry(std::string_view archive, std::string_view oldName, std::string_view newName) {
    ZipArchive za = ZipArchive::OpenForWriting(archive);
    auto found = za.FindFile(oldName);
    if (!found) {
        ThrowEntryNotFound(oldName, archive);
    }
    za.Rename(found->index, newName);
    za.Commit();
}

bool ZipRenamePrefix(std::string_view archive, std::string_view oldName, std::string_view newName) {
    if (oldName.empty()) {
        return false;  // no entry has the empty name, and "\" begins none
    }
    // Where the part of an entry's name that stays begins: at the backslash after the old name.
    std::size_t keepFrom = oldName.size() - (oldName.back() == '\\' || oldName.back() == '/');
    ZipArchive za = ZipArchive::OpenForWriting(archive);
    ZipNameMatch folder = ZipNameMatch::Folder(oldName);
    bool found = false;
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
    if (found) {
        za.Commit();
    }
    return found;
}

void ZipListEntries(std::string_view archive, std::vector<ZipEntryInfo>& entries) {
    entries.clear();
    for (ZipArchiveEntry& entry : ZipArchive::OpenForReading(archive).Entries()) {
        if (!entry.directory) {
            entries.push_back(ZipEntryInfo{std::move(entry.name), entry.size});
        }
    }
}

}  // namespace ke::storage
