// File URLs: "file:///a/b%20c" stands for the path "\a\b c". Bytes outside the unreserved
// set are %xx-escaped as UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/types.h"

namespace ke::win32 {

// A text that starts with "file:" (any letter case).
BOOL UrlIsFileUrlW(LPCWSTR url);
BOOL UrlIsFileUrlA(LPCSTR url);

// The path of a file URL: "file:///x" and "file://localhost/x" give "\x". nullopt for other
// schemes, other hosts, bad or truncated %xx escapes, escaped zeros and escaped separators.
std::optional<std::wstring> PathFromFileUrl(std::wstring_view url);
// The file URL of a path; a relative path is taken relative to the current folder.
std::wstring FileUrlFromPath(std::wstring_view path);

// Windows contract: *cch holds the buffer size in characters; on success it receives the
// length without the terminator. A buffer that is too small gives E_POINTER with the needed
// size (terminator included) in *cch. A text that is no file URL gives E_INVALIDARG.
HRESULT PathCreateFromUrlW(LPCWSTR url, LPWSTR path, DWORD* cch, DWORD reserved);
// The same buffer contract; a text that already is a URL is copied with S_FALSE.
HRESULT UrlCreateFromPathW(LPCWSTR path, LPWSTR url, DWORD* cch, DWORD reserved);

}  // namespace ke::win32
