#include "feature_datapackageaccess/version_text_cleaning.h"

#include "feature_datapackageaccess/variant_hresults.h"
#include "platform/com/runtime.h"
#include "platform/win32/codepage.h"
#include "platform/win32/strings.h"

namespace ke::datapackage {

namespace {

bool IsTrimmedSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsVersionCharacter(char c) {
    // A blank may stand inside the text, but a tab or line break may not; those pass only at the
    // ends, where they are trimmed.
    return c == '.' || c == ' ' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
}

// The bytes of the character that starts at `at`: its lead byte and the continuation bytes of
// its multibyte form.
std::size_t CharacterLength(const std::string& text, std::size_t at) {
    std::size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
    return end - at;
}

}  // namespace

CleanedVersionText CleanVersionTextOf(BSTR text, bool first) {
    const HRESULT empty = first ? KE_E_VERSION_FIRST_EMPTY : KE_E_VERSION_SECOND_EMPTY;
    if (!text)
        return {empty, {}, {}};
    std::string narrow = win32::WideToUtf8(std::wstring_view(text, SysStringLen(text)));

    // Every "!...!" segment is a remark and goes, the marks included.
    for (std::size_t open = narrow.find('!'); open != std::string::npos; open = narrow.find('!')) {
        const std::size_t close = narrow.find('!', open + 1);
        if (close == std::string::npos)
            return {first ? KE_E_VERSION_FIRST_UNPAIRED_MARK : KE_E_VERSION_SECOND_UNPAIRED_MARK,
                    {},
                    {narrow}};
        narrow.erase(open, close - open + 1);
    }

    std::size_t begin = 0;
    std::size_t end = narrow.size();
    while (begin < end && IsTrimmedSpace(narrow[begin]))
        ++begin;
    while (end > begin && IsTrimmedSpace(narrow[end - 1]))
        --end;
    narrow = narrow.substr(begin, end - begin);
    if (narrow.empty())
        return {empty, {}, {}};

    for (std::size_t i = 0; i < narrow.size(); ++i) {
        if (!IsVersionCharacter(narrow[i]))
            return {first ? KE_E_VERSION_FIRST_BAD_CHARACTER : KE_E_VERSION_SECOND_BAD_CHARACTER,
                    {},
                    {narrow.substr(i, CharacterLength(narrow, i)), narrow}};
    }
    return {S_OK, std::move(narrow), {}};
}

LONG CompareCleanedVersionTexts(const std::string& first, const std::string& second) {
    const int order = win32::_mbsicmp(reinterpret_cast<const unsigned char*>(first.c_str()),
                                      reinterpret_cast<const unsigned char*>(second.c_str()));
    return order > 0 ? 1 : (order < 0 ? -1 : 0);
}

}  // namespace ke::datapackage
