#include "storage/file_system_storage.h"

#include "ke_common/log/framework_log.h"
#include "ke_common/errors/method_boundary.h"
#include "platform/win32/file_ops.h"
#include "platform/win32/path_text.h"
#include "storage/open_root.h"
#include "storage/storage_hresults.h"
#include "storage/storage_on_file.h"

namespace ke::storage {
namespace {

// The folder as the factories take it: one trailing separator is dropped, since the
// canonical form of a path ending in a separator is empty.
std::wstring FolderPath(BSTR text) {
    // A null BSTR is the usual form of an empty string, so it is read as empty text rather than
    // dereferenced.
    return win32::PathRemoveBackslash(text ? std::wstring_view(text) : std::wstring_view());
}

}  // namespace

STDMETHODIMP CFileSystemStorage::Create(BSTR pathText, LONG mode, IStorage** out) try {
    if (!out)
        return MakeHr(E_POINTER);
    *out = nullptr;
    const std::wstring path = FolderPath(pathText);
    const bool exists = win32::PathFileExistsW(path.c_str()) != FALSE;
    if (exists && !(static_cast<DWORD>(mode) & STGM_CREATE))
        return Error(KE_E_STG_PATH_EXISTS, path);
    if (!exists && !win32::CreateDirectoryW(path.c_str(), nullptr))
        return Error(KE_E_STG_PATH_NOT_FOUND, path);
    return OpenRoot<CKeStorageOnFile>(path, false, out,
                                      FindFrameworkLogWriter(PeekSubsystemAccess()));
}
KE_CATCH_RETURN()

STDMETHODIMP CFileSystemStorage::Open(BSTR pathText, LONG, IStorage** out) try {
    if (!out)
        return MakeHr(E_POINTER);
    *out = nullptr;
    const std::wstring path = FolderPath(pathText);
    if (!win32::PathFileExistsW(path.c_str()))
        return Error(KE_E_STG_PATH_NOT_FOUND, path);
    return OpenRoot<CKeStorageOnFile>(path, false, out,
                                      FindFrameworkLogWriter(PeekSubsystemAccess()));
}
KE_CATCH_RETURN()

}  // namespace ke::storage
