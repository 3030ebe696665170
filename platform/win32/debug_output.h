// Debugger output. Silent unless a sink is installed (tests capture what the system writes).
#pragma once

#include <functional>
#include <string_view>

#include "platform/com/types.h"

namespace ke::win32 {

using DebugOutputSink = std::function<void(std::wstring_view)>;

// Installs a sink (an empty function removes it) and returns the one it replaces. The sink
// may be called from any thread; calls are serialised.
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

void OutputDebugStringW(LPCWSTR text);
// Narrow text is UTF-8.
void OutputDebugStringA(LPCSTR text);

}  // namespace ke::win32
