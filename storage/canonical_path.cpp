#include "storage/canonical_path.h"

#include <vector>

#include "platform/win32/codepage.h"
#include "platform/win32/file_identity.h"

namespace ke::storage {
namespace {

std::wstring CollapseSeparators(std::wstring_view text) {
    std::wstring t;
    t.reserve(text.size());
    for (wchar_t c : text) {
        if (c == L'/')
            c = L'\\';
        if (c == L'\\' && !t.empty() && t.back() == L'\\')
            continue;
        t.push_back(c);
    }
    return t;
}

// "\server\share..." (collapsed: one leading separator) names a server and a share, each
// neither empty nor a "." or ".." component.
bool HasServerAndShare(const std::wstring& collapsed) {
    std::size_t pos = 1;
    for (int part = 0; part < 2; ++part) {
        if (pos > collapsed.size())
            return false;
        std::size_t end = collapsed.find(L'\\', pos);
        if (end == std::wstring::npos)
            end = collapsed.size();
        const std::wstring_view name(collapsed.data() + pos, end - pos);
        if (name.empty() || name == L"." || name == L"..")
            return false;
        pos = end + 1;
    }
    return true;
}

// Where the part that is copied unchanged ends: after the first "\", or for a network path
// after the "\" that ends the share name. npos when there is no such separator.
std::size_t PrefixLength(const std::wstring& t, bool network) {
    std::size_t at = 0;
    for (int wanted = network ? 4 : 1; wanted > 0; --wanted) {
        at = t.find(L'\\', at);
        if (at == std::wstring::npos)
            return at;
        ++at;
    }
    return at;
}

bool HasDriveLetter(const std::wstring& name) {
    return name.size() >= 2 && name[1] == L':' &&
           ((name[0] >= L'A' && name[0] <= L'Z') || (name[0] >= L'a' && name[0] <= L'z'));
}

}  // namespace

std::string CanonicalizePath(std::wstring_view text) {
    std::wstring t = CollapseSeparators(text);
    // A network prefix needs a server and a share name; without them (or with "." or ".."
    // in their place) the text is an ordinary rooted path, whose ".." stop at the root.
    const bool network = text.size() >= 2 && (text[0] == L'\\' || text[0] == L'/') &&
                         (text[1] == L'\\' || text[1] == L'/') && HasServerAndShare(t);
    if (network)
        t.insert(0, L"\\");
    if (t.empty())
        return {};
    const std::size_t prefix = PrefixLength(t, network);
    if (prefix == std::wstring::npos)
        return win32::NameToDisk(t);

    std::wstring path = t.substr(0, prefix);  // the long path walked so far
    std::vector<std::size_t> starts;          // where each appended component begins
    std::size_t pos = prefix;
    while (pos <= t.size()) {
        std::size_t end = t.find(L'\\', pos);
        if (end == std::wstring::npos)
            end = t.size();
        const std::wstring component = t.substr(pos, end - pos);
        if (component.empty())
            return {};  // a trailing separator names no entry
        if (component == L"..") {
            if (!starts.empty()) {
                path.resize(starts.back());
                starts.pop_back();
            }
        } else if (component != L".") {
            const std::size_t start = path.size();
            path += component;
            std::optional<std::wstring> stored = win32::GetStoredName(path);
            if (!stored)
                return {};
            path.resize(start);
            path += *stored;
            if (end < t.size())
                path += L'\\';
            starts.push_back(start);
        }
        if (end == t.size())
            break;
        pos = end + 1;
    }
    // A final "." or ".." leaves the separator of the component before it: the folder is
    // named without it (only the prefix itself ends in one).
    if (path.size() > prefix && path.back() == L'\\')
        path.pop_back();
    return win32::NameToDisk(path);
}

bool IsUsableRootPath(std::string_view canonical) {
    return !canonical.empty() && canonical.back() != '\\';
}

std::optional<std::wstring> NormalizeElementName(const wchar_t* name) {
    if (name == nullptr || *name == L'\0')
        return std::nullopt;
    const std::wstring text = CollapseSeparators(name);
    if (text.front() == L'\\')
        return std::nullopt;
    std::wstring result;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(L'\\', pos);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring_view component(text.data() + pos, end - pos);
        if (component == L"..")
            return std::nullopt;
        if (!component.empty() && component != L".") {
            if (!result.empty())
                result += L'\\';
            result += component;
        }
        pos = end + 1;
    }
    // The drive letter is looked for once "." components are gone: "./C:" is "C:".
    if (result.empty() || HasDriveLetter(result))
        return std::nullopt;
    return result;
}

}  // namespace ke::storage
