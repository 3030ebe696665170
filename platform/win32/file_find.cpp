#include "platform/win32/file_find.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <memory_resource>

#include "platform/com/hresult.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file_time.h"
#include "platform/win32/last_error.h"
#include "platform/win32/native_path.h"
#include "platform/win32/regular_file.h"
#include "platform/win32/strings.h"

namespace ke::win32 {

namespace {

bool IsWildcard(wchar_t c) {
    return c == L'*' || c == L'?';
}

// An empty rest counts as all wildcards. `from` must not exceed the mask's length.
bool RestIsWildcards(std::wstring_view mask, std::size_t from) {
    return std::all_of(mask.begin() + static_cast<std::ptrdiff_t>(from), mask.end(), IsWildcard);
}

// Dynamic programming over (mask position, name position): reachable[j] tells whether the
// mask prefix consumed so far can match the name prefix of length j.
bool MatchDos(std::wstring_view name, std::wstring_view mask) {
    // Only two rows are kept, the current and the next, so the cost is at most mask length times
    // name length, with none of the blow-up backtracking has on masks with many stars.
    const std::size_t n = name.size();
    std::vector<char> reachable(n + 1, 0), next(n + 1, 0);
    reachable[0] = 1;
    for (std::size_t mi = 0; mi < mask.size(); ++mi) {
        const wchar_t m = mask[mi];
        std::fill(next.begin(), next.end(), 0);
        for (std::size_t j = 0; j <= n; ++j) {
            if (!reachable[j]) {
                continue;
            }
            // From the first reachable position a star reaches every later one, so the remaining
            // positions add nothing and the loop stops.
            if (m == L'*') {
                for (std::size_t k = j; k <= n; ++k) {
                    next[k] = 1;
                }
                break;
            }
            // Both moves may apply at once. With "a?.txt" and "a.txt" the question mark stays
            // before the dot and matches nothing, which lets the mask's own dot match next.
            if (m == L'?') {
                if (j < n)
                    next[j + 1] = 1;
                if (j == n || name[j] == L'.')
                    next[j] = 1;
            } else if (m == L'.') {
                if (j < n && name[j] == L'.')
                    next[j + 1] = 1;
                // For "a.*" and "a" the dot is passed at the end of the name without using a
                // character, and the star then matches the empty rest.
                if (j == n && RestIsWildcards(mask, mi + 1))
                    next[j] = 1;
            } else if (j < n && AsciiToLower(name[j]) == AsciiToLower(m)) {
                next[j + 1] = 1;
            }
        }
        // The old row becomes scratch space and is cleared at the top of the next round.
        reachable.swap(next);
    }
    return reachable[n] != 0;
}

// Read-only means the owner's write bit is off, whoever the caller is: mode 0444 gives READONLY
// and 0644 gives NORMAL. A folder reports only DIRECTORY, even when it is not writable.
DWORD AttributesOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return FILE_ATTRIBUTE_DIRECTORY;
    }
    return (mode & S_IWUSR) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

FILETIME FromStatx(const statx_timestamp& t) {
    return FileTimeFromUnix(timespec{static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)});
}

// Fills an entry from the file a path names, relative to the folder `at` (following links; a
// dangling link is described by the link itself). errno is left set on failure.
bool DescribeAt(int at, const char* path, std::wstring name, FindEntry& entry) {
    struct statx stx {};
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    if (::statx(at, path, AT_SYMLINK_NOFOLLOW, mask, &stx) != 0) {
        return false;
    }
    entry.link = S_ISLNK(stx.stx_mode);
    if (entry.link) {
        struct statx target {};
        if (::statx(at, path, 0, mask, &target) == 0) {
            stx = target;
        }
    }
    entry.regular = S_ISREG(stx.stx_mode);
    entry.device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    entry.inode = stx.stx_ino;
    entry.name = std::move(name);
    entry.attributes = AttributesOf(stx.stx_mode);
    entry.size = S_ISDIR(stx.stx_mode) ? 0 : stx.stx_size;
    entry.lastWriteTime = FromStatx(stx.stx_mtime);
    entry.lastAccessTime = FromStatx(stx.stx_atime);
    entry.creationTime =
        (stx.stx_mask & STATX_BTIME) != 0 ? FromStatx(stx.stx_btime) : entry.lastWriteTime;
    return true;
}

bool Describe(const std::string& nativePath, std::wstring name, FindEntry& entry) {
    return DescribeAt(AT_FDCWD, nativePath.c_str(), std::move(name), entry);
}

