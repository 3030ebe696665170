#include "platform/win32/replacement_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <string_view>
#include <utility>

namespace ke::win32 {
namespace {

constexpr std::string_view kTempPrefix = ".ke-tmp-";
// Links followed at most, as the kernel's own limit for a path.
constexpr int kMaxLinks = 40;
// Names tried before a temporary is given up (each taken name is another writer's).
constexpr int kNameAttempts = 100;
std::atomic<unsigned> g_tempCounter{0};

// The folder and the last component of a native path.
struct Location {
    std::string folder;
    std::string name;
};

std::optional<Location> LocationOf(const std::string& path) {
    const auto slash = path.rfind('/');
    Location place{slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash),
                   slash == std::string::npos ? path : path.substr(slash + 1)};
    if (place.name.empty() || place.name == "." || place.name == "..")
        return std::nullopt;
    return place;
}

std::string TempName() {
    char text[64];
    std::snprintf(text, sizeof text, "%.*s%ld-%u", static_cast<int>(kTempPrefix.size()),
                  kTempPrefix.data(), static_cast<long>(::getpid()), g_tempCounter.fetch_add(1));
    return text;
}

// The writer's process of a temporary's name: ".ke-tmp-<pid>-<n>", or the form earlier versions
// wrote, ".<target>.tmp-<pid>-<n>". nullopt for any other name.
std::optional<pid_t> WriterOf(std::string_view name) {
    std::string_view rest;
    if (name.starts_with(kTempPrefix)) {
        rest = name.substr(kTempPrefix.size());
    } else if (const auto at = name.rfind(".tmp-");
               name.starts_with('.') && at != 0 && at != std::string_view::npos) {
        rest = name.substr(at + 5);
    } else {
        return std::nullopt;
    }
    long pid = 0;
    unsigned counter = 0;
    const char* end = rest.data() + rest.size();
    const auto first = std::from_chars(rest.data(), end, pid);
    if (first.ec != std::errc() || pid <= 0 || first.ptr == end || *first.ptr != '-')
        return std::nullopt;
    const auto second = std::from_chars(first.ptr + 1, end, counter);
    if (second.ec != std::errc() || second.ptr != end)
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

// Gives the unnamed file `fd` the name `name` in `folder`; 0 or the errno (EEXIST when taken).
int LinkUnnamed(int fd, int folder, const std::string& name) {
    // Through /proc, which needs no privilege; AT_EMPTY_PATH (the privilege to link any file)
    // where /proc is missing.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != ENOENT)
        return errno;
    return ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// Opens a new file in `folder` for the content, unnamed where the file system allows it; the
// name it was made under, if any, goes to `temporary`.
UniqueFd OpenTemporary(int folder, mode_t mode, std::string& temporary, int& error) {
    UniqueFd fd(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (fd || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        error = fd ? 0 : errno;
        return fd;
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = TempName();
        fd.reset(::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          mode));
        if (fd) {
            temporary = std::move(name);
            error = 0;
            return fd;
        }
        if (errno != EEXIST)
            break;
    }
    error = errno;
    return fd;
}

}  // namespace

std::string ReplacementTarget(const std::string& nativePath) {
    std::string path = nativePath;
    for (int i = 0; i < kMaxLinks; ++i) {
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof link)
            return path;  // no link (or none that can be read): the path itself
        const std::string target(link, static_cast<std::size_t>(n));
        if (target.front() == '/') {
            path = target;
        } else {
            const auto slash = path.rfind('/');
            path = slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
        }
    }
    return path;
}

bool MayWrite(const std::string& nativePath, const struct stat& st) {
    return (st.st_mode & 0222) != 0 &&
           ::faccessat(AT_FDCWD, nativePath.c_str(), W_OK, AT_EACCESS) == 0;
}

void RemoveStaleTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::optional<pid_t> writer = WriterOf(entry->d_name);
        if (!writer || *writer == self || entry->d_type == DT_DIR)
            continue;
        if (::kill(*writer, 0) != 0 && errno == ESRCH)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

std::optional<ReplacementFile> ReplacementFile::Open(const std::string& nativePath, Placing placing,
                                                     int& error) {
    const bool replace = placing == Placing::kReplace;
    const std::string target = replace ? ReplacementTarget(nativePath) : nativePath;
    struct stat old {};
    bool exists = false;
    if (replace) {
        exists = ::stat(target.c_str(), &old) == 0;
        error = !exists                  ? 0
                : S_ISDIR(old.st_mode)   ? EISDIR
                : !S_ISREG(old.st_mode)  ? EACCES
                : !MayWrite(target, old) ? EACCES
                                         : 0;
    } else {
        error = ::lstat(target.c_str(), &old) == 0 ? EEXIST : 0;
    }
    if (error != 0)
        return std::nullopt;
    std::optional<Location> place = LocationOf(target);
    if (!place) {
        error = EINVAL;
        return std::nullopt;
    }
    RemoveStaleTemporaries(place->folder);

    UniqueFd folder(::open(place->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        error = errno;
        return std::nullopt;
    }
    std::string temporary;
    UniqueFd fd =
        OpenTemporary(folder.get(), exists ? old.st_mode & 07777 : 0666, temporary, error);
    if (!fd)
        return std::nullopt;
    ReplacementFile file(std::move(folder), std::move(fd), std::move(place->name),
                         std::move(temporary), placing);
    if (exists) {
        // The owner first: a change of owner clears the set-id bits that the mode then restores.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)::fchown(file.fd(), old.st_uid, old.st_gid);
        // The file's own bits, whatever the umask took from them.
        if (::fchmod(file.fd(), old.st_mode & 07777) != 0) {
            error = errno;
            return std::nullopt;
        }
    }
    return file;
}

ReplacementFile::ReplacementFile(UniqueFd folder, UniqueFd fd, std::string name,
                                 std::string temporary, Placing placing)
    : folder_(std::move(folder)),
      fd_(std::move(fd)),
      name_(std::move(name)),
      temporary_(std::move(temporary)),
      placing_(placing) {}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      fd_(std::move(other.fd_)),
      name_(std::move(other.name_)),
      temporary_(std::exchange(other.temporary_, {})),
      placing_(other.placing_) {}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
    if (this != &other) {
        Discard();
        folder_ = std::move(other.folder_);
        fd_ = std::move(other.fd_);
        name_ = std::move(other.name_);
        temporary_ = std::exchange(other.temporary_, {});
        placing_ = other.placing_;
    }
    return *this;
}

ReplacementFile::~ReplacementFile() {
    Discard();
}

void ReplacementFile::Discard() noexcept {
    fd_.reset();
    if (!temporary_.empty())
        ::unlinkat(folder_.get(), std::exchange(temporary_, {}).c_str(), 0);
    folder_.reset();
}

bool ReplacementFile::Write(const void* data, std::size_t size) const {
    return WriteFully(fd_.get(), data, size);
}

int ReplacementFile::Commit(NewFileStep* failedStep) {
    NewFileStep step = NewFileStep::kWrite;
    int error = ::fsync(fd_.get()) == 0 ? 0 : errno;
    if (error == 0) {
        step = NewFileStep::kCreate;
        error = Place(step);
    }
    if (error == 0 && ::fsync(folder_.get()) != 0) {
        step = NewFileStep::kWrite;
        error = errno;
    }
    if (error != 0 && failedStep)
        *failedStep = step;
    Discard();
    return error;
}

// Gives the flushed file the target's name (closing it on the way, as a close can report a
// write that failed late).
int ReplacementFile::Place(NewFileStep& step) {
    const int folder = folder_.get();
    const auto close = [this, &step] {
        if (::close(fd_.release()) == 0)
            return 0;
        step = NewFileStep::kWrite;
        return errno;
    };
    if (placing_ == Placing::kCreateNew) {
        int error = 0;
        if (temporary_.empty()) {
            error = LinkUnnamed(fd_.get(), folder, name_);
        } else if (::renameat2(folder, temporary_.c_str(), folder, name_.c_str(),
                               RENAME_NOREPLACE) == 0) {
            temporary_.clear();
        } else if (errno == EINVAL || errno == ENOSYS) {
            // A file system without the flag: a link never replaces either (the temporary's
            // name is removed with the replacement).
            error = ::linkat(folder, temporary_.c_str(), folder, name_.c_str(), 0) == 0 ? 0 : errno;
        } else {
            error = errno;
        }
        return error != 0 ? error : close();
    }
    for (int attempt = 0; attempt < kNameAttempts && temporary_.empty(); ++attempt) {
        std::string name = TempName();
        const int error = LinkUnnamed(fd_.get(), folder, name);
        if (error == 0)
            temporary_ = std::move(name);
        else if (error != EEXIST)
            return error;
    }
    if (temporary_.empty())
        return EEXIST;
    if (const int error = close())
        return error;
    if (::renameat(folder, temporary_.c_str(), folder, name_.c_str()) != 0)
        return errno;
    temporary_.clear();
    return 0;
}

}  // namespace ke::win32
