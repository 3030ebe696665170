/*
 * Checks the Windows string comparisons and case conversions, which here change only the letters A
 * to Z and leave other characters alone. One table drives the narrow, multibyte, wide and
 * string_view comparisons, so that all four must agree on the order. The casing tests work in
 * place and also cover buffers without a terminator.
 */
#include "platform/win32/strings.h"

#include "platform/win32/codepage.h"

#include <gtest/gtest.h>

#include <iterator>

namespace ke::win32 {
namespace {

// Reduces a comparison result to -1, 0 or 1, because the size of a non-zero result carries no
// meaning: -7 gives 0 - 1 = -1.
int Sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(Strings, CaseInsensitiveComparisonsFoldAsciiOnly) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } const cases[] = {
        {"Data.VPL", "data.vpl", 0},
        {"a", "B", -1},
        {"_", "a", -1},  // folds to lower case, so '_' (0x5F) sorts before letters
        {"abc", "ab", 1},
        {"\xC3\x9C", "\xC3\xBC", -1},  // U+00DC and U+00FC do not fold
        {"z", "\xC3\xA4", -1},         // bytes above 0x7F compare unsigned
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sign(_stricmp(c.a, c.b)), c.expected) << c.a << " " << c.b;
        EXPECT_EQ(Sign(_mbsicmp(reinterpret_cast<const unsigned char*>(c.a),
                                reinterpret_cast<const unsigned char*>(c.b))),
                  c.expected);
        const std::wstring wa = Utf8ToWide(c.a), wb = Utf8ToWide(c.b);
        EXPECT_EQ(Sign(_wcsicmp(wa.c_str(), wb.c_str())), c.expected);
        EXPECT_EQ(Sign(CompareNoCase(std::string_view(c.a), std::string_view(c.b))), c.expected);
    }
    // Only three characters are compared, so the differing x and y are not reached.
    EXPECT_EQ(_strnicmp("ABCx", "abcy", 3), 0);
    EXPECT_NE(_mbscmp(reinterpret_cast<const unsigned char*>("A"),
                      reinterpret_cast<const unsigned char*>("a")),
              0);
    EXPECT_EQ(lstrcmpiW(nullptr, L"a"), -1);
}

TEST(Strings, UpperAndLowerCasingLeaveNonAsciiAlone) {
    char text[] = "ab\xC3\xA4z1";
    // The third byte is C3, the first half of U+00E4, and must stay as it is; z lies beyond the
    // count.
    EXPECT_EQ(CharUpperBuffA(text, 3), 3u);  // only the first three bytes
    EXPECT_STREQ(text, "AB\xC3\xA4z1");
    unsigned char lower[] = "MiXeD\xC3\x84";
    EXPECT_EQ(_mbslwr_s(lower, sizeof(lower)), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(lower), "mixed\xC3\x84");
    unsigned char unterminated[3] = {'A', 'B', 'C'};
    // Without a terminator inside the given size the call must report an error.
    EXPECT_NE(_mbslwr_s(unterminated, sizeof(unterminated)), 0);
    wchar_t wide[] = L"Oxlet\\PackingList_\u00C4.XML";
    EXPECT_EQ(_wcslwr_s(wide, std::size(wide)), 0);
    EXPECT_STREQ(wide, L"oxlet\\packinglist_\u00C4.xml");
    wchar_t wideUnterminated[2] = {L'A', L'B'};
    EXPECT_NE(_wcslwr_s(wideUnterminated, std::size(wideUnterminated)), 0);
    EXPECT_EQ(wideUnterminated[0], L'A');  // refused before anything changes
    EXPECT_EQ(ToUpperAscii(std::wstring_view(L"typ\u00E9-a")), L"TYP\u00E9-A");
}

}  // namespace
}  // namespace ke::win32