// Calls `each` with the name of every entry of the folder open as `fd`, "." and ".." among
// them, until the end or a failed read (which ends the listing there, as readdir does). The
// entries are read in blocks into a buffer on the stack: no allocation and no status call per
// listing.
template <class Each>
void ForEachName(int fd, Each&& each) {
    alignas(8) char block[16384];
    for (;;) {
        const ssize_t got = ::getdents64(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        for (ssize_t at = 0; at < got;) {
            const auto* d = reinterpret_cast<const dirent64*>(block + at);
            each(d->d_name);
            at += d->d_reclen;
        }
    }
}

// Lists a native folder. withDots keeps "." and "..".
std::optional<std::vector<FindEntry>> ListNative(const std::string& folder, std::wstring_view mask,
                                                 bool withDots) {
    const UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(),
                              O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        const int error = errno;
        SetLastError(error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                         : Win32ErrorFromErrno(error));
        return std::nullopt;
    }
    // The names that match, sorted before they are described. Their disk bytes lie one after the
    // other in one buffer, each with its zero and then its lower-case form, so that the sort
    // compares whole keys: no allocation per name but the text an entry hands out. Both lists
    // start on the stack, which holds a small folder's.
    struct Listed {
        std::size_t at;      // of the disk name in `bytes`
        std::size_t length;  // without the zero
        std::wstring name;
    };
    std::array<std::byte, 4096> arena;
    std::pmr::monotonic_buffer_resource memory(arena.data(), arena.size());
    std::pmr::string bytes(&memory);
    std::pmr::vector<Listed> listed(&memory);
    ForEachName(dir.get(), [&](const char* entryName) {
        const std::string_view name(entryName);
        if (!withDots && (name == "." || name == "..")) {
            return;
        }
        // A backslash separates in every Windows-shape name, so a name that holds one could only
        // ever be read as a path leading elsewhere: it is never listed.
        if (name.find('\\') != std::string_view::npos) {
            return;
        }
        std::wstring wide = NameFromDisk(name);
        if (!MatchesMask(wide, mask)) {
            return;
        }
        listed.push_back({bytes.size(), name.size(), std::move(wide)});
        bytes.append(name.data(), name.size() + 1).append(name);
        std::transform(bytes.end() - static_cast<std::ptrdiff_t>(name.size()), bytes.end(),
                       bytes.end() - static_cast<std::ptrdiff_t>(name.size()),
                       [](char c) { return AsciiToLower(c); });
    });
    const auto diskName = [&](const Listed& item) {
        return std::string_view(bytes).substr(item.at, item.length);
    };
    const auto lowerCase = [&](const Listed& item) {
        return std::string_view(bytes).substr(item.at + item.length + 1, item.length);
    };
    // Name order (NameOrderLess): the lower-case forms, then the names themselves.
    std::sort(listed.begin(), listed.end(), [&](const Listed& a, const Listed& b) {
        const int order = lowerCase(a).compare(lowerCase(b));
        return order != 0 ? order < 0 : diskName(a) < diskName(b);
    });
    std::vector<FindEntry> entries;
    entries.reserve(listed.size());
    for (Listed& item : listed) {
        FindEntry entry;
        // Relative to the open folder: no walk of the folder's path for every entry.
        if (DescribeAt(dir.get(), bytes.c_str() + item.at, std::move(item.name), entry))
            entries.push_back(std::move(entry));
    }
    return entries;
}

// The state behind a search handle: `next` is the index of the entry FindNext will return. No lock
// guards it, so threads sharing a handle must take turns.
struct FindObject final : KernelObject {
    std::vector<FindEntry> entries;
    std::size_t next = 0;
};

// Cuts the name to MAX_PATH - 1 units so that there is always room for the terminator.
template <typename Char>
void CopyName(const std::basic_string<Char>& name, Char (&out)[MAX_PATH]) {
    const std::size_t n = std::min<std::size_t>(name.size(), MAX_PATH - 1);
    std::copy_n(name.data(), n, out);
    out[n] = Char{};
}

