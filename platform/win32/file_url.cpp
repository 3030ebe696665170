/*
 * Converts between file URLs and backslash paths and offers both directions through
 * caller-supplied buffers. PathCreateFromUrlW and UrlCreateFromPathW check their pointers, let
 * PathFromFileUrl or FileUrlFromPath build a std::wstring, and hand it to CopyOut, which applies
 * the buffer contract. Both conversions work on UTF-8 bytes, so one non-ASCII character becomes
 * several %xx escapes and comes back whole.
 */
#include "platform/win32/file_url.h"

#include <cwchar>

#include "platform/com/hresult.h"
#include "platform/win32/codepage.h"
#include "platform/win32/folders.h"
#include "platform/win32/path_text.h"
#include "platform/win32/strings.h"

namespace ke::win32 {

namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~' || c == '!' || c == '$' || c == '&' || c == '\'' ||
           c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == ';' || c == '=' ||
           c == ':' || c == '@';
}

// A 3-character text needs *cch of at least 4; success then leaves 3 there, while a null out or a
// smaller *cch leaves 4 with E_POINTER.
HRESULT CopyOut(const std::wstring& text, LPWSTR out, DWORD* cch) {
    if (cch == nullptr) {
        return E_INVALIDARG;
    }
    if (out == nullptr || *cch < text.size() + 1) {
        *cch = static_cast<DWORD>(text.size() + 1);
        return E_POINTER;
    }
    std::wmemcpy(out, text.c_str(), text.size() + 1);
    *cch = static_cast<DWORD>(text.size());
    return S_OK;
}

}  // namespace

BOOL UrlIsFileUrlW(LPCWSTR url) {
    return url != nullptr && _wcsnicmp(url, L"file:", 5) == 0 ? TRUE : FALSE;
}
BOOL UrlIsFileUrlA(LPCSTR url) {
    return url != nullptr && _strnicmp(url, "file:", 5) == 0 ? TRUE : FALSE;
}

std::optional<std::wstring> PathFromFileUrl(std::wstring_view url) {
    if (url.size() < 5 || !EqualsNoCase(url.substr(0, 5), std::wstring_view(L"file:"))) {
        return std::nullopt;
    }
    std::wstring_view rest = url.substr(5);
    if (rest.substr(0, 2) == L"//") {
        rest.remove_prefix(2);
        // Without a slash after the host, find gives npos: substr then takes all of rest as the
        // host, and the URL is refused below for want of a path.
        const auto slash = rest.find(L'/');
        const std::wstring_view host = rest.substr(0, slash);
        if (!host.empty() && !EqualsNoCase(host, std::wstring_view(L"localhost"))) {
            return std::nullopt;  // a file on another machine has no path here
        }
        if (slash == std::wstring_view::npos) {
            return std::nullopt;
        }
        // The slash itself stays, because it becomes the path's leading backslash.
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != L'/') {
        return std::nullopt;
    }
    // Decode %xx into UTF-8 bytes first, so that escaped multibyte characters come out whole.
    std::string bytes;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const wchar_t c = rest[i];
        if (c == L'?' || c == L'#') {
            break;  // query and fragment are not part of the path
        }
        if (c == L'%') {
            // Both digits must lie inside rest, so a trailing "%4" fails; a bad first digit also
            // keeps the second from being read. "%20" gives 2 * 16 + 0 = 32, a space.
            const int hi = i + 2 < rest.size() ? HexDigitValue(rest[i + 1]) : -1;
            const int lo = hi >= 0 ? HexDigitValue(rest[i + 2]) : -1;
            if (lo < 0) {
                return std::nullopt;
            }
            const auto value = static_cast<unsigned char>(hi * 16 + lo);
            if (value == 0 || value == '/' || value == '\\') {
                return std::nullopt;  // would cut the path or add a component
            }
            bytes.push_back(static_cast<char>(value));
            // With the loop's own ++i this passes the whole three-character escape.
            i += 2;
        } else if (c == L'/') {
            bytes.push_back('\\');
        } else {
            bytes += WideToUtf8(std::wstring_view(&rest[i], 1));
        }
    }
    return Utf8ToWide(bytes);
}

std::wstring FileUrlFromPath(std::wstring_view path) {
    // The copy supplies the terminator that PathIsRelativeW needs and a view may lack.
    std::wstring absolute(path);
    if (PathIsRelativeW(absolute.c_str())) {
        absolute = PathCombine(GetCurrentFolder(), absolute);
    }
    std::wstring url = L"file://";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const unsigned char b : WideToUtf8(absolute)) {
        if (b == '\\' || b == '/') {
            url.push_back(L'/');
        } else if (IsUnreserved(b)) {
            url.push_back(static_cast<wchar_t>(b));
        } else {
            url.push_back(L'%');
            url.push_back(static_cast<wchar_t>(kHex[b >> 4]));
            url.push_back(static_cast<wchar_t>(kHex[b & 15]));
        }
    }
    return url;
}

HRESULT PathCreateFromUrlW(LPCWSTR url, LPWSTR path, DWORD* cch, DWORD) {
    if (url == nullptr || cch == nullptr) {
        return E_INVALIDARG;
    }
    const auto result = PathFromFileUrl(url);
    if (!result) {
        return E_INVALIDARG;
    }
    return CopyOut(*result, path, cch);
}

HRESULT UrlCreateFromPathW(LPCWSTR path, LPWSTR url, DWORD* cch, DWORD) {
    if (path == nullptr || cch == nullptr) {
        return E_INVALIDARG;
    }
    if (PathIsURLW(path)) {
        const HRESULT hr = CopyOut(path, url, cch);
        // A failed copy keeps its own code, so E_POINTER and the needed size still reach the
        // caller.
        return hr == S_OK ? S_FALSE : hr;
    }
    return CopyOut(FileUrlFromPath(path), url, cch);
}

}  // namespace ke::win32
