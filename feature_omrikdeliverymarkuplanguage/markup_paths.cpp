/*
 * Works on the text of paths alone. Both filter overloads go through one template, so narrow and
 * wide paths are cut by the same arithmetic, in bytes for one and in wide characters for the
 * other.
 */
#include "feature_omrikdeliverymarkuplanguage/markup_paths.h"

#include <algorithm>

#include "platform/win32/path_text.h"

namespace ke::markup {

namespace {

template <class Char>
bool PassesFilter(std::basic_string_view<Char> path, std::basic_string_view<Char> filter) {
    std::basic_string<Char> text(path);
    std::replace(text.begin(), text.end(), Char('/'), Char('\\'));
    const std::size_t last = text.rfind(Char('\\'));
    // Signed, so that a path without a separator gives -1 and k - 2 cannot wrap round. For
    // C:\pkg\a.velm k is 6, so the tail is the last 4 characters, "velm".
    const long long k = last == std::basic_string<Char>::npos ? -1 : static_cast<long long>(last);
    // The tail is shorter than the text by k + 2 characters; k < size, so it always fits.
    const std::size_t tailLength = k - 2 > 0 ? static_cast<std::size_t>(k - 2) : 0;
    const std::basic_string_view<Char> tail =
        std::basic_string_view<Char>(text).substr(text.size() - tailLength);
    // An empty filter is found at position 0 even in an empty tail. Only the path had its slashes
    // turned, so a filter that contains "/" never matches.
    return tail.find(filter) != std::basic_string_view<Char>::npos;
}

}  // namespace

std::wstring MarkupFolderOf(std::wstring_view path) {
    std::wstring text(path);
    std::replace(text.begin(), text.end(), L'/', L'\\');
    const std::size_t last = text.rfind(L'\\');
    return last == std::wstring::npos ? std::wstring() : text.substr(0, last + 1);
}

bool PassesPathFilter(std::string_view path, std::string_view filter) {
    return PassesFilter(path, filter);
}

bool PassesPathFilter(std::wstring_view path, std::wstring_view filter) {
    return PassesFilter(path, filter);
}

bool NameStaysInFolder(std::wstring_view name) {
    return win32::PathStaysInFolder(name);
}

}  // namespace ke::markup
