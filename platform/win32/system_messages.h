// The built-in system message table: texts for the standard HRESULTs (E_*, CLASS_E_*,
// CONNECT_E_*, DISP_E_*, STG_E_*) and for the Win32 error codes this platform sets, served by
// FormatMessage with FORMAT_MESSAGE_FROM_SYSTEM.
#pragma once

#include <optional>
#include <string>

#include "platform/com/types.h"

namespace ke::win32 {

// The text of a Win32 code or of an HRESULT, ending in "\r\n". An HRESULT of FACILITY_WIN32
// with the severity bit gives the text of its Win32 code, except 0x80070000, which names no
// failure and has no text.
std::optional<std::wstring> SystemMessageText(DWORD id);

}  // namespace ke::win32
