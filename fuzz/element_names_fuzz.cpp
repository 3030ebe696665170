// Element names and disk paths: no result leaves its root. An element name keeps inside its
// storage (no "." or ".." component, no leading separator, no drive letter); a canonical path
// keeps no "." or ".." component and no trailing separator after its prefix.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/input_file.h"
#include "platform/win32/codepage.h"
#include "storage/canonical_path.h"

namespace {

// Calls visit for each component between separators.
template <typename Char, typename Visit>
void Components(std::basic_string_view<Char> text, Visit visit) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(Char('\\'), start);
        if (end == std::basic_string_view<Char>::npos)
            end = text.size();
        visit(text.substr(start, end - start));
        start = end + 1;
    }
}

void CheckElementName(const std::wstring& input) {
    const auto name = ke::storage::NormalizeElementName(input.c_str());
    if (!name)
        return;
    const std::wstring_view text = *name;
    KE_FUZZ_CHECK(!text.empty());
    KE_FUZZ_CHECK(text.find(L'/') == std::wstring_view::npos);
    KE_FUZZ_CHECK(text.front() != L'\\' && text.back() != L'\\');
    const bool driveLetter =
        text.size() >= 2 && text[1] == L':' &&
        ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z'));
    KE_FUZZ_CHECK(!driveLetter);
    Components(text, [](std::wstring_view part) {
        KE_FUZZ_CHECK(!part.empty() && part != L"." && part != L"..");
    });
}

void CheckCanonicalPath(const std::wstring& input) {
    const std::string path = ke::storage::CanonicalizePath(input);
    if (path.find('\\') == std::string::npos)
        return;  // empty (refused), or a text without separators returned as it is
    // The prefix, copied as given: through the first separator ("\", "C:\", or the first
    // component of a relative path), or "\\server\share\", whose server and share are names.
    std::size_t prefix = path.find('\\') + 1;
    if (path.rfind("\\\\", 0) == 0) {
        std::size_t separators = 2;
        while (prefix < path.size() && separators < 4)
            separators += path[++prefix] == '\\';
        ++prefix;
        Components(std::string_view(path).substr(2, prefix - 3), [](std::string_view part) {
            KE_FUZZ_CHECK(!part.empty() && part != "." && part != "..");
        });
    }
    if (prefix >= path.size())
        return;  // a bare prefix
    const std::string_view rest = std::string_view(path).substr(prefix);
    KE_FUZZ_CHECK(rest.back() != '\\');
    Components(rest, [](std::string_view part) {
        KE_FUZZ_CHECK(!part.empty() && part != "." && part != "..");
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring input =
        ke::win32::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
    if (input.find(L'\0') != std::wstring::npos)
        return 0;  // names are zero-terminated
    CheckElementName(input);
    CheckCanonicalPath(input);
    return 0;
}
