#include "platform/win32/debug_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <utility>

#include "platform/win32/codepage.h"
#include "platform/win32/machine.h"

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

void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // debug output is best effort: nothing to report a failure to
        done += static_cast<std::size_t>(n);
    }
}

// The text, as one write, to the destination KE_DEBUG_OUTPUT names. A file is opened for each
// text, so a file that is moved away or deleted is made anew and no descriptor is held.
void WriteToDestination(std::wstring_view text) {
    const std::string destination = machine::DebugOutputDestination();
    if (destination.empty())
        return;
    std::string line = WideToUtf8(text);
    if (line.empty() || line.back() != '\n')
        line += '\n';
    if (destination == "stderr") {
        WriteAll(STDERR_FILENO, line);
        return;
    }
    const int fd =
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return;
    WriteAll(fd, line);
    ::close(fd);
}
}  // namespace

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink) {
    std::lock_guard lock(SinkMutex());
    return std::exchange(Sink(), std::move(sink));
}

void OutputDebugStringW(LPCWSTR text) {
    if (text == nullptr)
        return;
    std::lock_guard lock(SinkMutex());
    WriteToDestination(text);
    if (Sink())
        Sink()(std::wstring_view(text));
}

void OutputDebugStringA(LPCSTR text) {
    if (text == nullptr) {
        return;
    }
    const std::wstring wide = Utf8ToWide(text);
    OutputDebugStringW(wide.c_str());
}

}  // namespace ke::win32
