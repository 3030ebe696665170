/*
 * Maps Win32-style file handles onto POSIX descriptors and adds whole-file, block-wise and atomic
 * helpers beside them. CreateFileImpl resolves the path, turns access and disposition into open
 * flags, and wraps the descriptor in a FileObject; that object is the HANDLE from which the read,
 * write, size and flush calls get their descriptor back through AsFile. FileReader and the
 * whole-file functions work without handles. Failures are reported by the return value, with the
 * detail in the last error.
 */
#include "platform/win32/file_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <utility>

#include "platform/com/hresult.h"
#include "platform/win32/atomic_write.h"
#include "platform/win32/codepage.h"
#include "platform/win32/last_error.h"
#include "platform/win32/native_path.h"
#include "platform/win32/regular_file.h"
#include "platform/win32/stream_limit.h"

namespace ke::win32 {

namespace {

// Owns its descriptor: deleting the object through a KernelObject pointer closes it, so nothing
// else may close fd.
struct FileObject final : KernelObject {
    explicit FileObject(int f) : fd(f) {}
    ~FileObject() override { ::close(fd); }
    int fd;
};

// INVALID_HANDLE_VALUE points to no object, so it is filtered out before dynamic_cast inspects the
// target. Null, and a handle of another kind such as a find handle, come out as null too.
FileObject* AsFile(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? nullptr : dynamic_cast<FileObject*>(handle);
}

// Reads up to size bytes, retrying after EINTR and short reads; -1 on error.
ssize_t ReadFully(int fd, void* buffer, std::size_t size) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        // Asks only for what is still missing: with size 10 and a first read of 4, the next one
        // asks for 6 bytes at out + 4.
        const ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Bytes from earlier rounds are not reported, although the file position has already
            // moved past them.
            return -1;
        }
        // End of file: the caller gets the short count, which is 0 when the position was already
        // at the end.
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// On false, errno is still that of the failing write, and a leading part of the data may already
// be in the file.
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
        done += static_cast<std::size_t>(n);
    }
    return true;
}

