// FormatMessage over message catalogs (module.h) and the built-in system table
// (system_messages.h).
//
// Sources: FORMAT_MESSAGE_FROM_HMODULE (the catalog of a module loaded as a data file),
// FORMAT_MESSAGE_FROM_SYSTEM (tried after the module when both are given),
// FORMAT_MESSAGE_FROM_STRING. Every language identifier finds the one text a catalog holds.
//
// Inserts: %1 to %99, each optionally followed by a printf-like format between '!'
// (%1!s!, %2!d!, %3!08x!, %1!ls!); without a format an insert is a string (!s!). Strings are
// wide in FormatMessageW and narrow (UTF-8) in FormatMessageA unless the format says otherwise
// (ls/ws wide, hs narrow, S the other kind); a null string prints "(null)". Integers are
// 32-bit unless the format has ll or I64. The arguments must come as an array of DWORD_PTR
// values (FORMAT_MESSAGE_ARGUMENT_ARRAY); a text with inserts and neither that flag nor
// FORMAT_MESSAGE_IGNORE_INSERTS fails with ERROR_INVALID_PARAMETER.
// Widths and precisions go up to kMaxInsertWidth; a larger one (or any number too long to
// read) makes the format invalid: ERROR_INVALID_PARAMETER.
// Escapes: %n line break ("\r\n"), %% '%', %t tab, %r carriage return, %0 ends the output
// (dropping the text's own line end), any other %c gives c. With
// FORMAT_MESSAGE_IGNORE_INSERTS the text is returned exactly as stored.
//
// Output: without FORMAT_MESSAGE_ALLOCATE_BUFFER the text must fit `size` characters with its
// terminator (else ERROR_INSUFFICIENT_BUFFER); with it, `buffer` is really a pointer to a
// pointer that receives a LocalAlloc buffer (free it with LocalFree). The result is the
// length without terminator, or 0 with the last error: ERROR_MR_MID_NOT_FOUND for an
// identifier that no source holds.
#pragma once

#include <cstdarg>
#include <optional>
#include <string>

#include "platform/com/types.h"

namespace ke::win32 {

inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
inline constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
inline constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
inline constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

// The largest width or precision an insert format may give.
inline constexpr std::size_t kMaxInsertWidth = 4096;

constexpr DWORD MAKELANGID(DWORD primary, DWORD sub) {
    return (sub << 10) | primary;
}
inline constexpr DWORD LANG_NEUTRAL = 0x00;
inline constexpr DWORD SUBLANG_DEFAULT = 0x01;

DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     LPWSTR buffer, DWORD size, va_list* arguments);
DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     LPSTR buffer, DWORD size, va_list* arguments);

// The system text of a Win32 code or HRESULT with inserts ignored, line end included; empty
// when there is none.
std::wstring GetSystemMessage(DWORD code);

}  // namespace ke::win32
