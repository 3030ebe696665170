// Opening a file whose name came from outside (a markup file, a packing list, a manifest, a
// search) beneath the folder it belongs to.
//
// The name is relative and in the Windows shape ("\" or "/" separate). "." components drop and
// ".." removes the component before it, by the text, as every path of the system is read; a ".."
// that climbs above the root, an absolute name, a symbolic link with an absolute target and a
// link whose target leads above the root (its ".." taken as the file system walks it) are
// refused as leading outside. Links that stay beneath the root are followed. Each component that
// does not exist under its exact name is looked up without regard to ASCII case, the first match
// in name order, as the platform's other file services do.
//
// Where the kernel has it, openat2 with RESOLVE_BENEATH opens the name in one call; where it has
// not (checked once at run time) or where a component is written in another case, a walk from
// the root opens each folder with O_NOFOLLOW and resolves links itself. Either way the result is
// a descriptor opened as every read by name opens (regular_file.h: non-blocking, then checked to
// be a regular file): a FIFO, a device or a folder is refused at once, never waited on.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ke::win32 {

// What tells one state of one file from another: device, inode, size, and the modification and
// change times. A file renamed over another, or changed in place, has another stamp.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of an open descriptor; nullopt when fstat fails.
std::optional<FileStamp> StampOf(int fd);
// The stamp of what fstat or stat told of a file.
FileStamp StampOf(const struct stat& status) noexcept;

enum class ConfinedOpenError {
    kNone,
    kMissing,     // no such file (under any letter case)
    kOutside,     // the name, or a link on its way, leads outside the root
    kNotRegular,  // a folder, FIFO, device or socket
    kUnreadable,  // the root or the file cannot be opened for another reason (errno kept)
};

// An open regular file: owns its descriptor.
class ConfinedFile {
public:
    ConfinedFile(int fd, const FileStamp& stamp) noexcept : fd_(fd), stamp_(stamp) {}
    ConfinedFile(ConfinedFile&& other) noexcept;
    ConfinedFile& operator=(ConfinedFile&& other) noexcept;
    ConfinedFile(const ConfinedFile&) = delete;
    ConfinedFile& operator=(const ConfinedFile&) = delete;
    ~ConfinedFile();

    int fd() const noexcept { return fd_; }
    // Gives the descriptor up to the caller, who closes it.
    int release() noexcept { return std::exchange(fd_, -1); }
    // The stamp taken when the file was opened.
    const FileStamp& stamp() const noexcept { return stamp_; }
    std::uint64_t size() const noexcept { return stamp_.size; }

    // Appends the whole file, read from its start, to `bytes`: false (bytes unchanged) when it is
    // larger than `limit` or gives fewer or more bytes than its size, so no caller works on a
    // part. Exhausted memory is thrown as std::bad_alloc.
    bool AppendTo(std::vector<std::uint8_t>& bytes, std::uint64_t limit) const;

    // Whether the open file still has the stamp it had when it was opened.
    bool Unchanged() const noexcept;

private:
    int fd_ = -1;
    FileStamp stamp_;
};

struct ConfinedOpenResult {
    std::optional<ConfinedFile> file;
    ConfinedOpenError error = ConfinedOpenError::kNone;
    explicit operator bool() const noexcept { return file.has_value(); }
};

// Opens `name` beneath the folder `root` (a Windows-shape path the system trusts: the folder of
// the markup file, packing list or package; resolved as ToNativePath resolves it).
ConfinedOpenResult OpenConfined(std::wstring_view root, std::wstring_view name);

// Opens a path the system trusts as it stands (resolved as ToNativePath resolves it), with the
// same regular-file rule and without blocking.
ConfinedOpenResult OpenTrustedFile(std::wstring_view path);

// The components of a relative name after "." and ".." are applied by the text; nullopt when
// the name is absolute, empty or climbs above its folder.
std::optional<std::vector<std::string>> ConfinedComponents(std::wstring_view name);

namespace detail {
// The walk alone, without openat2: the form every kernel without it takes.
ConfinedOpenResult OpenConfinedByWalk(std::wstring_view root, std::wstring_view name);
}  // namespace detail

}  // namespace ke::win32
