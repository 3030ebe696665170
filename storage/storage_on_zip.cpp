#include "storage/storage_on_zip.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/atl/best_effort.h"
#include "platform/win32/codepage.h"
#include "storage/archive_lock.h"
#include "storage/canonical_path.h"
#include "storage/stream_on_zip.h"
#include "storage/storage_hresults.h"
#include "storage/zip_access.h"
#include "storage/zip_path.h"

namespace ke::storage {

namespace {

bool IsElementName(std::string_view component) {
    const std::wstring wide = win32::Utf8ToWide(component);
    const auto normal = NormalizeElementName(wide.c_str());
    return normal && *normal == wide;
}

// Whether the listings of the folder `folder` ("A\B\") and of the storages below it show the
// file entry `rest` below it (its name from the folder on) as a stream: every component is an
// element name, and a hidden (placeholder) name is an empty placeholder, which carries nothing.
bool IsListedBelow(std::string_view rest, const ZipEntryInfo& entry) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = rest.find('\\', start);
        if (!IsElementName(rest.substr(start, end == std::string_view::npos ? end : end - start)))
            return false;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    if (!IsPlaceholderEntryName(entry.name))
        return true;
    const std::string last = ZipLowerCase(FileNameFromPath(rest));
    return entry.size == 0 && (last == "ignorethis" || last == "ignore");
}

// The first file entry under `folder` that no listing below the folder shows, so that a copy of
// the folder would leave it out: see IsListedBelow, and the second of two entries whose names
// differ only in letter case or that one entry names as a file and another as a folder (the
// listing shows the first, and the element opens that one). Empty when there is none.
std::string FirstUnlistedEntry(const std::vector<ZipEntryInfo>& entries,
                               const std::string& folder) {
    std::set<std::string> files;
    std::set<std::string> folders;
    for (const ZipEntryInfo& entry : entries) {
        if (!ZipNameStartsWith(entry.name, folder))
            continue;
        const std::string_view rest = std::string_view(entry.name).substr(folder.size());
        const std::string key = ZipLowerCase(rest);
        if (!IsListedBelow(rest, entry) || folders.count(key) || !files.insert(key).second)
            return entry.name;
        for (std::size_t cut = key.find('\\'); cut != std::string::npos;
             cut = key.find('\\', cut + 1)) {
            const std::string above = key.substr(0, cut);
            if (files.count(above))
                return entry.name;
            folders.insert(above);
        }
    }
    return {};
}

}  // namespace

// The whole entry path is searched, not just its last part, so "Ignored\a.txt" matches as well as
// "A\IgnoreThis".
bool IsPlaceholderEntryName(std::string_view entry) {
    return ZipLowerCase(entry).find("ignore") != std::string::npos;
}

std::string CKeStorageOnZip::GetArchivePath() const {
    return Tree() ? Tree()->rootName : std::string();
}

const ArchivePin* CKeStorageOnZip::Pin() const {
    return Tree() ? Tree()->Pin() : nullptr;
}

// The root adds nothing, because entry names are relative to the archive: the root gives "", its
// child "A" gives "A\", and "B" inside that gives "A\B\".
std::string CKeStorageOnZip::GetFullName() {
    if (!Parent())
        return {};
    return Parent()->GetFullName() + win32::WideToUtf8(Name()) + "\\";
}

MediumLocation CKeStorageOnZip::Location() {
    MediumLocation location{MediumLocation::Kind::kArchive, {}, {}, ZipLowerCase(GetFullName())};
    const std::string native = NativeArchivePath(GetArchivePath());
    std::error_code ec;
    // The archive key stays empty unless the path is an existing regular file. The folder part is
    // lower-cased, so spellings that differ only in case compare equal.
    if (std::filesystem::is_regular_file(native, ec))
        location.archive = ArchiveLockKey(native);
    return location;
}

std::string CKeStorageOnZip::EntryName(const std::wstring& name) {
    return GetFullName() + win32::WideToUtf8(name);
}

bool CKeStorageOnZip::StorageExists(const std::wstring& name) {
    const std::string archive = GetArchivePath();
    return !archive.empty() && ZipFolderHasEntries(archive, EntryName(name), Pin());
}

bool CKeStorageOnZip::StreamExists(const std::wstring& name) {
    return ZipEntryExists(GetArchivePath(), EntryName(name), Pin());
}

bool CKeStorageOnZip::ElementExists(const std::wstring& name) {
    const std::string archive = GetArchivePath();
    const std::string entry = EntryName(name);
    return ZipEntryExists(archive, entry, Pin()) || ZipFolderHasEntries(archive, entry, Pin());
}

CComPtr<CKeStorage> CKeStorageOnZip::CreateChildStorage(const std::wstring& name) {
    return NewChild<CKeStorageOnZip>(&CKeStorage::InitializeChild, name);
}

CComPtr<CKeStream> CKeStorageOnZip::CreateChildStream(const std::wstring& name) {
    return NewChild<CKeStreamOnZip>(&CKeStream::InitializeNew, name);
}

