// Narrow ⇄ wide text. Narrow ("ANSI") text is UTF-8 here: CP_ACP, CP_THREAD_ACP and CP_UTF8
// are the same code page. wchar_t is 32 bits, so wide text holds one code point per unit; a
// surrogate pair met in wide text is still joined into its code point.
//
// Malformed input (bad UTF-8, lone surrogates, values above U+10FFFF) becomes U+FFFD, one per
// maximal ill-formed subsequence, unless the caller asks for a failure with
// MB_ERR_INVALID_CHARS / WC_ERR_INVALID_CHARS.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/types.h"

namespace ke::win32 {

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT CP_UTF8 = 65001;

inline constexpr DWORD MB_PRECOMPOSED = 0x00000001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;

// Windows contract: cbMultiByte -1 reads up to and including the terminating zero; a zero
// output size asks for the needed size; a too small buffer fails with
// ERROR_INSUFFICIENT_BUFFER. Returns the number of wide characters written (or needed), 0 on
// failure with the last error set.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte,
                        LPWSTR wideChar, int cchWideChar);

// The same contract in the other direction. For CP_UTF8 defaultChar and usedDefaultChar must
// be null, as on Windows; for CP_ACP/CP_THREAD_ACP *usedDefaultChar tells whether a
// replacement character was written.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar,
                        LPSTR multiByte, int cbMultiByte, LPCSTR defaultChar,
                        BOOL* usedDefaultChar);

// Whole-string conversions; malformed input becomes U+FFFD, embedded zeros are kept.
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

// Names on disk as text, reversibly: a name's valid UTF-8 decodes as Utf8ToWide does, and each
// byte of a sequence that is not UTF-8 becomes the lone surrogate U+DC00 + byte (U+DC80 to
// U+DCFF, which no decoded text holds). NameToDisk gives every such surrogate its byte back and
// encodes the rest as WideToUtf8 does, so NameToDisk(NameFromDisk(bytes)) == bytes: two names
// never map to one text, and a listed name opens its own file.
std::wstring NameFromDisk(std::string_view bytes);
std::string NameToDisk(std::wstring_view name);

}  // namespace ke::win32
