#include "storage/storage_on_file.h"

#include "platform/win32/codepage.h"
#include "platform/win32/file_identity.h"
#include "platform/win32/file_find.h"
#include "platform/win32/file_ops.h"
#include "platform/win32/last_error.h"
#include "storage/stream_on_file.h"
#include "storage/storage_hresults.h"

namespace ke::storage {

std::string CKeStorageOnFile::GetFullName() {
    const std::string name = win32::NameToDisk(Name());
    if (!Parent())
        return name + "\\";
    return Parent()->GetFullName() + name + "\\";
}

MediumLocation CKeStorageOnFile::Location() {
    MediumLocation location{MediumLocation::Kind::kFolder, {}, {}, {}};
    std::string path = GetFullName();
    path.pop_back();  // the trailing separator
    // The folder, then each folder above it up to the root ("" stands for "\").
    for (;;) {
        // The innermost folder comes first: "\data\a" records "\data\a", then "\data", then "\". A
        // folder whose identity cannot be read ends the list there.
        const auto folder = win32::GetFileIdentity(path.empty() ? std::string("\\") : path);
        if (!folder)
            break;
        location.files.push_back(*folder);
        const std::size_t separator = path.find_last_of('\\');
        // Tested after the push, so that the topmost folder is recorded before the walk stops.
        if (path.empty() || separator == std::string::npos)
            break;
        path.resize(separator);
    }
    return location;
}

std::string CKeStorageOnFile::PathOf(const std::wstring& name) {
    return GetFullName() + win32::NameToDisk(name);
}

// The kind on disk is not looked at: a file named "x" also makes this true, because a file and a
// folder cannot share one name.
bool CKeStorageOnFile::StorageExists(const std::wstring& name) {
    return ElementExists(name);
}

bool CKeStorageOnFile::StreamExists(const std::wstring& name) {
    return ElementExists(name);
}

bool CKeStorageOnFile::ElementExists(const std::wstring& name) {
    return win32::PathFileExistsA(PathOf(name).c_str()) != FALSE;
}

CComPtr<CKeStorage> CKeStorageOnFile::CreateChildStorage(const std::wstring& name) {
    return NewChild<CKeStorageOnFile>(&CKeStorage::InitializeChild, name);
}

CComPtr<CKeStream> CKeStorageOnFile::CreateChildStream(const std::wstring& name) {
    return NewChild<CKeStreamOnFile>(&CKeStream::InitializeNew, name);
}

// The file is read while the child is being initialized, so an unreadable file shows up at open
// and not at the first read.
CComPtr<CKeStream> CKeStorageOnFile::OpenChildStream(const std::wstring& name) {
    return NewChild<CKeStreamOnFile>(&CKeStreamOnFile::LoadFromFile, name);
}

HRESULT CKeStorageOnFile::RenameChild(const std::string& oldFullName,
                                      const std::string& newFullName) {
    return win32::MoveFileA(oldFullName.c_str(), newFullName.c_str()) ? S_OK : MakeHr(E_FAIL);
}

HRESULT CKeStorageOnFile::PrepareNewStorage(const std::wstring& name) {
    if (!win32::CreateDirectoryA(PathOf(name).c_str(), nullptr))
        return Error(HRESULT_FROM_WIN32(win32::GetLastError()));
    // Marked only once the folder exists; a failed creation leaves the tree's flag as it was.
    MarkWritten();
    return S_OK;
}

HRESULT CKeStorageOnFile::DestroyOnMedium(const std::wstring& name) {
    const std::string path = PathOf(name);
    if (!win32::PathFileExistsA(path.c_str()))
        return Error(KE_E_STG_NO_ELEMENT, name, Name());
    // Set ahead of the removal, so even a failed attempt counts as a write to the medium.
    MarkWritten();
    const BOOL removed = win32::PathIsDirectoryA(path.c_str())
                             ? win32::RemoveDirectoryA(path.c_str())
                             : win32::DeleteFileA(path.c_str());
    if (!removed)
        return Error(KE_E_STG_REMOVE_FAILED, name, Name());
    return S_OK;
}

void CKeStorageOnFile::AddMediumRecords(ElementRecords& records) {
    const auto entries = win32::ListFolder(win32::NameFromDisk(GetFullName()), L"*");
    if (!entries)
        return;  // a folder that cannot be listed gives no records
    for (const win32::FindEntry& entry : *entries) {
        // A name holding a separator would reach another path than the one listed.
        if (entry.name.find(L'\\') != std::wstring::npos)
            continue;
        if (entry.attributes & win32::FILE_ATTRIBUTE_DIRECTORY)
            records.Add(win32::NameToDisk(entry.name), STGTY_STORAGE, 0);
        else
            records.Add(win32::NameToDisk(entry.name), STGTY_STREAM, entry.size);
    }
}

// Nothing is left to settle on disk at release, since folders are made and removed at once; hence
// the empty callback.
void CKeStorageOnFile::FinalRelease() {
    ReleaseFromTree([] {});
}

}  // namespace ke::storage
