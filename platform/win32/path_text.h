// Path texts in their Windows shape: `\` and `/` both separate, the system joins with `\`,
// and a path is absolute when it starts with a separator (there are no drive letters).
// These functions only look at the text; none touches the disk.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/types.h"

namespace ke::win32 {

inline constexpr DWORD MAX_PATH = 260;

constexpr bool IsPathSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}
constexpr bool IsPathSeparator(char c) {
    return c == '\\' || c == '/';
}

BOOL PathIsRelativeW(LPCWSTR path);
BOOL PathIsRelativeA(LPCSTR path);

// A URL is a scheme of at least two characters (letters, digits, '+', '-', '.', starting with
// a letter) followed by ':'; "file:///a", "http://x" and "urn:x" are URLs, "\a\b" is not.
BOOL PathIsURLW(LPCWSTR path);
BOOL PathIsURLA(LPCSTR path);

// The last component (after the last separator); the whole text when there is none.
std::wstring_view PathFileName(std::wstring_view path);
// The extension of the last component from its last '.', or the empty view.
std::wstring_view PathExtension(std::wstring_view path);
// The text without its last component and the separator before it; "\x" gives "\", a text
// without separator gives "".
std::wstring PathRemoveFileSpec(std::wstring_view path);
// Appends `\` unless the text is empty or already ends in a separator.
std::wstring PathAddBackslash(std::wstring_view path);
// Removes one trailing separator unless the text is the root "\" alone.
std::wstring PathRemoveBackslash(std::wstring_view path);
// folder + `\` + name with exactly one separator between them; an absolute name stands alone.
std::wstring PathCombine(std::wstring_view folder, std::wstring_view name);

// True when a relative name joined to a folder stays inside that folder: it is not rooted (a
// separator first), carries no drive ("X:") and no ".." component climbs above the folder
// ("a\..\b" stays, "a\..\..\b" does not). The empty name names the folder itself.
bool PathStaysInFolder(std::wstring_view name);

// Converts every '/' into '\' (the shape in which paths are handed to the system).
std::wstring ToWindowsSeparators(std::wstring_view path);

}  // namespace ke::win32
