// The calling thread's last-error code and the translation of errno values into Win32 codes,
// used by every call of this layer that sets the last error.
#pragma once

#include <string_view>

#include "platform/com/types.h"

namespace ke::win32 {

// Win32 codes this layer sets beyond those of platform/com/hresult.h.
inline constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
inline constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
inline constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
inline constexpr DWORD ERROR_NOT_OWNER = 288;
inline constexpr DWORD ERROR_BADDB = 1009;
inline constexpr DWORD ERROR_IO_DEVICE = 1117;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
inline constexpr DWORD ERROR_TIMEOUT = 1460;

DWORD GetLastError();
void SetLastError(DWORD code);

// errno → Win32 code, without looking at the file system. ENOENT gives ERROR_FILE_NOT_FOUND.
DWORD Win32ErrorFromErrno(int error);

// errno → Win32 code for a failure on nativePath: ENOENT (and ENOTDIR) become
// ERROR_PATH_NOT_FOUND when the folder that should hold the last component is missing.
DWORD Win32ErrorFromErrno(int error, std::string_view nativePath);

// Sets the last error from errno (and returns the code), optionally for a path.
DWORD SetLastErrorFromErrno(int error);
DWORD SetLastErrorFromErrno(int error, std::string_view nativePath);

}  // namespace ke::win32
