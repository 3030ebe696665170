/*
 * Passes debug text to one process-wide sink, with a single mutex guarding both its replacement
 * and its calls.
 */
#include "platform/win32/debug_output.h"

#include <mutex>
#include <string>
#include <utility>

#include "platform/win32/codepage.h"

namespace ke::win32 {

namespace {
std::mutex& SinkMutex() {
    static std::mutex m;
    return m;
}
DebugOutputSink& Sink() {
    static DebugOutputSink sink;
    return sink;
}
}  // namespace

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink) {
    std::lock_guard lock(SinkMutex());
    return std::exchange(Sink(), std::move(sink));
}

void OutputDebugStringW(LPCWSTR text) {
    std::lock_guard lock(SinkMutex());
    if (Sink() && text != nullptr) {
        // Runs with the mutex held, so the sink must not call these functions itself: std::mutex
        // is not recursive.
        Sink()(std::wstring_view(text));
    }
}

void OutputDebugStringA(LPCSTR text) {
    if (text == nullptr) {
        return;
    }
    const std::wstring wide = Utf8ToWide(text);
    OutputDebugStringW(wide.c_str());
}

}  // namespace ke::win32
