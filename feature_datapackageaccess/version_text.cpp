// Cleaning and comparing version texts. The comparison is one of texts: "1.10" sorts before
// "1.9".
#include <string>

#include "feature_datapackageaccess/variant_configuration.h"
#include "feature_datapackageaccess/version_text_cleaning.h"
#include "ke_common/errors/method_boundary.h"
#include "platform/win32/codepage.h"
#include "platform/win32/strings.h"

namespace ke::datapackage {

HRESULT CKeVariantConfiguration::CleanVersionText(BSTR text, BSTR* cleaned, bool first) noexcept
    try {
    if (cleaned)
        *cleaned = nullptr;
    const CleanedVersionText cleaning = CleanVersionTextOf(text, first);
    if (FAILED(cleaning.hr))
        return ReportCleaning(*this, cleaning);
    if (!cleaned)
        return MakeHr(E_POINTER);
    return CComBSTR(win32::Utf8ToWide(cleaning.text)).CopyTo(cleaned);
}
KE_CATCH_RETURN()

STDMETHODIMP CKeVariantConfiguration::CompareVersions(BSTR first, BSTR second, LONG* result) try {
    return CompareVersionTexts(*this, first, second, result);
}
KE_CATCH_RETURN()

}  // namespace ke::datapackage
