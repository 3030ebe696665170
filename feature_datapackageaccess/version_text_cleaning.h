// The cleaning of variant version texts before they are compared: every "!...!" remark goes
// (the marks included), white space is trimmed at both ends, and only ".", blanks and ASCII
// letters and digits may remain. Each failure has a code for the first and one for the second
// text of a comparison:
//   null, or empty once cleaned          0x840E070D / 0x840E070E, no insert
//   an unpaired "!"                      0x840E070F / 0x840E0710, %1 the text as it stood then
//   another character                    0x840E070B / 0x840E070C, %1 it, %2 the text
#pragma once

#include <string>
#include <vector>

#include "ke_common/errors/error_info.h"
#include "platform/com/hresult.h"
#include "platform/com/types.h"

namespace ke::datapackage {

struct CleanedVersionText {
    HRESULT hr = S_OK;
    std::string text;                  // the cleaned text on success
    std::vector<std::string> inserts;  // the failure's inserts, in order
};

CleanedVersionText CleanVersionTextOf(BSTR text, bool first);

// Two cleaned texts compared without regard to ASCII letter case: 1, 0 or -1 as the first
// sorts after, with or before the second. A comparison of texts: "1.10" sorts before "1.9".
LONG CompareCleanedVersionTexts(const std::string& first, const std::string& second);

// Reports the failure of a cleaning through the owner's error handler with its inserts and
// returns its code; S_OK for a success.
template <class Owner>
HRESULT ReportCleaning(Owner& owner, const CleanedVersionText& cleaning) noexcept {
    if (SUCCEEDED(cleaning.hr))
        return cleaning.hr;
    switch (cleaning.inserts.size()) {
        case 0:
            return owner.Error(cleaning.hr);
        case 1:
            return owner.Error(cleaning.hr, cleaning.inserts[0]);
        default:
            return owner.Error(cleaning.hr, cleaning.inserts[0], cleaning.inserts[1]);
    }
}

// CompareVersions of the classes that offer it: both texts cleaned, the first failure reported
// through the owner and returned; then compared as CompareCleanedVersionTexts does. A null
// result pointer is E_POINTER once both texts are clean.
template <class Owner>
HRESULT CompareVersionTexts(Owner& owner, BSTR first, BSTR second, LONG* result) {
    const CleanedVersionText cleanedFirst = CleanVersionTextOf(first, true);
    if (FAILED(cleanedFirst.hr))
        return ReportCleaning(owner, cleanedFirst);
    const CleanedVersionText cleanedSecond = CleanVersionTextOf(second, false);
    if (FAILED(cleanedSecond.hr))
        return ReportCleaning(owner, cleanedSecond);
    if (!result)
        return MakeHr(E_POINTER);
    *result = CompareCleanedVersionTexts(cleanedFirst.text, cleanedSecond.text);
    return S_OK;
}

}  // namespace ke::datapackage
