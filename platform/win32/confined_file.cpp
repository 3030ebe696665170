/*
 * Opens a relative Windows-shape name beneath a root folder and hands back a descriptor together
 * with a stamp of the file's state. ConfinedComponents first settles the name as text, then Open
 * tries OpenBeneath and goes on to Walk only when that gives no answer. Every successful open, the
 * trusted one included, ends in Checked, which refuses what is not a regular file and takes the
 * stamp. ConfinedFile then relies on that stamp: AppendTo reads exactly its size and Unchanged
 * compares against it. The flag g_openat2Missing is shared by all threads.
 */
#include "platform/win32/confined_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <limits>
#include <new>
#include <utility>

#include "platform/com/owner.h"
#include "platform/win32/codepage.h"
#include "platform/win32/native_path.h"
#include "platform/win32/path_text.h"
#include "platform/win32/regular_file.h"
#include "platform/win32/strings.h"

namespace ke::win32 {

namespace {

using DirPtr = Owner<DIR, ::closedir>;

// The links one open may pass, as the kernel's own limit.
constexpr int kMaxLinks = 40;

using Fd = UniqueFd;

ConfinedOpenResult Failed(ConfinedOpenError error) {
    ConfinedOpenResult result;
    result.error = error;
    return result;
}

// EXDEV is openat2's answer to a path that leaves the root; ELOOP comes from too many links or
// from a link met under O_NOFOLLOW. ENOTDIR means that a file stands where a folder was needed, so
// the name does not exist.
ConfinedOpenError FromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return ConfinedOpenError::kMissing;
        case EXDEV:
        case ELOOP:
            return ConfinedOpenError::kOutside;
        case EISDIR:
            return ConfinedOpenError::kNotRegular;
        default:
            return ConfinedOpenError::kUnreadable;
    }
}

// The descriptor as the result: a regular file, or refused.
ConfinedOpenResult Checked(Fd fd) {
    if (!RegularFileSize(fd.get()))
        return Failed(ConfinedOpenError::kNotRegular);
    // Type and stamp are both read from the descriptor, so a rename at the path cannot make them
    // describe another file.
    const auto stamp = StampOf(fd.get());
    if (!stamp)
        return Failed(ConfinedOpenError::kUnreadable);
    ConfinedOpenResult result;
    // The descriptor changes owner here: ConfinedFile closes it in its destructor.
    result.file.emplace(fd.release(), *stamp);
    return result;
}

// The first name in the folder equal to `name` without regard to ASCII case, in name order.
std::optional<std::string> FindNoCase(int folder, const std::string& name) {
    // Opens the folder anew because the walk holds O_PATH descriptors, which cannot be listed, and
    // because closedir closes the descriptor it was given.
    DirPtr dir(::fdopendir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (!dir)
        return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view candidate(entry->d_name);
        // readdir has no fixed order, so the smallest name in byte order wins: for "readme",
        // "README" is taken before "Readme".
        if (candidate != "." && candidate != ".." && EqualsNoCase(candidate, name) &&
            (!best || candidate < *best)) {
            best = std::string(candidate);
        }
    }
    return best;
}

// Puts the parts ahead of what is already waiting, in their own order and without empty ones:
// "../x//y" before "z" gives "..", "x", "y", "z".
void SplitOnSlash(std::string_view text, std::deque<std::string>& front) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find('/', pos), text.size());
        if (end > pos)
            parts.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    front.insert(front.begin(), parts.begin(), parts.end());
}

