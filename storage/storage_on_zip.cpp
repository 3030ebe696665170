/*
 * Presents one zip archive as a tree of storages, where a folder is no more than a common prefix
 * of entry names. The root's name is the archive's path, and each operation passes that path and a
 * full entry name to the zip functions, so no list of entries is kept between calls. Creating or
 * destroying an element sets the tree's written flag. Final release reads that flag to decide
 * whether the folder's placeholder has to be brought up to date.
 */
#include "storage/storage_on_zip.h"

#include <filesystem>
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

// The whole entry path is searched, not just its last part, so "Ignored\a.txt" matches as well as
// "A\IgnoreThis".
bool IsPlaceholderEntryName(std::string_view entry) {
    return ZipLowerCase(entry).find("ignore") != std::string::npos;
}

std::string CKeStorageOnZip::GetArchivePath() const {
    return Tree() ? Tree()->rootName : std::string();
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
    return !archive.empty() && ZipFolderHasEntries(archive, EntryName(name));
}

bool CKeStorageOnZip::StreamExists(const std::wstring& name) {
    return ZipEntryExists(GetArchivePath(), EntryName(name));
}

bool CKeStorageOnZip::ElementExists(const std::wstring& name) {
    const std::string archive = GetArchivePath();
    const std::string entry = EntryName(name);
    // The entry "A" and the entry "A\x" can stand side by side in one archive, so a name is taken
    // if either form exists.
    return ZipEntryExists(archive, entry) || ZipFolderHasEntries(archive, entry);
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
    // Both forms are looked up before anything is deleted, since one name can be an entry and a
    // folder prefix at once; both are then removed.
    const bool isEntry = ZipEntryExists(archive, entry);
    const bool isFolder = ZipFolderHasEntries(archive, entry);
    if (!isEntry && !isFolder)
        return Error(KE_E_STG_NO_ELEMENT, name, Name());
    // Must come before the deletions: if the second one throws after the first succeeded, the
    // archive has changed and the release still has to see to the placeholder.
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

void CKeStorageOnZip::AddMediumRecords(ElementRecords& records) {
    std::vector<ZipEntryInfo> entries;
    ZipListEntries(GetArchivePath(), entries);
    const std::string full = GetFullName();
    for (const ZipEntryInfo& entry : entries) {
        // An absolute entry name ("\x") is reached by no element name: it is not listed.
        if (!entry.name.empty() && entry.name.front() == '\\')
            continue;
        // A placeholder is not listed as a stream but goes on to the folder step below. That is
        // how "A\IgnoreThis" makes the otherwise empty folder "A" appear in the root's listing.
        if (!IsPlaceholderEntryName(entry.name) && IsDirectChildEntry(entry.name, full)) {
            std::string name = FileNameFromPath(entry.name);
            // A name that no element of a storage can have ("..", "") is not listed: it could
            // be neither opened nor copied.
            if (NormalizeElementName(win32::Utf8ToWide(name).c_str()))
                records.Add(std::move(name), STGTY_STREAM, entry.size);
            continue;
        }
        // Each entry under a subfolder gets here, so "A\x" and "A\y" both offer the folder "A" to
        // the records.
        std::string folder = FirstComponentBelow(entry.name, full);
        if (!folder.empty() && NormalizeElementName(win32::Utf8ToWide(folder).c_str()))
            records.Add(std::move(folder), STGTY_STORAGE, 0);
    }
}

void CKeStorageOnZip::KeepPlaceholder() {
    const std::string archive = GetArchivePath();
    const std::string full = GetFullName();
    const std::string placeholder = Parent() ? full + kFolderPlaceholder : kRootPlaceholder;
    // The count includes the placeholder itself. At 0 one is added; at 1 the single entry,
    // placeholder or real file, already keeps the folder alive; at 2 or more an existing
    // placeholder is no longer needed and goes.
    const std::uint64_t files = ZipCountFilesInFolder(archive, full);
    if (files == 0)
        ZipAddEmptyEntry(archive, placeholder);
    else if (files > 1 && ZipEntryExists(archive, placeholder))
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
