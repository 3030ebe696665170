/*
 * Holds one file descriptor that Open installs and Append writes to, both under the same lock; a
 * failed Open leaves the previous descriptor in use.
 */
#include "hesk/log_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/win32/last_error.h"

namespace hesk {

LogFile::~LogFile() {
    if (fd_ >= 0)
        close(fd_);
}

HRESULT LogFile::Open(const std::string& nativePath) {
    const int fd = open(nativePath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return HRESULT_FROM_WIN32(ke::win32::Win32ErrorFromErrno(errno, nativePath));
    std::lock_guard guard(lock_);
    if (fd_ >= 0)
        close(fd_);
    fd_ = fd;
    path_ = nativePath;
    return S_OK;
}

void LogFile::Append(std::string_view line) {
    std::lock_guard guard(lock_);
    if (fd_ < 0)
        return;
    // One write may take only part of the line, so each round drops the n bytes already written.
    // Any error but EINTR abandons the rest silently.
    while (!line.empty()) {
        const ssize_t n = write(fd_, line.data(), line.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        line.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace hesk
