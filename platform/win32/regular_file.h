// Opening files for reading by name: the one way the platform does it, and the descriptor-level
// pieces for code that opens its files another way (beneath a folder descriptor, say).
//
// A read by name takes regular files only and never blocks: the open is non-blocking
// (O_NONBLOCK, so a FIFO without a writer does not wait; O_NOCTTY, so a terminal never becomes the
// controlling one; O_CLOEXEC), then the descriptor is checked with fstat. A folder, FIFO, device
// or socket is an open failure with ERROR_ACCESS_DENIED. Whole-file reads stop at a byte limit
// (StreamMemoryLimit() for the callers that read content a client works on): a file beyond it
// fails with ERROR_FILE_TOO_LARGE before anything is allocated for it, and one that grows beyond
// it while being read fails the same way once the limit is passed, never later.
//
// Every function sets the last error when it fails. Nothing here holds state: any thread may
// call any of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

struct stat;

namespace ke::win32 {

// An owned file descriptor (-1: none), closed when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    int release() noexcept { return std::exchange(fd_, -1); }
    void reset(int fd = -1) noexcept;

private:
    int fd_ = -1;
};

// The flags of every open for reading: read-only, non-blocking, no controlling terminal,
// close-on-exec. Code that opens with openat or openat2 uses them too, then checks the descriptor
// with RegularFileSize.
// (The value of O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC: <fcntl.h> is left out of this
// header, as its LOCK_* macros clash with the storage constants.)
extern const int kReadOpenFlags;

// Opens a native path for reading when it names a regular file (symbolic links are followed).
// An empty owner with the last error set otherwise: the errno of the open (ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND, ...), or ERROR_ACCESS_DENIED for anything but a regular file.
UniqueFd OpenRegularFile(const std::string& nativePath);

// The same, also handing out what the descriptor's one fstat told (when `status` is given), so a
// caller needs no second look for the file's size or stamp.
UniqueFd OpenRegularFile(const std::string& nativePath, struct stat* status);

// Opens a path in the Windows shape for reading as OpenRegularFile does, after the path's
// case-insensitive resolution (native_path.h). The path as written is tried first: whenever it
// exists the resolution returns exactly it, so the look-up is made only when that open fails, and
// the result and the last error are the resolved path's.
UniqueFd OpenRegularFile(std::wstring_view windowsPath, struct stat* status);

// The last error of a failed open(2) of nativePath with that errno: ERROR_ACCESS_DENIED for
// ENXIO (a socket, or a FIFO opened for writing without a reader), else errno's own code.
void SetOpenError(int error, const std::string& nativePath);

// The size of the open descriptor when it is a regular file; nullopt with ERROR_ACCESS_DENIED
// for a folder, FIFO, device or socket (or the errno of a failed fstat).
std::optional<std::uint64_t> RegularFileSize(int fd);

// Appends the whole content of the regular file open as `fd`, read from its current offset to
// its end, at most `limit` bytes. false with `bytes` as it was when the descriptor is no regular
// file, a read fails, or the content passes the limit (ERROR_FILE_TOO_LARGE). Exhausted memory
// gives false with ERROR_NOT_ENOUGH_MEMORY.
bool AppendRegularFile(int fd, std::vector<std::uint8_t>& bytes, std::uint64_t limit);

// The same for a descriptor already known to be a regular file of about `size` bytes (what its
// fstat told when it was opened): the size sizes the buffer, the content is read to its end.
bool AppendRegularFile(int fd, std::uint64_t size, std::vector<std::uint8_t>& bytes,
                       std::uint64_t limit);

// Writes every byte to the descriptor, retrying after EINTR and short writes; false with errno
// (not the last error) set when a write fails.
bool WriteFully(int fd, const void* buffer, std::size_t size);

}  // namespace ke::win32
