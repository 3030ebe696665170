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

struct SplitPath {
    bool absolute = false;
    bool trailingSeparator = false;
    std::vector<std::string> components;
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
                split.components.emplace_back(part);
            }
        } else {
            split.components.emplace_back(part);
        }
        pos = end + 1;
    }
    return split;
}

bool EntryExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The first name in `folder` equal to `name` without regard to ASCII case, in name order.
std::optional<std::string> FindNoCase(const std::string& folder, std::string_view name) {
    DirPtr dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir) {
        return std::nullopt;
    }
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view candidate(entry->d_name);
        if (EqualsNoCase(candidate, name) && (!best || candidate < *best)) {
            best = std::string(candidate);
        }
    }
    return best;
}

std::string Join(const std::string& folder, std::string_view name) {
    std::string out = folder;
    if (!out.empty() && out.back() != '/') {
        out.push_back('/');
    }
    out.append(name);
    return out;
}

// Every name as written, without the trailing separator; nullopt where a walk is needed.
std::optional<std::string> Literal(const SplitPath& split) {
    if (split.components.empty() ||
        std::any_of(split.components.begin(), split.components.end(),
                    [](const std::string& part) { return part == ".."; }))
        return std::nullopt;
    std::string literal = split.absolute ? "/" : "";
    for (const std::string& part : split.components)
        literal = Join(literal, part);
    return literal;
}

std::string WithTrailingSeparator(const SplitPath& split, std::string path) {
    if (split.trailingSeparator && path.back() != '/')
        path.push_back('/');
    return path;
}

std::string Resolve(std::string_view windowsPath, bool keepLastAsWritten) {
    const SplitPath split = Split(windowsPath);
    std::string resolved = split.absolute ? "/" : "";
    // Every name as written: when that path exists, so does each of its prefixes, and the walk
    // below would keep every name. One look-up then stands for one per component.
    if (std::optional<std::string> literal = Literal(split); literal && EntryExists(*literal))
        return WithTrailingSeparator(split, std::move(*literal));
    bool resolving = true;
    for (std::size_t i = 0; i < split.components.size(); ++i) {
        const std::string& part = split.components[i];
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
    const SplitPath split = Split(NameToDisk(windowsPath.substr(0, windowsPath.find(L'\0'))));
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

bool NameOrderLess(std::string_view a, std::string_view b) {
    const int folded = CompareNoCase(a, b);
    return folded != 0 ? folded < 0 : a < b;
}

}  // namespace ke::win32
