// Existence tests and changes to the folder tree, with the Windows contracts (BOOL results,
// last error set on failure). Paths are Windows-shape texts (see native_path.h).
#pragma once

#include "platform/com/types.h"
#include "platform/win32/handle.h"

namespace ke::win32 {

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x00000002;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x00000008;

// A file or a folder of that name exists.
BOOL PathFileExistsW(LPCWSTR path);
BOOL PathFileExistsA(LPCSTR path);
// FILE_ATTRIBUTE_DIRECTORY (non-zero) for a folder, FALSE otherwise.
BOOL PathIsDirectoryW(LPCWSTR path);
BOOL PathIsDirectoryA(LPCSTR path);
// INVALID_FILE_ATTRIBUTES with the last error when the path does not exist.
DWORD GetFileAttributesW(LPCWSTR path);
DWORD GetFileAttributesA(LPCSTR path);

// ERROR_ALREADY_EXISTS when the name exists, ERROR_PATH_NOT_FOUND when the parent is missing.
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security);
// Removes an empty folder only (ERROR_DIR_NOT_EMPTY otherwise; ERROR_DIRECTORY for a file).
BOOL RemoveDirectoryW(LPCWSTR path);
BOOL RemoveDirectoryA(LPCSTR path);
// Deletes a file; a folder gives ERROR_ACCESS_DENIED.
BOOL DeleteFileW(LPCWSTR path);
BOOL DeleteFileA(LPCSTR path);

// Renames without replacing: a target that exists under any letter case gives
// ERROR_ALREADY_EXISTS, unless it is the source itself (a change of letter case only).
BOOL MoveFileW(LPCWSTR existing, LPCWSTR newName);
BOOL MoveFileA(LPCSTR existing, LPCSTR newName);
// With MOVEFILE_REPLACE_EXISTING an existing target file is replaced atomically.
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR newName, DWORD flags);
BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags);

}  // namespace ke::win32