CComPtr<CKeStream> CKeStorageOnZip::OpenChildStream(const std::wstring& name) {
    return NewChild<CKeStreamOnZip>(&CKeStreamOnZip::LoadFromZip, name);
}

HRESULT CKeStorageOnZip::RenameChild(const std::string& oldFullName,
                                     const std::string& newFullName) {
    if (ZipRenamePrefix(GetArchivePath(), oldFullName, newFullName))
        return S_OK;
    return Error(KE_E_STG_NO_ELEMENT, oldFullName, Name());
}

HRESULT CKeStorageOnZip::PrepareNewStorage(const std::wstring&) {
    // The folder reaches the archive at the new storage's release (its placeholder, unless
    // streams were saved into it first).
    MarkWritten();
    return S_OK;
}

HRESULT CKeStorageOnZip::DestroyOnMedium(const std::wstring& name) {
    const std::string archive = GetArchivePath();
    const std::string entry = EntryName(name);
    const bool isEntry = ZipEntryExists(archive, entry, Pin());
    const bool isFolder = ZipFolderHasEntries(archive, entry, Pin());
    if (!isEntry && !isFolder)
        return Error(KE_E_STG_NO_ELEMENT, name, Name());
    MarkWritten();
    try {
        if (isEntry)
            ZipDeleteEntry(archive, entry);
        if (isFolder)
            ZipDeleteFolder(archive, entry);
    } catch (const std::exception&) {
        return Error(KE_E_STG_REMOVE_FAILED, entry, archive);
    }
    return S_OK;
}

HRESULT CKeStorageOnZip::PrepareMove(const StorageElementRecord& element) {
    const std::string archive = GetArchivePath();
    const std::string name = EntryName(win32::Utf8ToWide(element.name));
    std::vector<ZipEntryInfo> entries;
    ZipListEntries(archive, entries, Pin());
    std::string unlisted;
    if (element.type == STGTY_STORAGE) {
        unlisted = FirstUnlistedEntry(entries, name + "\\");
    } else {
        // A stream opens the first entry of its name; a second one in other letter case would
        // go with it.
        const auto same = [&](const ZipEntryInfo& e) { return ZipNamesEqual(e.name, name); };
        const auto first = std::find_if(entries.begin(), entries.end(), same);
        const auto second =
            first == entries.end() ? first : std::find_if(first + 1, entries.end(), same);
        if (second != entries.end())
            unlisted = second->name;
    }
    if (!unlisted.empty())
        return Error(KE_E_STG_REMOVE_FAILED, unlisted, archive);
    return S_OK;
}

HRESULT CKeStorageOnZip::DestroyMovedOnMedium(const std::wstring& name, DWORD type) {
    const std::string archive = GetArchivePath();
    const std::string entry = EntryName(name);
    MarkWritten();
    try {
        if (type == STGTY_STREAM)
            ZipDeleteEntry(archive, entry);
        else
            ZipDeleteFolder(archive, entry);
    } catch (const std::exception&) {
        return Error(KE_E_STG_REMOVE_FAILED, entry, archive);
    }
    return S_OK;
}

void CKeStorageOnZip::AddMediumRecords(ElementRecords& records) {
    std::vector<ZipEntryInfo> entries;
    ZipListEntries(GetArchivePath(), entries, Pin());
    const std::string full = GetFullName();
    for (const ZipEntryInfo& entry : entries) {
        // An absolute entry name ("\x") is reached by no element name: it is not listed.
        if (!entry.name.empty() && entry.name.front() == '\\')
            continue;
        if (!IsPlaceholderEntryName(entry.name) && IsDirectChildEntry(entry.name, full)) {
            std::string name = FileNameFromPath(entry.name);
            // A name that no element of a storage can have ("..", "") is not listed: it could
            // be neither opened nor copied.
            if (NormalizeElementName(win32::Utf8ToWide(name).c_str()))
                records.Add(std::move(name), STGTY_STREAM, entry.size);
            continue;
        }
        std::string folder = FirstComponentBelow(entry.name, full);
        if (!folder.empty() && NormalizeElementName(win32::Utf8ToWide(folder).c_str()))
            records.Add(std::move(folder), STGTY_STORAGE, 0);
    }
}

void CKeStorageOnZip::KeepPlaceholder() {
    const std::string archive = GetArchivePath();
    const std::string full = GetFullName();
    const std::string placeholder = Parent() ? full + kFolderPlaceholder : kRootPlaceholder;
    const std::uint64_t files = ZipCountFilesInFolder(archive, full, Pin());
    if (files == 0)
        ZipAddEmptyEntry(archive, placeholder);
    else if (files > 1 && ZipEntryExists(archive, placeholder, Pin()))
        ZipDeleteEntry(archive, placeholder);
}

void CKeStorageOnZip::FinalRelease() {
    ReleaseFromTree([this] {
        // The state is tested first because a storage whose initialization failed may have no tree
        // to ask. A tree that was only read leaves the archive untouched.
        if (State() != StorageState::kInitialized || !Tree()->written.load())
            return;
        // On a failure the archive keeps whatever the zip layer did before it.
        ke::atl::BestEffort([this] { KeepPlaceholder(); });
    });
}

}  // namespace ke::storage
