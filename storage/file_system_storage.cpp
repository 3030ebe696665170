#include "storage/file_system_storage.h"

#include "ke_common/method_boundary.h"
#include "ke_common/throw.h"
#include "platform/win32/file_ops.h"
#include "platform/win32/path_text.h"
#include "storage/canonical_path.h"
#include "storage/storage_hresults.h"
#include "storage/storage_on_file.h"

namespace ke::storage {
namespace {

// The folder as the factories take it: one trailing separator is dropped, since the
// canonical form of a path ending in a separator is empty.
std::wstring FolderPath(BSTR text) {
    return win32::PathRemoveBackslash(text ? std::wstring_view(text) : std::wstring_view());
}

HRESULT OpenFolderRoot(const std::wstring& path, IStorage** out) {
    if (!IsUsableRootPath(CanonicalizePath(path)))
        return MakeHr(KE_E_STG_PATH_NOT_FOUND, path);
    CComPtr<CComObject<CKeStorageOnFile>> root;
    KE_THROW_IF_FAILED(atl::CreateObject<CKeStorageOnFile>(root));
    root->Initialize(path);
    *out = static_cast<IStorage*>(root.Detach());
    return S_OK;
}

}  // namespace

STDMETHODIMP CFileSystemStorage::Create(BSTR pathText, LONG mode, IStorage** out) try {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    const std::wstring path = FolderPath(pathText);
    const bool exists = win32::PathFileExistsW(path.c_str()) != FALSE;
    if (exists && !(static_cast<DWORD>(mode) & STGM_CREATE))
        return Error(KE_E_STG_PATH_EXISTS, path);
    if (!exists && !win32::CreateDirectoryW(path.c_str(), nullptr))
        return Error(KE_E_STG_PATH_NOT_FOUND, path);
    return OpenFolderRoot(path, out);
}
KE_CATCH_RETURN()

STDMETHODIMP CFileSystemStorage::Open(BSTR pathText, LONG, IStorage** out) try {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    const std::wstring path = FolderPath(pathText);
    if (!win32::PathFileExistsW(path.c_str()))
        return Error(KE_E_STG_PATH_NOT_FOUND, path);
    return OpenFolderRoot(path, out);
}
KE_CATCH_RETURN()

}  // namespace ke::storage
