/*
 * Answers questions about Windows-shape path texts and builds new ones by plain string work. The
 * view-returning functions hand back parts of the caller's text, so that text must outlive the
 * result, while those returning a wstring give an independent copy. PathExtension builds on
 * PathFileName, and PathCombine on PathAddBackslash.
 */
#include "platform/win32/path_text.h"

namespace ke::win32 {

namespace {
// Needs zero-terminated text: the terminator is no scheme character, so it stops the scan without
// a length.
template <typename Char>
bool IsUrlText(const Char* path) {
    if (path == nullptr) {
        return false;
    }
    const auto isAlpha = [](Char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto isSchemeChar = [&](Char c) {
        return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    };
    if (!isAlpha(path[0])) {
        return false;
    }
    std::size_t i = 1;
    while (isSchemeChar(path[i])) {
        ++i;
    }
    // i is the scheme's length. "urn:x" stops at 3 and passes, while "C:\a" stops at 1 and is
    // refused, so a drive letter is not taken for a scheme.
    return path[i] == ':' && i >= 2;
}
}  // namespace

BOOL PathIsRelativeW(LPCWSTR path) {
    // Null and empty texts count as relative, and so does "C:\a", because only a leading separator
    // makes a path absolute.
    return path == nullptr || !IsPathSeparator(path[0]) ? TRUE : FALSE;
}
BOOL PathIsRelativeA(LPCSTR path) {
    return path == nullptr || !IsPathSeparator(path[0]) ? TRUE : FALSE;
}

BOOL PathIsURLW(LPCWSTR path) {
    return IsUrlText(path) ? TRUE : FALSE;
}
BOOL PathIsURLA(LPCSTR path) {
    return IsUrlText(path) ? TRUE : FALSE;
}

std::wstring_view PathFileName(std::wstring_view path) {
    const auto sep = path.find_last_of(L"\\/");
    return sep == std::wstring_view::npos ? path : path.substr(sep + 1);
}

std::wstring_view PathExtension(std::wstring_view path) {
    // Searching only the last component keeps a dot in a folder name out: "a.b\c" has no
    // extension.
    const std::wstring_view name = PathFileName(path);
    const auto dot = name.rfind(L'.');
    return dot == std::wstring_view::npos ? std::wstring_view() : name.substr(dot);
}

std::wstring PathRemoveFileSpec(std::wstring_view path) {
    const auto sep = path.find_last_of(L"\\/");
    if (sep == std::wstring_view::npos) {
        return {};
    }
    // A separator at position 0 is the root itself and is kept; otherwise the cut falls before the
    // separator, so "a\b" gives "a".
    return std::wstring(path.substr(0, sep == 0 ? 1 : sep));
}

std::wstring PathAddBackslash(std::wstring_view path) {
    std::wstring out(path);
    if (!out.empty() && !IsPathSeparator(out.back())) {
        out.push_back(L'\\');
    }
    return out;
}

std::wstring PathRemoveBackslash(std::wstring_view path) {
    if (path.size() > 1 && IsPathSeparator(path.back())) {
        path.remove_suffix(1);
    }
    return std::wstring(path);
}

std::wstring PathCombine(std::wstring_view folder, std::wstring_view name) {
    // An empty folder adds no separator, which would turn a relative name into a rooted one.
    if (folder.empty() || (!name.empty() && IsPathSeparator(name.front()))) {
        return std::wstring(name);
    }
    std::wstring out = PathAddBackslash(folder);
    out.append(name);
    return out;
}

std::wstring ToWindowsSeparators(std::wstring_view path) {
    std::wstring out(path);
    for (auto& c : out) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return out;
}

bool PathStaysInFolder(std::wstring_view name) {
    if (!name.empty() && IsPathSeparator(name.front()))
        return false;
    const auto isLetter = [](wchar_t c) {
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    };
    if (name.size() >= 2 && isLetter(name[0]) && name[1] == L':')
        return false;
    // Counts how many folders deep the name is so far. "a\..\..\b" goes 1, 0, -1 and fails at
    // once; the check cannot wait for the end, where the final "b" would bring the count back to
    // 0.
    long depth = 0;
    for (std::size_t start = 0; start <= name.size();) {
        std::size_t end = start;
        while (end < name.size() && !IsPathSeparator(name[end]))
            ++end;
        const std::wstring_view part = name.substr(start, end - start);
        if (part == L"..") {
            if (--depth < 0)
                return false;
        } else if (!part.empty() && part != L".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace ke::win32
