/*
 * Checks the conversions between wide strings and UTF-8, in both directions for valid text and,
 * for malformed input, that U+FFFD is substituted instead of the conversion failing.
 */
#include "platform/xml/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ke::xml {
namespace {

TEST(XmlText, Utf8ConversionsAtTheEncodingBoundaries) {
    struct Case {
        std::wstring wide;
        std::string utf8;
    };
    // The pairs sit at the edges where the encoded length changes: U+007F takes one byte, U+0080
    // two, U+0800 three and U+10000 four. The last case shows that an embedded NUL does not end
    // the string.
    const std::vector<Case> cases = {
        {L"", ""},
        {L"\u007f", "\x7f"},
        {L"\u0080", "\xC2\x80"},
        {L"\u07ff", "\xDF\xBF"},
        {L"\u0800", "\xE0\xA0\x80"},
        {L"\uffff", "\xEF\xBF\xBF"},
        {L"\U00010000", "\xF0\x90\x80\x80"},
        {L"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToUtf8(c.wide), c.utf8);
        EXPECT_EQ(ToWide(c.utf8), c.wide);
    }
}

TEST(XmlText, MalformedInputBecomesReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    // Each offending byte gives its own replacement, so the truncated E2 82 yields two, while
    // valid neighbours such as a and z are kept.
    const std::vector<Case> cases = {
        {"\x80", L"\ufffd"},
        {"\xC0\xAF", L"\ufffd\ufffd"},            // overlong
        {"\xED\xA0\x80", L"\ufffd\ufffd\ufffd"},  // an encoded surrogate
        {"\xE2\x82", L"\ufffd\ufffd"},            // truncated
        {"a\xF8z", L"a\ufffdz"},
        {"\xF4\x90\x80\x80", L"\ufffd\ufffd\ufffd\ufffd"},  // above U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToWide(c.utf8), c.wide) << testing::PrintToString(c.utf8);
    EXPECT_EQ(ToUtf8(std::wstring(1, static_cast<wchar_t>(0xDC00))), "\xEF\xBF\xBD");
    EXPECT_EQ(ToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace ke::xml
