// Debugger output. It goes to the destination that KE_DEBUG_OUTPUT names ("stderr", or the
// path of a file it is appended to), and nowhere when that is unset or empty; tests may also
// install a sink that receives every text.
#pragma once

#include <functional>
#include <string_view>

#include "platform/com/types.h"

namespace ke::win32 {

using DebugOutputSink = std::function<void(std::wstring_view)>;

// Installs a sink (an empty function removes it) and returns the one it replaces. The sink
// may be called from any thread; calls are serialised.
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

// Each text is written to the destination as UTF-8, with a line end added where it has none;
// the variable is read at each call, so a host may set it at any time.
void OutputDebugStringW(LPCWSTR text);
// Narrow text is UTF-8.
void OutputDebugStringA(LPCSTR text);

}  // namespace ke::win32
