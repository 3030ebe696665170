/*
 * Hands out zip archives as root storages behind the COM factory interface and adds disk files to
 * archives. Create first has the zip layer write an archive holding the placeholder entry, then
 * opens it by the same OpenZipRoot that Open uses, so both results are built alike and differ only
 * in the `written` flag. AddFile goes straight to the zip layer and opens no storage tree.
 * PinArchive works on a root already handed out and changes its tree under the tree's lock.
 */
#include "storage/zip_storage.h"

#include <cstdio>

#include "ke_common/log/framework_log.h"
#include "ke_common/errors/method_boundary.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file_find.h"
#include "platform/win32/file_io.h"
#include "platform/win32/file_ops.h"
#include "storage/open_root.h"
#include "storage/storage_hresults.h"
#include "storage/storage_on_zip.h"
#include "storage/zip_access.h"

namespace ke::storage {
namespace {

// A null BSTR becomes an empty path; the text ends at its first null character.
std::wstring Text(BSTR text) {
    return text ? std::wstring(text) : std::wstring();
}

}  // namespace

HRESULT OpenZipRoot(const std::wstring& path, bool written, IStorage** out,
                    IKeDiagnosticLogWrite* log) {
    return OpenRoot<CKeStorageOnZip>(path, written, out, log);
}

bool PinArchive(IStorage* root, ArchivePin pin) {
    auto* zip = dynamic_cast<CKeStorageOnZip*>(root);
    // A null `root` fails the cast too. A storage with a parent is refused because the pin belongs
    // to the whole tree.
    if (!zip || !zip->Tree() || zip->Parent())
        return false;
    std::lock_guard lock(zip->Tree()->lock);
    if (zip->State() != StorageState::kInitialized)
        return false;
    zip->Tree()->pin = std::move(pin);
    return true;
}

STDMETHODIMP CZipStorage::Create(BSTR pathText, LONG mode, IStorage** out) try {
    if (!out)
        return MakeHr(E_POINTER);
    *out = nullptr;
    const std::wstring path = Text(pathText);
    const bool create = (static_cast<DWORD>(mode) & STGM_CREATE) != 0;
    // Only this check gives KE_E_STG_PATH_EXISTS; a file that appears after it makes the creation
    // below fail with KE_E_STG_CANNOT_CREATE.
    if (!create && win32::PathFileExistsW(path.c_str()))
        return Error(KE_E_STG_PATH_EXISTS, path);
    // The new archive, never without entries, appears whole in one step (replacing an archive
    // there only with STGM_CREATE): no empty file is ever left at the path, a read-only archive
    // stays, and a path that names something other than a file is refused at once.
    try {
        ZipCreateArchive(win32::WideToUtf8(path), kRootPlaceholder, create);
    } catch (const std::bad_alloc&) {
        // Must come before the std::exception handler, its base, or running out of memory would be
        // reported as a path error.
        throw;
    } catch (const std::exception&) {
        return Error(KE_E_STG_CANNOT_CREATE, path);
    }
    return OpenZipRoot(path, true, out, FindFrameworkLogWriter(PeekSubsystemAccess()));
}
KE_CATCH_RETURN()

STDMETHODIMP CZipStorage::Open(BSTR pathText, LONG, IStorage** out) try {
    if (!out)
        return MakeHr(E_POINTER);
    *out = nullptr;
    const std::wstring path = Text(pathText);
    if (!win32::PathFileExistsW(path.c_str()))
        return Error(KE_E_STG_PATH_NOT_FOUND, path);
    return OpenZipRoot(path, false, out, FindFrameworkLogWriter(PeekSubsystemAccess()));
}
KE_CATCH_RETURN()

STDMETHODIMP CZipStorage::AddFile(BSTR archiveText, BSTR fileText) {
    const std::string archive = win32::WideToUtf8(Text(archiveText));
    const std::string file = win32::WideToUtf8(Text(fileText));
    try {
        std::vector<std::uint8_t> content;
        const auto size = win32::GetFileSize64(Text(fileText));
        // The limit is tested before the read, so a file of 0x100000000 bytes is never loaded. The
        // last comparison refuses a file whose length changed in between.
        if (!size || *size > 0xFFFFFFFFu || !win32::ReadWholeFile(Text(fileText), content) ||
            content.size() != *size) {
            std::printf("ZIP: Cannot open file %s\r\n", file.c_str());
            std::fflush(stdout);
            return MakeHr(E_FAIL);
        }
        // An empty file adds no entry, yet the call succeeds.
        if (!content.empty())
            ZipWriteEntry(archive, FileNameFromPath(file), content);
        return S_OK;
    } catch (const std::exception& e) {
        std::printf("%s", e.what());
        std::fflush(stdout);
        return MakeHr(E_FAIL);
    } catch (...) {
        return MakeHr(E_FAIL);
    }
}

}  // namespace ke::storage
