#include "platform/win32/native_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/com/owner.h"
#include "platform/win32/codepage.h"
#include "platform/win32/path_text.h"
#include "platform/win32/strings.h"

namespace ke::win32 {

namespace {

using DirPtr = Owner<DIR, ::closedir>;

// The components of a narrow path text; they view the text, which outlives the split.
struct SplitPath {
    bool absolute = false;
    bool trailingSeparator = false;
    std::vector<std::string_view> components;
};

SplitPath Split(std::string_view path) {
    if (const auto nul = path.find('\0'); nul != std::string_view::npos) {
        path = path.substr(0, nul);
    }
    SplitPath split;
    split.absolute = !path.empty() && IsPathSeparator(path.front());
    split.trailingSeparator = !path.empty() && IsPathSeparator(path.back());
    std::size_t pos = 0;
    while (pos < path.size()) {
        std::size_t end = pos;
        while (end < path.size() && !IsPathSeparator(path[end])) {
            ++end;
        }
        const std::string_view part = path.substr(pos, end - pos);
        if (part.empty() || part == ".") {
            // nothing
        } else if (part == "..") {
            if (!split.components.empty() && split.components.back() != "..") {
                split.components.pop_back();
            } else if (!split.absolute) {
                split.components.push_back(part);
            }
        } else {
            split.components.push_back(part);
        }
        pos = end + 1;
    }
    return split;
}

// Whether the text is what Split and Literal would give back with '/' for each separator: at
// least one name, no empty, "." or ".." component (no doubled separator) and no zero. That is
// every path the system itself joins, so the common case needs no split.
bool IsPlainPath(std::string_view path) {
    bool named = false;
    std::size_t start = 0;  // of the current component
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !IsPathSeparator(path[i])) {
            if (path[i] == '\0')
                return false;
            continue;
        }
        const std::string_view part = path.substr(start, i - start);
        // Empty is allowed only first (an absolute path) and last (a trailing separator).
        if ((part.empty() && i != 0 && i != path.size()) || part == "." || part == "..")
            return false;
        named = named || !part.empty();
        start = i + 1;
    }
    return named;
}

// A plain path (IsPlainPath) in its native form.
std::string PlainToNative(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool EntryExists(const std::string& path) {
    struct stat st {};
    // lstat does not follow a link, so a symbolic link whose target is missing still counts as an
    // existing name.
    return ::lstat(path.c_str(), &st) == 0;
}

// The first name in `folder` equal to `name` without regard to ASCII case, in name order.
std::optional<std::string> FindNoCase(const std::string& folder, std::string_view name) {
    // An empty folder is the start of a relative path, which means the current folder.
    DirPtr dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir) {
        return std::nullopt;
    }
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view candidate(entry->d_name);
        // readdir gives names in no fixed order, so the whole folder is read to find the least
        // match. The name is copied because the entry's buffer may be overwritten by the next
        // readdir.
        if (EqualsNoCase(candidate, name) && (!best || candidate < *best)) {
            best = std::string(candidate);
        }
    }
    return best;
}

void AppendName(std::string& folder, std::string_view name) {
    if (!folder.empty() && folder.back() != '/') {
        folder.push_back('/');
    }
    folder.append(name);
}

std::string Join(const std::string& folder, std::string_view name) {
    std::string out;
    out.reserve(folder.size() + 1 + name.size());
    out.append(folder);
    AppendName(out, name);
    return out;
}

// Every name as written, without the trailing separator; nullopt where a walk is needed.
std::optional<std::string> Literal(const SplitPath& split) {
    if (split.components.empty() || std::any_of(split.components.begin(), split.components.end(),
                                                [](std::string_view part) { return part == ".."; }))
        return std::nullopt;
    std::string literal = split.absolute ? "/" : "";
    for (std::string_view part : split.components)
        AppendName(literal, part);
    return literal;
}

std::string WithTrailingSeparator(const SplitPath& split, std::string path) {
    if (split.trailingSeparator && path.back() != '/')
        path.push_back('/');
    return path;
}

// Whether the native path names an entry; a trailing '/' is not part of the look-up (the entry
// is what the path as written names, file or folder).
bool ExistsAsWritten(std::string& native) {
    if (native.back() != '/')
        return EntryExists(native);
    native.pop_back();
    const bool exists = EntryExists(native);
    native.push_back('/');
    return exists;
}

std::string Resolve(std::string_view windowsPath, bool keepLastAsWritten) {
    // Every name as written first: when that path exists, so does each of its prefixes, and the
    // walk below would keep every name. One look-up then stands for one per component. A plain
    // path is its own literal form: it needs no split for that.
    const bool plain = IsPlainPath(windowsPath);
    if (plain) {
        if (std::string native = PlainToNative(std::string(windowsPath)); ExistsAsWritten(native))
            return native;
    }
    const SplitPath split = Split(windowsPath);
    if (!plain) {
        if (std::optional<std::string> literal = Literal(split); literal && EntryExists(*literal))
            return WithTrailingSeparator(split, std::move(*literal));
    }
    std::string resolved = split.absolute ? "/" : "";
    bool resolving = true;
    for (std::size_t i = 0; i < split.components.size(); ++i) {
        const std::string_view part = split.components[i];
        std::string candidate = Join(resolved, part);
        const bool last = i + 1 == split.components.size();
        if (resolving && part != ".." && !(last && keepLastAsWritten) && !EntryExists(candidate)) {
            if (auto match = FindNoCase(resolved, part)) {
                candidate = Join(resolved, *match);
            } else {
                resolving = false;
            }
        }
        resolved = std::move(candidate);
    }
    if (resolved.empty()) {
        // Every component cancelled out ("a\.."): the current folder.
        return windowsPath.empty() || windowsPath.front() == '\0' ? std::string() : ".";
    }
    if (split.trailingSeparator && resolved.back() != '/') {
        resolved.push_back('/');
    }
    return resolved;
}

}  // namespace

std::string ToNativePath(std::string_view windowsPath) {
    return Resolve(windowsPath, false);
}

std::string ToNativePath(std::wstring_view windowsPath) {
    return Resolve(NameToDisk(windowsPath.substr(0, windowsPath.find(L'\0'))), false);
}

std::optional<std::string> ToNativePathAsWritten(std::wstring_view windowsPath) {
    std::string narrow = NameToDisk(windowsPath.substr(0, windowsPath.find(L'\0')));
    // The path the system joins: its native form is its own text, made in place.
    if (IsPlainPath(narrow))
        return PlainToNative(std::move(narrow));
    const SplitPath split = Split(narrow);
    std::optional<std::string> literal = Literal(split);
    if (!literal)
        return std::nullopt;
    return WithTrailingSeparator(split, std::move(*literal));
}

std::string ToNativePathForCreate(std::string_view windowsPath) {
    return Resolve(windowsPath, true);
}

std::string ToNativePathForCreate(std::wstring_view windowsPath) {
    return Resolve(NameToDisk(windowsPath.substr(0, windowsPath.find(L'\0'))), true);
}

std::wstring FromNativePath(std::string_view nativePath) {
    return ToWindowsSeparators(NameFromDisk(nativePath));
}

// "a" sorts before "B" although its code is higher. "A" and "a" fold alike, so the ordinal step
// puts "A" first and only identical names compare as equivalent.
bool NameOrderLess(std::string_view a, std::string_view b) {
    const int folded = CompareNoCase(a, b);
    return folded != 0 ? folded < 0 : a < b;
}

}  // namespace ke::win32
