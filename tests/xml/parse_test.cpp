#include "platform/xml/xml.h"
#include "tests/xml/test_support.h"
#include "tests/support/run_threads.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace ke::xml {
namespace {

using test::StderrCapture;

struct RefusedCase {
    const char* what;
    std::string bytes;
    int line;  // where the first error is reported
};

// Every refusal carries a reason and a place, and nothing reaches stderr.
TEST(XmlParse, RefusesMalformedAndDoctypeWithReasonSilently) {
    const std::vector<RefusedCase> cases = {
        {"unclosed element", "<a><b></a>", 1},
        {"truncated", "<?xml version=\"1.0\"?>\n<a>\n<b>", 3},
        {"two document elements", "<a/><b/>", 1},
        {"text only", "hello", 1},
        {"empty", "", 1},
        {"undefined entity", "<a>&nope;</a>", 1},
        {"undeclared prefix", "<a>\n<p:b/></a>", 2},
        {"bad character reference", "<a>&#1;</a>", 1},
        {"internal subset", "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", 1},
        {"external subset", "<!DOCTYPE a SYSTEM \"http://127.0.0.1:1/a.dtd\"><a/>", 1},
        {"entity expansion",
         "<?xml version='1.0'?>\n<!DOCTYPE a [<!ENTITY a 'aaaa'>"
         "<!ENTITY b '&a;&a;&a;&a;'>]><a>&b;</a>",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StderrCapture capture;
        try {
            Document::Parse(c.bytes);
            ADD_FAILURE() << "parsed";
        } catch (const ParseError& e) {
            EXPECT_FALSE(e.reason().empty());
            EXPECT_EQ(e.line(), c.line);
        }
        EXPECT_EQ(capture.Stop(), "");
    }
}

TEST(XmlParse, DoctypeReasonNamesIt) {
    try {
        Document::Parse("<!DOCTYPE a><a/>");
        FAIL();
    } catch (const ParseError& e) {
        EXPECT_NE(e.reason().find(L"DOCTYPE"), std::wstring::npos);
    }
}

// Namespace warnings of the parser (a relative URI) do not fail the document, and stay silent.
TEST(XmlParse, AcceptsWarningsSilently) {
    StderrCapture capture;
    auto doc = Document::Parse("<a xmlns:p='relative'><p:b/></a>");
    EXPECT_EQ(doc->DocumentElement().Name(), L"a");
    EXPECT_EQ(capture.Stop(), "");
}

TEST(XmlParse, DecodesDeclaredAndDetectedEncodings) {
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9\xFC</a>";
    EXPECT_EQ(Document::Parse(latin1)->DocumentElement().Text(), L"\u00e9\u00fc");

    // UTF-16 with a byte order mark and no declaration.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("<a>x</a>"))
        utf16 += std::string{c, '\0'};
    EXPECT_EQ(Document::Parse(utf16)->DocumentElement().Text(), L"x");

    const std::string utf8 = "\xEF\xBB\xBF<a>\xE2\x82\xAC</a>";
    EXPECT_EQ(Document::Parse(utf8)->DocumentElement().Text(), L"\u20ac");
}

TEST(XmlParse, ParseFileReadsBytesAndReportsMissingFiles) {
    test::ScratchDir dir;
    // A name that libxml2's own file loader would take for stdin or decode as %xx.
    const auto odd = dir.path() / "-";
    test::WriteFile(odd, "<a>file</a>");
    EXPECT_EQ(Document::ParseFile(odd)->DocumentElement().Text(), L"file");
    const auto percent = dir.path() / "x%41.xml";
    test::WriteFile(percent, "<b/>");
    EXPECT_EQ(Document::ParseFile(percent)->DocumentElement().Name(), L"b");
    EXPECT_THROW(Document::ParseFile(dir.path() / "missing.xml"), ParseError);
    EXPECT_THROW(Document::ParseFile(dir.path()), ParseError);
}

// libxml2 is set up once; threads that never used it before parse, select and fail silently.
TEST(XmlParse, ThreadsParseIndependently) {
    StderrCapture capture;
    std::vector<int> good(8, 0);
    ke::test::RunThreads(8, [&good](int t) {
        for (int i = 0; i < 50; ++i) {
            auto doc =
                Document::Parse("<r xmlns:p='urn:p'><p:v>" + std::to_string(t) + "</p:v></r>");
            if (doc->DocumentElement().SelectSingleNode(L"p:v").Text() == std::to_wstring(t))
                ++good[t];
            try {
                Document::Parse("<r><unclosed></r>");
            } catch (const ParseError&) {
            }
            try {
                doc->DocumentElement().SelectNodes(L"q:v");
            } catch (const SelectionError&) {
            }
        }
    });
    EXPECT_EQ(capture.Stop(), "");
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(good[t], 50);
}

}  // namespace
}  // namespace ke::xml
