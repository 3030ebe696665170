// Folder listings with Windows wildcard masks, case-insensitive (ASCII fold):
// - `*` matches any run of characters, dots included; "*" and "*.*" match every name;
// - `?` matches one character, or none at the end of the name or before a '.';
// - a '.' followed only by wildcards up to the end of the mask also matches the end of a
//   name without extension ("a.*" matches "a");
// - a mask ending in '.' matches only names without a dot ("*." matches "README").
// Listings are sorted by name (ASCII lower-case fold, then ordinal), so they are
// deterministic. FindFirstFileW reports "." and ".." when the mask matches them, as Windows
// does; ListFolder never does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"
#include "platform/win32/handle.h"
#include "platform/win32/path_text.h"

namespace ke::win32 {

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// The find record, the same for both character types but for the two name arrays.
template <class Char>
struct FindData {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    Char cFileName[MAX_PATH];
    Char cAlternateFileName[14];
};
using WIN32_FIND_DATAW = FindData<WCHAR>;
using WIN32_FIND_DATAA = FindData<CHAR>;

// One listed entry. There are no short names: the long name is the only one.
struct FindEntry {
    std::wstring name;
    DWORD attributes = 0;
    ULONGLONG size = 0;
    FILETIME creationTime{};
    FILETIME lastAccessTime{};
    FILETIME lastWriteTime{};
    bool link = false;     // the entry itself is a symbolic link (described is what it names)
    bool regular = false;  // it names a regular file (no folder, FIFO, device or dangling link)
    // The device and inode of what is described: with FileIdentity's volume and index, what
    // GetFileIdentity of the entry's path tells while the entry stays as listed.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

bool MatchesMask(std::wstring_view name, std::wstring_view mask);

// The entries of `folder` whose names match `mask`, without "." and "..", in name order.
// nullopt (last error set) when the folder cannot be read.
std::optional<std::vector<FindEntry>> ListFolder(std::wstring_view folder,
                                                 std::wstring_view mask = L"*");

// The attributes and times of one existing path (nullopt and last error set otherwise).
std::optional<FindEntry> StatPath(std::wstring_view path);

// `pattern` is a folder path, a separator and a mask. No match gives INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND; a missing folder ERROR_PATH_NOT_FOUND. Close with FindClose.
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);

}  // namespace ke::win32
