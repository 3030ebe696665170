/*
 * Hands out the current, temp and common-files folders as wide strings in Windows shape. The
 * native path comes from getcwd or the machine functions, passes through FromNativePath and then
 * goes into the caller's buffer. GetCurrentFolder serves both GetCurrentDirectoryW and _wgetcwd,
 * while CopyWithContract holds the size rule that GetCurrentDirectoryW and GetTempPathW share.
 */
#include "platform/win32/folders.h"

#include <unistd.h>

#include <cerrno>
#include <cwchar>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/win32/last_error.h"
#include "platform/win32/machine.h"
#include "platform/win32/native_path.h"
#include "platform/win32/path_text.h"

namespace ke::win32 {

namespace {

// A 4-character text with size 5 is copied and returns 4; with size 4 nothing is written and 5
// comes back.
DWORD CopyWithContract(const std::wstring& text, DWORD size, LPWSTR buffer) {
    if (buffer == nullptr || size < text.size() + 1) {
        return static_cast<DWORD>(text.size() + 1);
    }
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

}  // namespace

std::wstring GetCurrentFolder() {
    std::vector<char> buffer(256);
    // ERANGE means the path did not fit, so the buffer doubles (256, 512, ...) and getcwd runs
    // again; any other errno ends the loop.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            SetLastErrorFromErrno(errno);
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
    return FromNativePath(buffer.data());
}

HRESULT SHGetFolderPathW(void*, int csidl, HANDLE, DWORD, LPWSTR path) {
    if (path == nullptr || csidl != CSIDL_PROGRAM_FILES_COMMON) {
        return E_INVALIDARG;
    }
    const std::wstring folder = PathRemoveBackslash(FromNativePath(machine::CommonFilesFolder()));
    if (folder.size() + 1 > MAX_PATH) {
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    }
    std::wmemcpy(path, folder.c_str(), folder.size() + 1);
    return S_OK;
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
    const std::wstring folder = GetCurrentFolder();
    // An empty folder means getcwd failed and the last error is already set.
    return folder.empty() ? 0 : CopyWithContract(folder, size, buffer);
}

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
    return CopyWithContract(PathAddBackslash(FromNativePath(machine::TempFolder())), size, buffer);
}

wchar_t* _wgetcwd(wchar_t* buffer, int maxLength) {
    const std::wstring folder = GetCurrentFolder();
    if (buffer == nullptr || maxLength <= 0 ||
        folder.size() + 1 > static_cast<std::size_t>(maxLength)) {
        errno = ERANGE;
        return nullptr;
    }
    std::wmemcpy(buffer, folder.c_str(), folder.size() + 1);
    return buffer;
}

}  // namespace ke::win32