std::optional<std::string> ReadLinkAt(int folder, const std::string& name) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(folder, name.c_str(), target.data(), target.size());
        if (n < 0)
            return std::nullopt;
        // readlinkat cuts a long target without saying so. Only a result shorter than the buffer
        // is known to be whole; one of exactly 256 bytes is read again with 512.
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// The walk from the root: each folder opened with O_NOFOLLOW, each link read and its target
// walked in its place, ".." of a target going back up the folders walked (never above the root).
ConfinedOpenResult Walk(int root, std::vector<std::string> components) {
    // The stack of folders walked: the root at the bottom, the current folder on top. The root is
    // duplicated so that the stack has its own descriptor and the caller keeps the one it passed.
    std::vector<Fd> folders;
    folders.emplace_back(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (folders.back().get() < 0)
        return Failed(ConfinedOpenError::kUnreadable);
    std::deque<std::string> pending(components.begin(), components.end());
    int links = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.front());
        pending.pop_front();
        if (part.empty() || part == ".")
            continue;
        // Only link targets bring ".." here, as ConfinedComponents has already applied those of
        // the name. Going back to a descriptor already held, rather than opening "..", keeps the
        // walk on its own path even if a folder is moved meanwhile.
        if (part == "..") {
            if (folders.size() == 1)
                return Failed(ConfinedOpenError::kOutside);
            folders.pop_back();
            continue;
        }
        const int at = folders.back().get();
        struct stat st {};
        if (::fstatat(at, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return Failed(FromErrno(errno));
            // Only a name that does not exist as written is searched for in other cases. The
            // second look-up fills st for the match, and from then on part has the spelling on
            // disk.
            auto match = FindNoCase(at, part);
            if (!match || ::fstatat(at, match->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return Failed(ConfinedOpenError::kMissing);
            part = std::move(*match);
        }
        if (S_ISLNK(st.st_mode)) {
            auto target = ReadLinkAt(at, part);
            if (!target)
                return Failed(FromErrno(errno));
            // The count runs over the whole walk, so links that point at each other end at the
            // 41st instead of refilling pending for ever.
            if (++links > kMaxLinks || target->empty() || target->front() == '/')
                return Failed(ConfinedOpenError::kOutside);
            // The current folder stays on top of the stack, since a relative target starts from
            // the folder that holds the link.
            SplitOnSlash(*target, pending);
            continue;
        }
        if (!pending.empty()) {
            if (!S_ISDIR(st.st_mode))
                return Failed(ConfinedOpenError::kMissing);
            // O_DIRECTORY matters beside O_NOFOLLOW: with O_PATH, O_NOFOLLOW alone would open a
            // link itself instead of failing.
            Fd next(::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (next.get() < 0)
                return Failed(FromErrno(errno));
            folders.push_back(std::move(next));
            continue;
        }
        // Refuses a device or FIFO before it is opened; Checked repeats the test on the
        // descriptor, as the entry may be replaced in between.
        if (!S_ISREG(st.st_mode))
            return Failed(ConfinedOpenError::kNotRegular);
        // O_NOFOLLOW: a link put in its place since the look-up is refused, not followed.
        Fd file(::openat(at, part.c_str(), kReadOpenFlags | O_NOFOLLOW));
        if (file.get() < 0)
            return Failed(FromErrno(errno));
        return Checked(std::move(file));
    }
    // Reached when the last name is a link to a folder by way of dots, such as "." or "sub/..".
    return Failed(ConfinedOpenError::kNotRegular);  // the root itself is no file
}

// Only ever goes from false to true and guards no other data, so relaxed order is enough: a thread
// that sees it late just makes one more call that fails.
std::atomic<bool> g_openat2Missing{false};

// openat2 beneath the root for the name exactly as written; nullopt when the kernel lacks it or
// the name does not exist as written (the walk then looks for it in other letter cases).
std::optional<ConfinedOpenResult> OpenBeneath(int root, const std::vector<std::string>& parts) {
    if (g_openat2Missing.load(std::memory_order_relaxed))
        return std::nullopt;
    std::string relative;
    for (const auto& part : parts) {
        if (!relative.empty())
            relative += '/';
        relative += part;
    }
    // Must start zeroed: the kernel refuses a non-zero mode when no file is to be created.
    open_how how{};
    how.flags = static_cast<std::uint64_t>(kReadOpenFlags);
    // The parts hold no "..", so only links could lead out; RESOLVE_BENEATH refuses those, and
    // RESOLVE_NO_MAGICLINKS the /proc kind that jump straight to an object.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        const long fd = ::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
        if (fd >= 0)
            return Checked(Fd(static_cast<int>(fd)));
        // EAGAIN means that a rename or mount elsewhere kept the kernel from proving that a ".."
        // stayed beneath the root; trying again may succeed.
        if (errno == EINTR || errno == EAGAIN)
            continue;
        if (errno == ENOSYS) {
            g_openat2Missing.store(true, std::memory_order_relaxed);
            return std::nullopt;
        }
        if (errno == ENOENT)
            return std::nullopt;
        // Any other error is final, so a name refused as outside is not tried again by the walk.
        return Failed(FromErrno(errno));
    }
}

Fd OpenRoot(std::wstring_view root) {
    const std::string native = ToNativePath(root);
    // Without O_NOFOLLOW, links in the root path are followed: confinement starts at the folder
    // they lead to. An empty path means the current directory.
    return Fd(::open(native.empty() ? "." : native.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

ConfinedOpenResult Open(std::wstring_view root, std::wstring_view name, bool useOpenat2) {
    auto parts = ConfinedComponents(name);
    if (!parts)
        return Failed(ConfinedOpenError::kOutside);
    const Fd folder = OpenRoot(root);
    if (folder.get() < 0)
        return Failed(errno == ENOENT || errno == ENOTDIR ? ConfinedOpenError::kMissing
                                                          : ConfinedOpenError::kUnreadable);
    if (useOpenat2) {
        // A failure in opened is an answer too and is returned; only nullopt leads on to the walk.
        if (auto opened = OpenBeneath(folder.get(), *parts))
            return std::move(*opened);
    }
    return Walk(folder.get(), std::move(*parts));
}

}  // namespace

std::optional<FileStamp> StampOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return StampOf(st);
}

FileStamp StampOf(const struct stat& st) noexcept {
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
    stamp.modifiedSeconds = st.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = st.st_mtim.tv_nsec;
    // The change time also moves when a program sets the modification time back, so such an edit
    // still alters the stamp.
    stamp.changedSeconds = st.st_ctim.tv_sec;
    stamp.changedNanoseconds = st.st_ctim.tv_nsec;
    return stamp;
}

// Leaves -1 behind, so the destructor of other closes nothing.
ConfinedFile::ConfinedFile(ConfinedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), stamp_(other.stamp_) {}

// Swaps instead of closing: the descriptor held before stays open until other is destroyed, and
// assigning an object to itself changes nothing.
ConfinedFile& ConfinedFile::operator=(ConfinedFile&& other) noexcept {
    std::swap(fd_, other.fd_);
    std::swap(stamp_, other.stamp_);
    return *this;
}

ConfinedFile::~ConfinedFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool ConfinedFile::AppendTo(std::vector<std::uint8_t>& bytes, std::uint64_t limit) const {
    const std::uint64_t size = stamp_.size;
    if (size > limit)
        return false;
    // Written as a subtraction because old size plus new size could overflow.
    if (size > bytes.max_size() - bytes.size())
        throw std::bad_alloc();
    const std::size_t old = bytes.size();
    bytes.resize(old + static_cast<std::size_t>(size));
    std::uint64_t done = 0;
    while (done < size) {
        // Linux moves a little under 2 GiB at most in one read, so large files go in steps of up
        // to 1 GiB: 2.5 GiB takes at least three. pread leaves the file position alone, so the
        // call can be repeated.
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(size - done, std::uint64_t{1} << 30));
        const ssize_t n = ::pread(fd_, bytes.data() + old + done, chunk, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            bytes.resize(old);
            return false;  // an error, or the file ended before its size: never a part
        }
        done += static_cast<std::uint64_t>(n);
    }
    // A file that grew since it was opened is not the file that was sized.
    std::uint8_t extra = 0;
    ssize_t more = 0;
    do {
        more = ::pread(fd_, &extra, 1, static_cast<off_t>(size));
    } while (more < 0 && errno == EINTR);
    // Zero is the end of the file, as wanted; one byte means it grew, and an error counts against
    // it as well. For an empty file this is the only read.
    if (more != 0) {
        bytes.resize(old);
        return false;
    }
    return true;
}

// Asks the open descriptor, not the path. Also false when fstat fails, as it does after release()
// has left fd_ at -1.
bool ConfinedFile::Unchanged() const noexcept {
    const auto now = StampOf(fd_);
    return now && *now == stamp_;
}

std::optional<std::vector<std::string>> ConfinedComponents(std::wstring_view name) {
    // The native calls stop at the first zero, so the name is judged only up to there.
    name = name.substr(0, name.find(L'\0'));
    if (name.empty() || IsPathSeparator(name.front()))
        return std::nullopt;
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= name.size()) {
        std::size_t end = pos;
        while (end < name.size() && !IsPathSeparator(name[end]))
            ++end;
        const std::wstring_view part = name.substr(pos, end - pos);
        // Applied to the text alone: "a\..\b" gives "b" even if there is no folder "a", while
        // "a\..\..\b" is refused.
        if (part == L"..") {
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != L".") {
            // A drive letter ("C:x") names another volume's folder, never one below the root.
            if (parts.empty() && part.size() >= 2 && part[1] == L':')
                return std::nullopt;
            parts.push_back(WideToUtf8(part));
        }
        pos = end + 1;
    }
    // A name that cancels itself out, such as "a\..", would mean the root folder and is refused.
    if (parts.empty())
        return std::nullopt;
    return parts;
}

ConfinedOpenResult OpenConfined(std::wstring_view root, std::wstring_view name) {
    return Open(root, name, true);
}

ConfinedOpenResult OpenTrustedFile(std::wstring_view path) {
    const std::string native = ToNativePath(path);
    // An empty path is missing here, unlike in OpenRoot, where it stands for the current
    // directory.
    if (native.empty())
        return Failed(ConfinedOpenError::kMissing);
    Fd fd(::open(native.c_str(), kReadOpenFlags));
    if (fd.get() < 0)
        return Failed(FromErrno(errno));
    return Checked(std::move(fd));
}

namespace detail {
ConfinedOpenResult OpenConfinedByWalk(std::wstring_view root, std::wstring_view name) {
    return Open(root, name, false);
}
}  // namespace detail

}  // namespace ke::win32
