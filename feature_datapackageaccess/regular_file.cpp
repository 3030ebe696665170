/*
 * Opens a path once, takes type and size from the open descriptor and then reads that many bytes
 * through it, so the file examined is the file read. RegularFileSize stops once the size is known.
 * AppendRegularFile goes on into ReadExactly and cuts the vector back to its old length when the
 * read falls short.
 */
#include "feature_datapackageaccess/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <new>
#include <string>

#include "platform/win32/native_path.h"

namespace ke::datapackage {

namespace {

class ReadOnlyFd {
public:
    // O_NONBLOCK: opening a FIFO without a writer must not wait; the type is checked next.
    explicit ReadOnlyFd(const std::string& native)
        : fd_(::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {}
    ~ReadOnlyFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor twice.
    ReadOnlyFd(const ReadOnlyFd&) = delete;
    ReadOnlyFd& operator=(const ReadOnlyFd&) = delete;

    // The size when the descriptor is a regular file.
    std::optional<std::uint64_t> RegularSize() const {
        struct stat st {};
        // A failed open is answered here as well, so callers have a single result to test.
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(st.st_size);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

bool ReadExactly(int fd, std::uint8_t* out, std::uint64_t size) {
    while (size > 0) {
        // At most 1 GiB is asked for per call, so a 5 GiB file takes at least five reads.
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, std::uint64_t{1} << 30));
        const ssize_t n = ::read(fd, out, chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;  // an error, or the file ended before its size: never a prefix
        }
        out += n;
        size -= static_cast<std::uint64_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::uint64_t> RegularFileSize(std::wstring_view path) {
    return ReadOnlyFd(win32::ToNativePath(path)).RegularSize();
}

bool AppendRegularFile(std::wstring_view path, std::vector<std::uint8_t>& bytes) {
    const ReadOnlyFd fd(win32::ToNativePath(path));
    const auto size = fd.RegularSize();
    if (!size) {
        return false;
    }
    // Compared by subtraction because a sum could wrap around. Passing this test also makes the
    // cast to size_t below lossless.
    if (*size > bytes.max_size() - bytes.size()) {
        throw std::bad_alloc();
    }
    const std::size_t old = bytes.size();
    bytes.resize(old + static_cast<std::size_t>(*size));
    if (!ReadExactly(fd.get(), bytes.data() + old, *size)) {
        bytes.resize(old);
        return false;
    }
    return true;
}

}  // namespace ke::datapackage
