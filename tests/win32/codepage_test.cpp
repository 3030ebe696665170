/*
 * Checks the conversions between UTF-8 and wide text at two levels: the helpers WideToUtf8 and
 * Utf8ToWide, and the Windows-style calls MultiByteToWideChar and WideCharToMultiByte with their
 * lengths, flags and last error. The tests share no data; each takes samples through a conversion
 * and compares the result with fixed text, or with the input after a round trip. Names from disk
 * have a mapping of their own, which keeps malformed bytes where the ordinary conversion replaces
 * them.
 */
#include "platform/win32/codepage.h"

#include <gtest/gtest.h>

#include <set>

#include <string>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/win32/last_error.h"

namespace ke::win32 {
namespace {

// The ANSI code pages are expected to be UTF-8 here, so all three must give the very bytes that
// WideToUtf8 gives.
TEST(CodePage, RoundTripsNonAsciiInEveryNarrowCodePage) {
    const std::wstring samples[] = {L"",
                                    L"plain",
                                    L"Gr\u00FC\u00DFe",
                                    L"\u20AC 100",
                                    L"\u65E5\u672C",
                                    L"\U0001F600 emoji",
                                    std::wstring(L"zero\0inside", 11)};
    for (const UINT cp : {CP_ACP, CP_THREAD_ACP, CP_UTF8}) {
        for (const auto& wide : samples) {
            const std::string narrow = WideToUtf8(wide);
            EXPECT_EQ(Utf8ToWide(narrow), wide);
            // The calls below take an explicit length, and a length of zero is an error for them,
            // not an empty result.
            if (wide.empty())
                continue;
            const int bytes = WideCharToMultiByte(cp, 0, wide.data(), static_cast<int>(wide.size()),
                                                  nullptr, 0, nullptr, nullptr);
            // This size allocates the buffer below, so a mismatch must end the test. The sample
            // with U+00FC and U+00DF has 5 wide characters and needs 7 bytes.
            ASSERT_EQ(bytes, static_cast<int>(narrow.size()));
            std::string out(static_cast<std::size_t>(bytes), '\0');
            ASSERT_EQ(WideCharToMultiByte(cp, 0, wide.data(), static_cast<int>(wide.size()),
                                          out.data(), bytes, nullptr, nullptr),
                      bytes);
            EXPECT_EQ(out, narrow);
            // Sized from the original: the emoji must come back as one wchar_t, not as a surrogate
            // pair.
            std::wstring back(wide.size(), L'\0');
            ASSERT_EQ(MultiByteToWideChar(cp, 0, out.data(), bytes, back.data(),
                                          static_cast<int>(back.size())),
                      static_cast<int>(wide.size()));
            EXPECT_EQ(back, wide);
        }
    }
    EXPECT_EQ(WideToUtf8(L"\u00FC"), "\xC3\xBC");
}

TEST(CodePage, WindowsBufferContract) {
    // -1: up to and including the terminator, which is counted.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab\xC3\xBC", -1, nullptr, 0), 4);
    // One half of the needed room: "abc" with its terminator takes 4.
    wchar_t small[2];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, small, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, small, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, small, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Starts as TRUE so that the FALSE expected below can only have been written by the call.
    // CP_UTF8 refuses this pointer, while CP_ACP accepts it.
    BOOL usedDefault = TRUE;
    char out[8];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", -1, out, 8, nullptr, &usedDefault), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"a", -1, out, 8, nullptr, &usedDefault), 2);
    EXPECT_EQ(usedDefault, FALSE);
    EXPECT_STREQ(out, "a");
}

TEST(CodePage, Utf8AtTheEncodingBoundaries) {
    struct Case {
        std::wstring wide;
        std::string utf8;
    };
    // The last code point of each encoded length and the first of the next: one byte up to U+007F,
    // two up to U+07FF, three up to U+FFFF, four up to U+10FFFF. The last row needs explicit
    // lengths, or its text would end at the embedded null.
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
        EXPECT_EQ(WideToUtf8(c.wide), c.utf8);
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
    }
}

// Names on disk map to text and back byte for byte: valid UTF-8 as Utf8ToWide reads it, every
// byte of what is not UTF-8 as a text of its own, so no two names meet.
TEST(CodePage, NamesFromDiskMapBackByteForByte) {
    const std::string names[] = {
        "plain.txt",
        "caf\xC3\xA9.txt",
        "caf\xE9.txt",
        "caf\xE8.txt",
        "\xFF",
        "\xC0\xAF",
        "\xED\xA0\x80",
        "\xE2\x82"
        "A",
        "a\xF8z\xC3\xA4",
        "\xF4\x90\x80\x80",
    };
    // Two names with the same text would leave the set smaller than the list.
    std::set<std::wstring> texts;
    for (const std::string& name : names) {
        const std::wstring text = NameFromDisk(name);
        EXPECT_EQ(NameToDisk(text), name);
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), std::size(names));
    EXPECT_EQ(NameFromDisk("caf\xC3\xA9.txt"), L"caf\u00E9.txt");
    // A byte that is not UTF-8 becomes the lone surrogate 0xDC00 plus its value: 0xE9 gives
    // 0xDCE9, distinct from the U+00E9 of the valid name above.
    EXPECT_EQ(NameFromDisk("caf\xE9.txt"), L"caf\xDCE9.txt");
    // U+D800 stands for no byte, so it is written as U+FFFD, just like a real U+FFFD; only texts
    // made by NameFromDisk are sure to map back exactly.
    EXPECT_EQ(NameToDisk(L"\uFFFD\xD800"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // other lone surrogates
}

TEST(CodePage, MalformedInputBecomesReplacementCharacters) {
    struct Case {
        std::string narrow;
        std::wstring wide;
    } const cases[] = {
        {"a\xFF"
         "b",
         L"a\uFFFDb"},
        {"\xC0\xAF", L"\uFFFD\uFFFD"},            // overlong '/'
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xE2\x82", L"\uFFFD"},                  // truncated: one maximal subpart
        {"\xE2\x82"
         "A",
         L"\uFFFDA"},
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"a\xF8z", L"a\uFFFDz"},                            // no such lead byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToWide(c.narrow), c.wide) << c.narrow;
    }
    // With the strict flag even a size query fails instead of counting a replacement.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);

    // Wide side: lone surrogates and out-of-range values; a surrogate pair is joined.
    const std::wstring badWide = {L'x', static_cast<wchar_t>(0xD800),
                                  static_cast<wchar_t>(0x110000)};
    // Each bad value becomes one U+FFFD of three bytes, and the x before them is kept.
    EXPECT_EQ(WideToUtf8(badWide), "x\xEF\xBF\xBD\xEF\xBF\xBD");
    const std::wstring pair = {static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
    // 0xD83D gives 0x3D << 10 = 0xF400, 0xDE00 adds 0x200, and with 0x10000 the result is U+1F600,
    // four bytes rather than two replacements.
    EXPECT_EQ(WideToUtf8(pair), "\xF0\x9F\x98\x80");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, badWide.data(), 3, nullptr, 0,
                                  nullptr, nullptr),
              0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

}  // namespace
}  // namespace ke::win32
