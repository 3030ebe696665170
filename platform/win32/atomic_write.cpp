#include "platform/win32/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/win32/regular_file.h"

namespace ke::win32 {
namespace {

constexpr std::string_view kTempPrefix = ".ke-tmp-";
std::atomic<unsigned> g_tempCounter{0};

std::error_code Failure(int error) {
    return std::error_code(error, std::generic_category());
}

// The folder and the last component of a native path.
struct Place {
    std::string folder;
    std::string name;
};

std::optional<Place> PlaceOf(const std::string& path) {
    const auto slash = path.rfind('/');
    Place place{slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash),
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

// A temporary file in a folder: unnamed where the file system allows it, else named. Removed
// when it is not committed.
class Temporary {
public:
    explicit Temporary(const std::string& folder) : folder_(folder) {}
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() {
        if (!name_.empty())
            ::unlink(Path(name_).c_str());
    }

    // Opens the file; the errno of the failure, or 0.
    int Open() {
        fd_.reset(::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (fd_)
            return 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = TempName();
            fd_.reset(::open(Path(name).c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
            if (fd_) {
                name_ = std::move(name);
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }
    int fd() const { return fd_.get(); }

    // Gives the flushed file a name in the folder (it has one when it was made named); the errno
    // of the failure, or 0.
    int Name() {
        for (int attempt = 0; attempt < 100 && name_.empty(); ++attempt) {
            std::string name = TempName();
            if (LinkAs(Path(name)) == 0)
                name_ = std::move(name);
            else if (errno != EEXIST)
                return errno;
        }
        return name_.empty() ? EEXIST : 0;
    }
    // Links the unnamed file, or renames the named one, to target without replacing it.
    int LinkNew(const std::string& target) {
        if (name_.empty())
            return LinkAs(target) == 0 ? 0 : errno;
        if (::renameat2(AT_FDCWD, Path(name_).c_str(), AT_FDCWD, target.c_str(),
                        RENAME_NOREPLACE) == 0) {
            name_.clear();
            return 0;
        }
        // A file system without the flag: a hard link fails as well on a taken name.
        if (errno != EINVAL || ::link(Path(name_).c_str(), target.c_str()) != 0)
            return errno;
        return 0;  // the temporary's name goes with the object
    }
    int RenameOver(const std::string& target) {
        if (::rename(Path(name_).c_str(), target.c_str()) != 0)
            return errno;
        name_.clear();
        return 0;
    }
    int Close() { return ::close(fd_.release()) == 0 ? 0 : errno; }

private:
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    // Through /proc, which needs no privilege; AT_EMPTY_PATH where /proc is missing.
    int LinkAs(const std::string& path) const {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno == EEXIST)
            return -1;
        return ::linkat(fd_.get(), "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
    }

    std::string folder_;
    UniqueFd fd_;
    std::string name_;  // empty while the file has no name (or after it was committed)
};

// Whether the caller may write the file: a write permission for the caller, and one at all (the
// superuser passes every permission test, but a file without any write bit is read-only).
bool MayWrite(const std::string& path, const struct stat& st) {
    return (st.st_mode & 0222) != 0 && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

void FlushFolder(const std::string& folder) {
    const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::fsync(dir.get());
}

// Writes content to the temporary and flushes it; the errno of the failure, or 0.
int Fill(const Temporary& temp, std::span<const std::uint8_t> content) {
    if (!WriteFully(temp.fd(), content.data(), content.size()) || ::fsync(temp.fd()) != 0)
        return errno;
    return 0;
}

}  // namespace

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

std::error_code WriteNativeFileAtomic(const std::string& nativePath,
                                      std::span<const std::uint8_t> content) {
    std::string target = nativePath;
    std::error_code ec;
    if (std::filesystem::is_symlink(target, ec)) {
        const std::filesystem::path linked = std::filesystem::canonical(target, ec);
        if (!ec)
            target = linked.string();
    }
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return Failure(EISDIR);
    if (exists && (!S_ISREG(old.st_mode) || !MayWrite(target, old)))
        return Failure(EACCES);
    const std::optional<Place> place = PlaceOf(target);
    if (!place)
        return Failure(EINVAL);
    RemoveStaleTemporaries(place->folder);

    Temporary temp(place->folder);
    if (const int error = temp.Open())
        return Failure(error);
    if (exists) {
        // The owner first: a change of owner clears the set-id bits that the mode then restores.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)::fchown(temp.fd(), old.st_uid, old.st_gid);
        if (::fchmod(temp.fd(), old.st_mode & 07777) != 0)
            return Failure(errno);
    }
    if (const int error = Fill(temp, content))
        return Failure(error);
    if (const int error = temp.Name())
        return Failure(error);
    if (const int error = temp.Close())
        return Failure(error);
    if (const int error = temp.RenameOver(target))
        return Failure(error);
    FlushFolder(place->folder);
    return {};
}

std::error_code WriteNewNativeFile(const std::string& nativePath,
                                   std::span<const std::uint8_t> content, NewFileStep* failedStep) {
    const auto fail = [&](NewFileStep step, int error) {
        if (failedStep)
            *failedStep = step;
        return Failure(error);
    };
    const std::optional<Place> place = PlaceOf(nativePath);
    if (!place)
        return fail(NewFileStep::kCreate, EINVAL);
    struct stat existing {};
    if (::lstat(nativePath.c_str(), &existing) == 0)
        return fail(NewFileStep::kCreate, EEXIST);
    RemoveStaleTemporaries(place->folder);

    Temporary temp(place->folder);
    if (const int error = temp.Open())
        return fail(NewFileStep::kCreate, error);
    if (const int error = Fill(temp, content))
        return fail(NewFileStep::kWrite, error);
    if (const int error = temp.LinkNew(nativePath))
        return fail(NewFileStep::kCreate, error);
    if (const int error = temp.Close())
        return fail(NewFileStep::kWrite, error);
    FlushFolder(place->folder);
    return {};
}

}  // namespace ke::win32
