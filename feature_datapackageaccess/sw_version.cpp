/*
 * Reduces two version texts to digits and dots and compares them number by number.
 * CompareSwVersions passes both through ValidateSwVersion, then takes one part at a time off each
 * with NextPart until a pair differs or both texts are used up. Parts stay text throughout, so a
 * long number cannot overflow.
 */
#include "feature_datapackageaccess/sw_version.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/win32/codepage.h"

namespace ke::datapackage {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The next non-empty part before a ".", or the empty part once the text is used up.
std::string_view NextPart(std::string_view& rest) {
    // The previous call cut its part off without the dot behind it, so that dot still leads the
    // rest.
    while (!rest.empty() && rest.front() == '.')
        rest.remove_prefix(1);
    // Without a further dot, find gives npos, and the minimum makes the last part run to the end.
    const std::size_t end = std::min(rest.find('.'), rest.size());
    const std::string_view part = rest.substr(0, end);
    rest.remove_prefix(end);
    return part;
}

}  // namespace

HRESULT ValidateSwVersion(BSTR text, CComBSTR& cleaned) {
    cleaned.Empty();
    const std::string narrow =
        text ? win32::WideToUtf8(std::wstring_view(text, SysStringLen(text))) : std::string();
    std::string_view rest(narrow);
    while (!rest.empty() && !IsDigit(rest.back()))
        rest.remove_suffix(1);
    while (!rest.empty() && !IsDigit(rest.front()))
        rest.remove_prefix(1);
    if (rest.empty() || rest.find("..") != std::string_view::npos ||
        !std::all_of(rest.begin(), rest.end(), [](char c) { return IsDigit(c) || c == '.'; }))
        return E_INVALIDARG;
    CComBSTR result(win32::Utf8ToWide(rest));
    // Reached only for valid text, so after a failure `cleaned` stays empty.
    cleaned.Swap(result);
    return S_OK;
}

int CompareSwVersions(BSTR first, BSTR second) {
    CComBSTR cleanedFirst;
    CComBSTR cleanedSecond;
    if (FAILED(ValidateSwVersion(first, cleanedFirst)))
        throw CFirstSwVersionInvalidException();
    if (FAILED(ValidateSwVersion(second, cleanedSecond)))
        throw CSecondSwVersionInvalidException();
    const std::string a = win32::WideToUtf8(cleanedFirst.View());
    const std::string b = win32::WideToUtf8(cleanedSecond.View());
    std::string_view restA(a);
    std::string_view restB(b);
    for (;;) {
        std::string partA(NextPart(restA));
        std::string partB(NextPart(restB));
        // Both must be empty to end: for 1.2 against 1.2.0 the third pair is "" and "0", padded to
        // "0" and "0".
        if (partA.empty() && partB.empty())
            return 0;
        // Left-padded with zeros to one length, the digits compare as the numbers do.
        const std::size_t width = std::max(partA.size(), partB.size());
        partA.insert(0, width - partA.size(), '0');
        partB.insert(0, width - partB.size(), '0');
        // For 1.9 against 1.10 the second pair becomes "09" and "10"; the first sorts lower,
        // giving 1.
        if (const int order = partA.compare(partB); order != 0)
            return order < 0 ? 1 : -1;
    }
}

}  // namespace ke::datapackage