template <typename Char>
void Fill(const FindEntry& entry, FindData<Char>& data) {
    std::memset(&data, 0, sizeof(data));
    data.dwFileAttributes = entry.attributes;
    data.ftCreationTime = entry.creationTime;
    data.ftLastAccessTime = entry.lastAccessTime;
    data.ftLastWriteTime = entry.lastWriteTime;
    data.nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(entry.size & 0xFFFFFFFFu);
    if constexpr (std::is_same_v<Char, WCHAR>) {
        CopyName(entry.name, data.cFileName);
    } else {
        CopyName(NameToDisk(entry.name), data.cFileName);
    }
}

template <typename Data>
HANDLE FindFirst(std::wstring_view pattern, Data* data) {
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const auto sep = pattern.find_last_of(L"\\/");
    const std::wstring_view folder =
        sep == std::wstring_view::npos ? std::wstring_view() : pattern.substr(0, sep + 1);
    const std::wstring_view mask =
        sep == std::wstring_view::npos ? pattern : pattern.substr(sep + 1);
    if (mask.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_unique<FindObject>();
    const std::string nativeFolder = folder.empty() ? std::string() : ToNativePath(folder);
    if (std::none_of(mask.begin(), mask.end(), IsWildcard)) {
        // A plain name: look it up directly instead of listing a possibly large folder.
        FindEntry entry;
        const std::string native = ToNativePath(std::wstring(folder) + std::wstring(mask));
        if (!Describe(native, NameFromDisk(native.substr(native.rfind('/') + 1)), entry)) {
            SetLastErrorFromErrno(errno, native);
            return INVALID_HANDLE_VALUE;
        }
        find->entries.push_back(std::move(entry));
    } else {
        auto entries = ListNative(nativeFolder, mask, true);
        if (!entries) {
            return INVALID_HANDLE_VALUE;
        }
        find->entries = std::move(*entries);
    }
    if (find->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    Fill(find->entries[0], *data);
    find->next = 1;
    SetLastError(ERROR_SUCCESS);
    return find.release();
}

template <typename Data>
BOOL FindNext(HANDLE handle, Data* data) {
    // INVALID_HANDLE_VALUE points at no object, so it is swapped for null before dynamic_cast,
    // which then also turns away handles of other kinds.
    auto* find = dynamic_cast<FindObject*>(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
    if (find == nullptr || data == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The index stays put at the end, so further calls keep failing the same way.
    if (find->next >= find->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    Fill(find->entries[find->next++], *data);
    return TRUE;
}

}  // namespace

bool MatchesMask(std::wstring_view name, std::wstring_view mask) {
    // A shortcut only: MatchDos accepts every name for these two masks as well.
    if (mask == L"*" || mask == L"*.*") {
        return true;
    }
    if (!mask.empty() && mask.back() == L'.') {
        // "*." becomes "*" plus the condition that the name has no dot, so "README" matches and
        // "a.txt" does not.
        while (!mask.empty() && mask.back() == L'.') {
            mask.remove_suffix(1);
        }
        return name.find(L'.') == std::wstring_view::npos && MatchDos(name, mask);
    }
    return MatchDos(name, mask);
}

std::optional<std::vector<FindEntry>> ListFolder(std::wstring_view folder, std::wstring_view mask) {
    // The folder as written first: when it exists it is the one the resolution would give.
    const auto written = ToNativePathAsWritten(folder);
    if (written) {
        if (auto entries = ListNative(*written, mask, false))
            return entries;
    }
    return ListNative(written ? ToNativePath(*written) : ToNativePath(folder), mask, false);
}

std::optional<FindEntry> StatPath(std::wstring_view path) {
    const std::string native = ToNativePath(path);
    FindEntry entry;
    if (native.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    std::string_view trimmed(native);
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.remove_suffix(1);
    }
    const auto slash = trimmed.rfind('/');
    if (!Describe(
            native,
            NameFromDisk(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1)),
            entry)) {
        SetLastErrorFromErrno(errno, native);
        return std::nullopt;
    }
    return entry;
}

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
    return FindFirst(pattern == nullptr ? std::wstring_view() : std::wstring_view(pattern), data);
}

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data) {
    const std::wstring wide = NameFromDisk(pattern == nullptr ? "" : pattern);
    return FindFirst(std::wstring_view(wide), data);
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) {
    return FindNext(find, data);
}
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data) {
    return FindNext(find, data);
}

BOOL FindClose(HANDLE find) {
    auto* object = dynamic_cast<FindObject*>(find == INVALID_HANDLE_VALUE ? nullptr : find);
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The handle dangles from here on and must not be passed to any of these functions again.
    delete object;
    return TRUE;
}

}  // namespace ke::win32
