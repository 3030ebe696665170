// Cleaning and comparing version texts. The comparison is one of texts: "1.10" sorts before
// "1.9".
#include <string>

#include "feature_datapackageaccess/variant_configuration.h"
#include "feature_datapackageaccess/variant_hresults.h"
#include "ke_common/errors/method_boundary.h"
#include "platform/atl/com_text.h"
#include "platform/win32/codepage.h"
#include "platform/win32/strings.h"

namespace ke::datapackage {

namespace {

bool IsTrimmedSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsVersionCharacter(char c) {
    return c == '.' || c == ' ' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
}

}  // namespace

HRESULT CKeVariantConfiguration::CleanVersionText(BSTR text, BSTR* cleaned, bool first) noexcept
    try {
    if (cleaned)
        *cleaned = nullptr;
    const HRESULT empty = first ? KE_E_VERSION_FIRST_EMPTY : KE_E_VERSION_SECOND_EMPTY;
    if (!text)
        return Error(empty);
    std::string narrow = win32::WideToUtf8(atl::BstrView(text));

    // Every "!...!" segment is a remark and goes, the marks included.
    for (std::size_t open = narrow.find('!'); open != std::string::npos; open = narrow.find('!')) {
        const std::size_t close = narrow.find('!', open + 1);
        if (close == std::string::npos)
            return Error(
                first ? KE_E_VERSION_FIRST_UNPAIRED_MARK : KE_E_VERSION_SECOND_UNPAIRED_MARK,
                narrow);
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
        return Error(empty);

    for (const char c : narrow) {
        if (!IsVersionCharacter(c))
            return Error(
                first ? KE_E_VERSION_FIRST_BAD_CHARACTER : KE_E_VERSION_SECOND_BAD_CHARACTER,
                std::string(1, c), narrow);
    }
    if (!cleaned)
        return E_POINTER;
    return CComBSTR(win32::Utf8ToWide(narrow)).CopyTo(cleaned);
}
KE_CATCH_RETURN()

STDMETHODIMP CKeVariantConfiguration::CompareVersions(BSTR first, BSTR second, LONG* result) try {
    CComBSTR cleanedFirst;
    if (const HRESULT hr = CleanVersionText(first, &cleanedFirst, true); FAILED(hr))
        return hr;
    CComBSTR cleanedSecond;
    if (const HRESULT hr = CleanVersionText(second, &cleanedSecond, false); FAILED(hr))
        return hr;
    if (!result)
        return E_POINTER;
    const std::string a = win32::WideToUtf8(cleanedFirst.View());
    const std::string b = win32::WideToUtf8(cleanedSecond.View());
    const int order = win32::_mbsicmp(reinterpret_cast<const unsigned char*>(a.c_str()),
                                      reinterpret_cast<const unsigned char*>(b.c_str()));
    *result = order > 0 ? 1 : (order < 0 ? -1 : 0);
    return S_OK;
}
KE_CATCH_RETURN()

}  // namespace ke::datapackage
