#include "storage/archive_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>

#include "platform/com/hresult.h"
#include "platform/win32/last_error.h"
#include "platform/win32/regular_file.h"
#include "storage/zip_error.h"

namespace ke::storage {
namespace {

// Links followed at most, as the kernel's own limit for a path.
constexpr int kMaxLinks = 40;

bool IsAccessError(int error) noexcept {
    return error == EACCES || error == EPERM || error == EROFS;
}

std::pair<std::string, std::string> SplitFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

// The temporary name of a version of the archive `name`: short, and the same for every writer
// of that archive, so a dead writer's remainder is found under it. FNV-1a of the name.
std::string TemporaryName(const std::string& name) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const unsigned char c : name)
        hash = (hash ^ c) * 0x100000001b3ull;
    char text[32];
    std::snprintf(text, sizeof text, ".ke-%016llx.tmp", static_cast<unsigned long long>(hash));
    return text;
}

// Gives the unnamed file `fd` the name `name` in `folder`.
int LinkUnnamed(int fd, int folder, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != ENOENT)
        return errno;
    // Without /proc: the descriptor itself (needs the privilege to link any file).
    return ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

int RenameNoReplace(int folder, const std::string& from, const std::string& to) {
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a link never replaces either.
    if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0)
        return errno;
    ::unlinkat(folder, from.c_str(), 0);
    return 0;
}

}  // namespace

ZipAccessDenied::ZipAccessDenied(const std::string& archive)
    : Zor::CHrUnhandledException(("The archive '" + archive + "' may not be written.").c_str(),
                                 STG_E_ACCESSDENIED) {}

void ThrowArchiveWriteError(int error, const std::string& archive) {
    if (IsAccessError(error))
        throw ZipAccessDenied(archive);
    ThrowZipEngineError(error == EEXIST ? ZIP_ER_EXISTS : ZIP_ER_WRITE);
}

std::optional<ArchiveFile> OpenArchiveFile(const std::string& nativePath) {
    win32::UniqueFd fd = win32::OpenRegularFile(nativePath);
    if (!fd) {
        const DWORD error = win32::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return std::nullopt;
        ThrowZipEngineError(ZIP_ER_OPEN);  // no regular file, or one that cannot be opened
    }
    ArchiveFile file;
    if (::fstat(fd.get(), &file.status) != 0)
        ThrowZipEngineError(ZIP_ER_READ);
    file.fd = fd.release();
    return file;
}

std::string ArchiveWriteTarget(const std::string& nativePath) {
    std::string path = nativePath;
    for (int i = 0; i < kMaxLinks; ++i) {
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof link)
            return path;  // no link (or none that can be read): the path itself
        const std::string target(link, static_cast<std::size_t>(n));
        path = target.front() == '/' ? target : SplitFolder(path).first + "/" + target;
    }
    return path;
}

void RequireWritable(const std::string& nativePath, const struct stat& status) {
    // The superuser passes every permission test: a file without any write bit is read-only
    // all the same.
    if ((status.st_mode & 0222) == 0 ||
        (::faccessat(AT_FDCWD, nativePath.c_str(), W_OK, AT_EACCESS) != 0 && IsAccessError(errno)))
        throw ZipAccessDenied(nativePath);
}

ArchiveVersion::ArchiveVersion(int folder, int fd, std::string name, bool named)
    : folder_(folder), fd_(fd), name_(std::move(name)), named_(named) {}

ArchiveVersion::ArchiveVersion(ArchiveVersion&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      named_(other.named_) {}

ArchiveVersion& ArchiveVersion::operator=(ArchiveVersion&& other) noexcept {
    if (this != &other) {
        Discard();
        folder_ = std::exchange(other.folder_, -1);
        fd_ = std::exchange(other.fd_, -1);
        name_ = std::move(other.name_);
        named_ = other.named_;
    }
    return *this;
}

ArchiveVersion::~ArchiveVersion() {
    Discard();
}

void ArchiveVersion::Discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        if (named_)
            ::unlinkat(folder_, TemporaryName(name_).c_str(), 0);
        fd_ = -1;
    }
    if (folder_ >= 0)
        ::close(std::exchange(folder_, -1));
}

std::optional<ArchiveVersion> ArchiveVersion::Begin(const std::string& target,
                                                    const struct stat* existing, int& error) {
    auto [folderPath, name] = SplitFolder(target);
    error = 0;
    if (name.empty()) {
        error = EISDIR;
        return std::nullopt;
    }
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        error = errno;
        return std::nullopt;
    }
    const mode_t mode = existing ? existing->st_mode & 07777 : 0666;
    bool named = false;
    int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No unnamed files here. Whatever holds the name is a dead writer's remainder.
        named = true;
        const std::string temporary = TemporaryName(name);
        fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno == EEXIST && ::unlinkat(folder, temporary.c_str(), 0) == 0)
            fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    }
    if (fd < 0) {
        error = errno;
        ::close(folder);
        return std::nullopt;
    }
    ArchiveVersion version(folder, fd, std::move(name), named);
    // A replaced file keeps its owner where the caller may give it (first: a change of owner
    // clears the set-id bits), and its own bits, whatever the umask takes from new ones.
    if (existing && (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid()))
        (void)::fchown(fd, existing->st_uid, existing->st_gid);
    if (existing && ::fchmod(fd, mode) != 0) {
        error = errno;
        return std::nullopt;
    }
    return version;
}

bool ArchiveVersion::Write(const void* data, std::size_t size) const {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int ArchiveVersion::Commit(Placing placing) {
    int error = ::fsync(fd_) == 0 ? 0 : errno;
    const std::string temporary = TemporaryName(name_);
    if (error == 0 && !named_ && placing == Placing::kCreateNew) {
        error = LinkUnnamed(fd_, folder_, name_);
    } else if (error == 0 && !named_) {
        error = LinkUnnamed(fd_, folder_, temporary);
        if (error == EEXIST && ::unlinkat(folder_, temporary.c_str(), 0) == 0)
            error = LinkUnnamed(fd_, folder_, temporary);  // a dead writer's remainder
        if (error == 0 && ::renameat(folder_, temporary.c_str(), folder_, name_.c_str()) != 0) {
            error = errno;
            ::unlinkat(folder_, temporary.c_str(), 0);
        }
    } else if (error == 0) {
        error =
            placing == Placing::kCreateNew
                ? RenameNoReplace(folder_, temporary, name_)
                : (::renameat(folder_, temporary.c_str(), folder_, name_.c_str()) == 0 ? 0 : errno);
    }
    if (error == 0) {
        named_ = false;  // in place: nothing left to remove
        if (::fsync(folder_) != 0)
            error = errno;
    }
    Discard();
    return error;
}

void WriteArchiveFile(const std::string& nativePath, std::span<const std::uint8_t> content,
                      ArchiveVersion::Placing placing) {
    const std::string target = ArchiveWriteTarget(nativePath);
    struct stat status {};
    const bool exists = ::stat(target.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode))
        ThrowZipEngineError(ZIP_ER_OPEN);  // never a device, a FIFO or a folder
    if (exists && placing == ArchiveVersion::Placing::kReplace)
        RequireWritable(target, status);
    int error = 0;
    auto version = ArchiveVersion::Begin(target, exists ? &status : nullptr, error);
    if (version && !version->Write(content.data(), content.size()))
        error = errno;
    if (version && error == 0)
        error = version->Commit(placing);
    if (error != 0)
        ThrowArchiveWriteError(error, nativePath);
}

}  // namespace ke::storage
