#include "storage/canonical_path.h"

#include <sys/stat.h>

#include <vector>

#include "platform/win32/codepage.h"
#include "platform/win32/native_path.h"

namespace ke::storage {
namespace {

// The name under which the disk stores the last component of `path`, or nullopt when the path
// does not exist. The native form resolves each component without regard to case.
std::optional<std::wstring> StoredName(const std::wstring& path) {
    const std::string native = win32::ToNativePath(path);
    struct stat st;
    if (::stat(native.c_str(), &st) != 0)
        return std::nullopt;
    const std::size_t slash = native.find_last_of('/');
    return win32::Utf8ToWide(slash == std::string::npos ? native : native.substr(slash + 1));
}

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

}  // namespace

std::string CanonicalizePath(std::wstring_view text) {
    const bool network = text.size() >= 2 && (text[0] == L'\\' || text[0] == L'/') &&
                         (text[1] == L'\\' || text[1] == L'/');
    std::wstring t = CollapseSeparators(text);
    if (network)
        t.insert(0, L"\\");
    if (t.empty())
        return {};
    const std::size_t prefix = PrefixLength(t, network);
    if (prefix == std::wstring::npos)
        return win32::WideToUtf8(t);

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
            std::optional<std::wstring> stored = StoredName(path);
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
    return win32::WideToUtf8(path);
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
    if (text.size() >= 2 && text[1] == L':' &&
        ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z')))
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
    if (result.empty())
        return std::nullopt;
    return result;
}

}  // namespace ke::storage