HANDLE CreateFileImpl(std::wstring_view path, DWORD access, DWORD disposition) {
    // The range test relies on the dispositions being the consecutive values 1 to 5.
    if (path.empty() || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
        SetLastError(path.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const bool read = (access & (GENERIC_READ | FILE_READ_DATA)) != 0;
    const bool write = (access & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
    const bool creates = disposition != OPEN_EXISTING && disposition != TRUNCATE_EXISTING;
    // An existing entry under any letter case is the file; otherwise it is made as written.
    std::string native = ToNativePath(path);
    struct stat st {};
    // stat follows links, so a link to a folder is refused as a folder below. Any stat failure
    // counts as absence, and the open then reports its own error.
    const bool exists = ::stat(native.c_str(), &st) == 0;
    if (!exists) {
        native = ToNativePathForCreate(path);
    }
    if (exists && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (exists && disposition == CREATE_NEW) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    // Non-blocking, so that a FIFO never waits for its other end; anything but a regular file is
    // refused once open, before it is truncated.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // Creating or truncating needs a writable descriptor even when no access was asked for.
    const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    // GENERIC_READ with CREATE_ALWAYS gives O_RDWR, because ftruncate below fails on a read-only
    // descriptor.
    if (read && (write || truncates)) {
        flags |= O_RDWR;
    } else if (write || truncates || (creates && !exists)) {
        flags |= O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }
    if (creates)
        flags |= O_CREAT;
    // Closes the gap between the stat above and the open: if the name appears meanwhile, open
    // fails with EEXIST, which is reported like the earlier check.
    if (disposition == CREATE_NEW)
        flags |= O_EXCL;
    UniqueFd fd(::open(native.c_str(), flags, 0666));
    if (!fd) {
        const int error = errno;
        if (error == EEXIST)
            SetLastError(ERROR_FILE_EXISTS);
        else
            SetOpenError(error, native);
        return INVALID_HANDLE_VALUE;
    }
    // Checks the descriptor rather than the earlier stat, so the file examined is the one that was
    // opened. UniqueFd closes it on this return and the next.
    if (!RegularFileSize(fd.get()))
        return INVALID_HANDLE_VALUE;
    if (truncates && ::ftruncate(fd.get(), 0) != 0) {
        SetLastErrorFromErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    // ERROR_ALREADY_EXISTS accompanies a valid handle here, so callers must judge success by the
    // handle and not by the last error.
    SetLastError(exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return new FileObject(fd.release());
}

// The checks a read and a write share: the count done is zeroed first, then the handle and the
// buffer are checked. Null with the last error set when either is unusable.
FileObject* TransferFile(HANDLE handle, const void* buffer, DWORD length, DWORD* done) {
    if (done != nullptr)
        *done = 0;
    FileObject* file = AsFile(handle);
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A null buffer is accepted with length 0, since the transfer loops then never touch it.
    if (buffer == nullptr && length != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return file;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD, HANDLE) {
    return CreateFileImpl(path == nullptr ? L"" : path, access, disposition);
}

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD, HANDLE) {
    return CreateFileImpl(NameFromDisk(path == nullptr ? "" : path), access, disposition);
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD toRead, DWORD* read, void*) {
    FileObject* file = TransferFile(handle, buffer, toRead, read);
    if (file == nullptr)
        return FALSE;
    const ssize_t n = ReadFully(file->fd, buffer, toRead);
    if (n < 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    // The cast loses nothing: n is at most toRead, itself a DWORD.
    if (read != nullptr)
        *read = static_cast<DWORD>(n);
    return TRUE;
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD toWrite, DWORD* written, void*) {
    FileObject* file = TransferFile(handle, buffer, toWrite, written);
    if (file == nullptr)
        return FALSE;
    // On failure *written stays at the 0 set by TransferFile, even if some bytes reached the file.
    if (!WriteFully(file->fd, buffer, toWrite)) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    if (written != nullptr)
        *written = toWrite;
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE handle, LARGE_INTEGER* size) {
    FileObject* file = AsFile(handle);
    struct stat st {};
    if (file == nullptr || size == nullptr) {
        SetLastError(file == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (::fstat(file->fd, &st) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    size->QuadPart = st.st_size;
    return TRUE;
}

// Splits the 64-bit size: 5 GiB gives *high 1 and returns 0x40000000. Without `high`, a caller
// cannot tell that size from 1 GiB.
DWORD GetFileSize(HANDLE handle, DWORD* high) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle, &size)) {
        return INVALID_FILE_SIZE;
    }
    if (high != nullptr)
        *high = static_cast<DWORD>(size.u.HighPart);
    // A size whose low half is all ones is still valid: the last error tells them apart.
    SetLastError(ERROR_SUCCESS);
    return size.u.LowPart;
}

BOOL FlushFileBuffers(HANDLE handle) {
    FileObject* file = AsFile(handle);
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // write may leave data in the page cache, so an error here can concern bytes that an earlier
    // WriteFile reported as written.
    if (::fsync(file->fd) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

// The file is never opened, so its size is available even when the caller may not read it.
std::optional<std::uint64_t> GetFileSize64(std::wstring_view path) {
    const std::string native = ToNativePath(path);
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) {
        SetLastErrorFromErrno(errno, native);
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

bool ReadWholeFile(std::wstring_view path, std::vector<std::uint8_t>& content) {
    return ReadWholeNativeFile(ToNativePath(path), content);
}

bool ReadWholeNativeFile(const std::string& nativePath, std::vector<std::uint8_t>& content) {
    return ReadWholeNativeFile(nativePath, content, StreamMemoryLimit());
}

bool ReadWholeNativeFile(const std::string& nativePath, std::vector<std::uint8_t>& content,
                         std::uint64_t limit) {
    const UniqueFd fd = OpenRegularFile(nativePath);
    // Filled apart from `content`, so a failed or over-limit read leaves the caller's vector as it
    // was.
    std::vector<std::uint8_t> data;
    if (!fd || !AppendRegularFile(fd.get(), data, limit))
        return false;
    content = std::move(data);
    return true;
}

std::optional<FileReader> FileReader::Open(std::wstring_view path, std::size_t blockSize) {
    UniqueFd fd = OpenRegularFile(ToNativePath(path));
    if (!fd) {
        return std::nullopt;
    }
    // A block size of 0 must be replaced: ReadFully would return 0 at once and Next would take
    // that for the end of the file.
    return FileReader(fd.release(), blockSize == 0 ? kDefaultBlockSize : blockSize);
}

FileReader FileReader::FromDescriptor(int fd, std::size_t blockSize) {
    return FileReader(fd, blockSize == 0 ? kDefaultBlockSize : blockSize);
}

FileReader::FileReader(int fd, std::size_t blockSize) : fd_(fd), buffer_(blockSize) {}

// The source is left with -1, so its destructor closes nothing and its Next returns nullopt.
FileReader::FileReader(FileReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      failed_(other.failed_) {}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
    // Without this test, self-assignment would close the descriptor and then keep its number.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = std::move(other.buffer_);
        failed_ = other.failed_;
    }
    return *this;
}

FileReader::~FileReader() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Blocks are full except possibly the last: 2.5 MiB at the default size gives 1 MiB, 1 MiB, 512
// KiB, then nullopt. A read error is permanent and drops the bytes already read for that block.
std::optional<std::span<const std::uint8_t>> FileReader::Next() {
    if (fd_ < 0 || failed_) {
        return std::nullopt;
    }
    const ssize_t n = ReadFully(fd_, buffer_.data(), buffer_.size());
    if (n < 0) {
        SetLastErrorFromErrno(errno);
        failed_ = true;
        return std::nullopt;
    }
    if (n == 0) {
        return std::nullopt;
    }
    return std::span<const std::uint8_t>(buffer_.data(), static_cast<std::size_t>(n));
}

bool WriteFileAtomic(std::wstring_view path, std::span<const std::uint8_t> content) {
    std::string target = ToNativePath(path);
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) {
        target = ToNativePathForCreate(path);
    } else if (S_ISDIR(old.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // Without a last component there is no file name to replace or create.
    if (target.empty() || target.back() == '/') {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    const std::error_code ec = WriteNativeFileAtomic(target, content);
    if (!ec)
        return true;
    if (ec.value() == EEXIST)
        SetLastError(ERROR_FILE_EXISTS);  // no free temporary name
    else
        SetLastErrorFromErrno(ec.value(), target);
    return false;
}

void ReserveContentBuffer(std::vector<std::uint8_t>& buffer, std::size_t size) {
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    // Emptied first, so that a reallocation in reserve has no old elements to carry over.
    buffer = {};
    buffer.reserve(size);
    // Only whole huge pages inside the allocation are advised; the hint may be refused.
    const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
    // Start is rounded up and end down to 2 MiB: a buffer at 3 MiB with 6 MiB capacity gives 4 to
    // 8 MiB, two whole pages. Under 2 MiB of capacity no whole page fits and the advice is
    // skipped.
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + buffer.capacity()) & ~(kHugePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace ke::win32
