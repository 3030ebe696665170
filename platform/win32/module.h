// Modules: shared libraries loaded at run time and message catalogs opened as data files.
//
// Library names keep the form the system uses. Where the named file does not exist and the
// name ends in ".dll", the Linux forms in the same folder stand in for it, in this order:
// "lib<stem>.so", then "<stem>.mc" (a message catalog). So "X\Hesk.dll" loads
// "X/libHesk.so", and "X\ke_framework_libps.dll" opened with LOAD_LIBRARY_AS_DATAFILE reads
// "X/ke_framework_libps.mc", from whose handle FormatMessage takes texts.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/types.h"
#include "platform/win32/handle.h"

namespace ke::win32 {

struct ModuleRecord;
using HMODULE = ModuleRecord*;
using HINSTANCE = HMODULE;
using FARPROC = void (*)();

class MessageCatalog;

inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
inline constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;
inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x00000040;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x00000001;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x00000002;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x00000004;

// The existing file that a library name denotes under the rule above (native path), or
// nullopt. The test the library lookup uses for "does this library exist here".
std::optional<std::string> ResolveLibraryFile(std::wstring_view path);
BOOL LibraryFileExists(LPCWSTR path);

// A missing file gives ERROR_MOD_NOT_FOUND; a file that is no loadable library
// ERROR_BAD_EXE_FORMAT. A message catalog loads only as a data file. Loading the same file
// again returns the same handle with one more reference.
HMODULE LoadLibraryW(LPCWSTR path);
HMODULE LoadLibraryA(LPCSTR path);
HMODULE LoadLibraryExW(LPCWSTR path, HANDLE reserved, DWORD flags);
HMODULE LoadLibraryExA(LPCSTR path, HANDLE reserved, DWORD flags);
BOOL FreeLibrary(HMODULE module);
// ERROR_PROC_NOT_FOUND for a missing export or a data-file module.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS `name` is an address inside the module: the
// handle of the library (or program) that holds it. Such handles need no FreeLibrary.
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module);

// The module's file path in Windows shape ('\'); null names the program. Windows contract:
// the length without terminator; a too small buffer receives the truncated, terminated path,
// and the call returns `size` with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

// The file path (Windows shape) of the library or program holding `address`; empty when
// unknown. Pass the address of a function of the calling library to learn its own path.
std::wstring ModuleFilePathFromAddress(const void* address);

// The message catalog of a module opened from a catalog file, else null.
std::shared_ptr<const MessageCatalog> ModuleMessageCatalog(HMODULE module);

}  // namespace ke::win32
