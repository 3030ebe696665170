// Well-known folders and the current folder, handed out in the Windows shape ('\').
#pragma once

#include <string>

#include "platform/com/types.h"
#include "platform/win32/handle.h"

namespace ke::win32 {

inline constexpr int CSIDL_PROGRAM_FILES_COMMON = 0x002B;
inline constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// CSIDL_PROGRAM_FILES_COMMON is machine::CommonFilesFolder (machine.h), written into a
// buffer of MAX_PATH characters without trailing separator. Other folders give E_INVALIDARG.
HRESULT SHGetFolderPathW(void* owner, int csidl, HANDLE token, DWORD flags, LPWSTR path);

// Windows contract: the length without terminator when it fits; otherwise the size needed
// with the terminator (and nothing written). 0 with the last error on failure.
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
// $TMPDIR else /tmp, with a trailing '\'; same contract.
DWORD GetTempPathW(DWORD size, LPWSTR buffer);
// The C library form: the current folder into buffer (maxLength characters with the
// terminator), or null with errno ERANGE when it does not fit.
wchar_t* _wgetcwd(wchar_t* buffer, int maxLength);

// The current folder in Windows shape (empty when it cannot be read).
std::wstring GetCurrentFolder();

}  // namespace ke::win32
