// Case-insensitive comparisons and case mapping as the C locale does them: only the ASCII
// letters A-Z/a-z fold; every other character compares by its value. Comparisons fold to
// lower case (so '_' sorts before letters) and answer <0, 0 or >0.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/com/types.h"

namespace ke::win32 {

constexpr char AsciiToLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
constexpr char AsciiToUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
constexpr wchar_t AsciiToLower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c;
}
constexpr wchar_t AsciiToUpper(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c;
}

int _wcsicmp(const wchar_t* a, const wchar_t* b);
int _wcsnicmp(const wchar_t* a, const wchar_t* b, std::size_t count);
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, std::size_t count);
// Multibyte forms: UTF-8 bytes compared as unsigned values (the byte order of UTF-8 is the
// code point order).
int _mbsicmp(const unsigned char* a, const unsigned char* b);
int _mbscmp(const unsigned char* a, const unsigned char* b);
int lstrcmpiW(LPCWSTR a, LPCWSTR b);

// In-place upper-casing of `length` characters; returns the count processed.
DWORD CharUpperBuffA(LPSTR text, DWORD length);
DWORD CharUpperBuffW(LPWSTR text, DWORD length);
// Lower-cases a zero-terminated text in a buffer of `size` bytes; 0, or EINVAL when the
// buffer is null or holds no terminator within size.
int _mbslwr_s(unsigned char* text, std::size_t size);
// The same for wide text; `size` counts characters.
int _wcslwr_s(wchar_t* text, std::size_t size);
char* _strupr(char* text);
char* _strlwr(char* text);
wchar_t* _wcsupr(wchar_t* text);
wchar_t* _wcslwr(wchar_t* text);

// Lengths-aware forms for C++ callers (embedded zeros compare as characters).
int CompareNoCase(std::string_view a, std::string_view b);
int CompareNoCase(std::wstring_view a, std::wstring_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);
std::wstring ToLowerAscii(std::wstring_view text);
std::wstring ToUpperAscii(std::wstring_view text);

// The value of a hexadecimal digit (either case), or -1 for any other character.
int HexDigitValue(wchar_t c);

}  // namespace ke::win32
