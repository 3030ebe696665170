#include "feature_filepackage/package_names.h"

namespace ke::filepackage {
namespace {

constexpr bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

}  // namespace

bool StaysInsideFolder(std::wstring_view name) noexcept {
    if (name.empty() || IsSeparator(name.front()))
        return false;
    if (name.size() >= 2 && name[1] == L':')
        return false;
    long depth = 0;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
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

}  // namespace ke::filepackage
