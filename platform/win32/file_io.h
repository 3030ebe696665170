// Reading and writing files: the handle calls the system makes (CreateFileW, ReadFile,
// WriteFile, sizes) and C++ helpers for whole files, streamed reads and atomic replacement.
// Sizes are 64-bit throughout; reads and writes retry after EINTR and short transfers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/com/types.h"
#include "platform/win32/atomic_write.h"
#include "platform/win32/handle.h"

namespace ke::win32 {

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD FILE_READ_DATA = 0x0001;
inline constexpr DWORD FILE_WRITE_DATA = 0x0002;
inline constexpr DWORD FILE_APPEND_DATA = 0x0004;
inline constexpr DWORD FILE_SHARE_READ = 0x00000001;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
inline constexpr DWORD FILE_SHARE_DELETE = 0x00000004;
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

// Sharing modes are accepted and not enforced (Linux has no mandatory sharing). Only regular
// files are opened, without blocking: a folder, FIFO, device or socket gives ERROR_ACCESS_DENIED
// (see regular_file.h). CREATE_NEW on an existing name gives
// ERROR_FILE_EXISTS; CREATE_ALWAYS and OPEN_ALWAYS on an existing file succeed with
// ERROR_ALREADY_EXISTS as the last error.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
// Reads until `toRead` bytes or the end of the file; *read 0 at the end, with TRUE.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read, void* overlapped);
// Writes every byte or fails.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
// The low 32 bits; the high ones in *high when given. INVALID_FILE_SIZE with the last error set
// on failure.
DWORD GetFileSize(HANDLE file, DWORD* high);
BOOL FlushFileBuffers(HANDLE file);

// The size of an existing file (nullopt and last error otherwise).
std::optional<std::uint64_t> GetFileSize64(std::wstring_view path);

// The whole content of a regular file, at most StreamMemoryLimit() bytes (regular_file.h). false
// with the last error set when it cannot be opened or read, or passes the limit.
bool ReadWholeFile(std::wstring_view path, std::vector<std::uint8_t>& content);

// The same for a path already in native form (no case-insensitive resolution).
bool ReadWholeNativeFile(const std::string& nativePath, std::vector<std::uint8_t>& content);

// The same with a limit of its own, for the files the limit itself is read from.
bool ReadWholeNativeFile(const std::string& nativePath, std::vector<std::uint8_t>& content,
                         std::uint64_t limit);

// Empties `buffer` and reserves room for a whole file's content of `size` bytes, to be
// appended. Large buffers are asked to be backed by huge pages where the system allows it, so
// filling them takes a few hundred page faults instead of one per 4 KiB.
void ReserveContentBuffer(std::vector<std::uint8_t>& buffer, std::size_t size);

// Reads a regular file in large blocks, for digests of files of any size:
//   auto reader = FileReader::Open(path); while (auto block = reader->Next()) { ... }
// Next() yields an empty optional at the end; failed() then tells a read error from the end.
class FileReader {
public:
    static constexpr std::size_t kDefaultBlockSize = 1 << 20;

    static std::optional<FileReader> Open(std::wstring_view path,
                                          std::size_t blockSize = kDefaultBlockSize);
    // Reads a file opened already, from its current position; takes the descriptor over.
    static FileReader FromDescriptor(int fd, std::size_t blockSize = kDefaultBlockSize);
    FileReader(FileReader&& other) noexcept;
    FileReader& operator=(FileReader&& other) noexcept;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();

    // The next block (valid until the next call), or nullopt at the end or on failure.
    std::optional<std::span<const std::uint8_t>> Next();
    bool failed() const { return failed_; }

private:
    FileReader(int fd, std::size_t blockSize);
    int fd_ = -1;
    std::vector<std::uint8_t> buffer_;
    bool failed_ = false;
};

// Replaces (or creates) the file with `content` through WriteNativeFileAtomic (atomic_write.h):
// the target holds either its old content or the new one, never a part, and no temporary stays
// behind. A symbolic link is followed; a file the caller may not write is not replaced
// (ERROR_ACCESS_DENIED). false with the last error set on failure.
bool WriteFileAtomic(std::wstring_view path, std::span<const std::uint8_t> content);

}  // namespace ke::win32
