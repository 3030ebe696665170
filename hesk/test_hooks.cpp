/*
 * Appends trace lines to a file and matches call names against a list, reading the environment
 * anew each time, so a changed variable takes effect at the next call.
 */
#include "hesk/test_hooks.h"

#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

#include "platform/atl/best_effort.h"

namespace hesk {

void TraceCall(std::string_view line) noexcept {
    const char* path = std::getenv("KE_HESK_TRACE");
    if (!path || !*path)
        return;
    ke::atl::BestEffort([&] {
        static std::mutex lock;
        std::string text(line);
        text += '\n';
        std::lock_guard guard(lock);
        const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        if (write(fd, text.data(), text.size()) < 0) {
            // A trace that cannot be written is simply missing.
        }
        close(fd);
    });
}

bool ShouldFail(std::string_view call) noexcept {
    const char* names = std::getenv("KE_HESK_FAIL");
    if (!names)
        return false;
    std::string_view list(names);
    while (!list.empty()) {
        const auto comma = list.find(',');
        // Without a further comma, find gives npos and substr takes the whole rest. Names must
        // match exactly: in "OpenLog, Initialize" the second entry begins with a space and does
        // not match Initialize.
        if (list.substr(0, comma) == call)
            return true;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace hesk
