/*
 * Opens files by path and moves whole contents through descriptors, turning failures into
 * last-error codes. The path overloads of OpenRegularFile go through one open attempt that keeps a
 * refused open apart from a descriptor of the wrong kind, since only the first leaves its reason
 * in errno. Sizing and reading share a single fstat check. WriteFully stands apart: it reports
 * through errno alone.
 */
#include "platform/win32/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "platform/com/hresult.h"
#include "platform/win32/last_error.h"
#include "platform/win32/native_path.h"

namespace ke::win32 {

const int kReadOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

void UniqueFd::reset(int fd) noexcept {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

void SetOpenError(int error, const std::string& nativePath) {
    // ENXIO: a socket, a FIFO without its other end or a device without its unit; none of them
    // is a regular file.
    if (error == ENXIO)
        SetLastError(ERROR_ACCESS_DENIED);
    else
        SetLastErrorFromErrno(error, nativePath);
}

namespace {

// The regular file's status in `st`; false with the last error set otherwise.
bool RegularFileStatus(int fd, struct stat& st) {
    if (::fstat(fd, &st) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    // Refusing a negative size here lets RegularFileSize cast to unsigned without wrapping to a
    // huge number.
    if (!S_ISREG(st.st_mode) || st.st_size < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// One open attempt; false (errno kept) when the open itself failed.
bool TryOpen(const std::string& nativePath, struct stat* status, UniqueFd& fd) {
    // Callers pass an empty owner, so no close runs between the open and their use of errno.
    fd.reset(::open(nativePath.c_str(), kReadOpenFlags));
    if (!fd)
        return false;
    struct stat st {};
    // A folder opens read-only without error and fails here: the result is then true with fd
    // empty, and the last error already holds the reason, so callers must not overwrite it from
    // errno.
    if (!RegularFileStatus(fd.get(), st))
        fd.reset();
    else if (status)
        *status = st;
    return true;
}

}  // namespace

UniqueFd OpenRegularFile(const std::string& nativePath) {
    return OpenRegularFile(nativePath, nullptr);
}

UniqueFd OpenRegularFile(const std::string& nativePath, struct stat* status) {
    UniqueFd fd;
    if (!TryOpen(nativePath, status, fd))
        SetOpenError(errno, nativePath);
    return fd;
}

UniqueFd OpenRegularFile(std::wstring_view windowsPath, struct stat* status) {
    UniqueFd fd;
    const std::optional<std::string> written = ToNativePathAsWritten(windowsPath);
    // A path that opens but is no regular file also returns here, empty, without a
    // case-insensitive look-up.
    if (written && TryOpen(*written, status, fd))
        return fd;
    return OpenRegularFile(written ? ToNativePath(*written) : ToNativePath(windowsPath), status);
}

std::optional<std::uint64_t> RegularFileSize(int fd) {
    struct stat st {};
    if (!RegularFileStatus(fd, st))
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

bool AppendRegularFile(int fd, std::vector<std::uint8_t>& bytes, std::uint64_t limit) {
    const auto size = RegularFileSize(fd);
    return size && AppendRegularFile(fd, *size, bytes, limit);
}

bool AppendRegularFile(int fd, std::uint64_t size, std::vector<std::uint8_t>& bytes,
                       std::uint64_t limit) {
    if (size > limit) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        return false;
    }
    const std::size_t old = bytes.size();
    // The size is a hint: a file that changes meanwhile is read to its actual end, and one byte
    // past the limit is room enough to tell that it grew beyond it.
    const std::uint64_t most = std::min<std::uint64_t>(limit, bytes.max_size() - old - 1) + 1;
    try {
        // The spare byte lets the read that finds the end run without growing: for size 10 and
        // limit 100, capacity is 11, ten bytes arrive, and the next read returns 0.
        std::uint64_t capacity = std::min<std::uint64_t>(size + 1, most);
        bytes.resize(old + static_cast<std::size_t>(capacity));
        std::uint64_t used = 0;
        for (;;) {
            const ssize_t n =
                ::read(fd, bytes.data() + old + used, static_cast<std::size_t>(capacity - used));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                SetLastErrorFromErrno(errno);
                bytes.resize(old);
                return false;
            }
            if (n == 0)
                break;
            used += static_cast<std::uint64_t>(n);
            if (used < capacity)
                continue;
            // A full buffer at the cap means too much content: with limit 100 the cap is 101, so
            // the 101st byte has arrived.
            if (capacity == most) {
                SetLastError(ERROR_FILE_TOO_LARGE);
                bytes.resize(old);
                return false;
            }
            // Doubling stops at the cap, for example 11, 22, 44, 88, 101.
            capacity = std::min(capacity * 2, most);
            bytes.resize(old + static_cast<std::size_t>(capacity));
        }
        bytes.resize(old + static_cast<std::size_t>(used));
    } catch (const std::bad_alloc&) {
        // A resize that throws leaves the old size, and shrinking allocates nothing, so this
        // cannot throw again.
        bytes.resize(old);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

bool WriteFully(int fd, const void* buffer, std::size_t size) {
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, in + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // After a short write the next one starts at the first unwritten byte: 4 of 10 written
        // leaves 6 from offset 4.
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace ke::win32
