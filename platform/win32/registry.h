// Registry calls over the settings file (settings_store.h). The file is read when a key is
// opened from a root, so a key sees the file as it was at that moment. Results are Win32 codes
// returned directly, as the registry calls return them; the last error is set to the same code.
#pragma once

#include "platform/com/types.h"

namespace ke::win32 {

struct RegistryKey;
using HKEY = RegistryKey*;
using LSTATUS = LONG;
using REGSAM = DWORD;

HKEY RegistryRoot(ULONG_PTR value);
inline HKEY const HKEY_CLASSES_ROOT = RegistryRoot(0x80000000);
inline HKEY const HKEY_CURRENT_USER = RegistryRoot(0x80000001);
inline HKEY const HKEY_LOCAL_MACHINE = RegistryRoot(0x80000002);
inline HKEY const HKEY_USERS = RegistryRoot(0x80000003);
inline HKEY const HKEY_CURRENT_CONFIG = RegistryRoot(0x80000005);

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_DWORD = 4;

// ERROR_FILE_NOT_FOUND for a missing key; ERROR_ACCESS_DENIED for access beyond reading
// (the settings are read-only); ERROR_INVALID_HANDLE for an unknown parent key.
LSTATUS RegOpenKeyExW(HKEY parent, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result);
LSTATUS RegOpenKeyExA(HKEY parent, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result);

// Buffer contract: *size in bytes. data null asks for the size (ERROR_SUCCESS); a too small
// buffer gives ERROR_MORE_DATA with the needed size in *size. REG_SZ data carries its
// terminating zero: 4-byte wide characters for the W form, UTF-8 bytes for the A form.
// A missing value gives ERROR_FILE_NOT_FOUND; a null or empty name reads the unnamed value.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size);
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size);

LSTATUS RegCloseKey(HKEY key);

}  // namespace ke::win32
