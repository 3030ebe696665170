#include "platform/win32/codepage.h"
#include "platform/xml/encodings.h"
#include "platform/xml/xml.h"
#include "tests/xml/test_support.h"

#include <iconv.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace ke::xml {
namespace {

// The declaration stays as the document had it, and the document keeps its encoding.
TEST(XmlSave, KeepsDeclarationAndEncoding) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"<a>x</a>", "<a>x</a>\n"},
        {"<?xml version=\"1.0\"?><a/>", "<?xml version=\"1.0\"?>\n<a/>\n"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>\xC3\xA9</a>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\xC3\xA9</a>\n"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?><a>\xE9</a>",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n<a>\xE9</a>\n"},
        {"<a>\n  <b/>\n</a>", "<a>\n  <b/>\n</a>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Document::Parse(c.in)->Serialize(), c.out);
    }
    // A character the encoding cannot carry is written as a reference and reads back.
    auto latin = Document::Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>");
    latin->DocumentElement().SetText(L"\u20ac\u00e9");
    EXPECT_EQ(Document::Parse(latin->Serialize())->DocumentElement().Text(), L"\u20ac\u00e9");
}

// text (UTF-8) in the named encoding, as a file in that encoding holds it.
std::string Encode(std::string_view encoding, const std::string& text) {
    iconv_t cd = iconv_open(std::string(encoding).c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string out(text.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    const std::size_t done = iconv(cd, &in, &inLeft, &to, &toLeft);
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1))
        return {};
    out.resize(out.size() - toLeft);
    return out;
}

// A document is saved in the encoding it declares. Every encoding it may declare carries any
// text through a save and a new load (what it lacks as character references); the others are
// refused at load, naming the encoding.
TEST(XmlSave, DeclaredEncodingsRoundTripOrAreRefusedAtLoad) {
    const std::wstring text = L"a\\b <&> \u00e9\u20ac\u0416\u05d0";
    for (std::string_view name : WritableEncodings()) {
        SCOPED_TRACE(std::string(name));
        const std::string bytes = Encode(
            name, "<?xml version=\"1.0\" encoding=\"" + std::string(name) + "\"?><a>x\\y</a>");
        ASSERT_FALSE(bytes.empty());
        DocumentPtr document = Document::Parse(bytes);
        EXPECT_EQ(document->DocumentElement().Text(), L"x\\y");
        document->DocumentElement().SetText(text);
        const std::string saved = document->Serialize();
        EXPECT_EQ(Document::Parse(saved)->DocumentElement().Text(), text);
        EXPECT_EQ(Document::Parse(saved)->Serialize(), saved);
    }
    for (const char* name : {"UTF-7", "ISO-2022-JP", "SHIFT_JIS"}) {
        SCOPED_TRACE(name);
        const std::string bytes =
            "<?xml version=\"1.0\" encoding=\"" + std::string(name) + "\"?><a>x</a>";
        try {
            Document::Parse(bytes);
            ADD_FAILURE() << "loaded";
        } catch (const ParseError& e) {
            EXPECT_NE(e.reason().find(win32::Utf8ToWide(name)), std::wstring::npos)
                << win32::WideToUtf8(e.reason());
        }
    }
}

TEST(XmlSave, ReplacesTheFileAtomically) {
    test::ScratchDir dir;
    const auto file = dir.path() / "cfg.xml";
    test::WriteFile(file, "<old/>");
    ::chmod(file.c_str(), 0640);
    auto doc = Document::Parse("<new>1</new>");
    doc->Save(file);
    EXPECT_EQ(test::ReadFile(file), "<new>1</new>\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Through a symbolic link the linked file is replaced, and the link stays.
    const auto link = dir.path() / "link.xml";
    std::filesystem::create_symlink(file, link);
    Document::Parse("<linked/>")->Save(link);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test::ReadFile(file), "<linked/>\n");

    // Failures leave what was there and no temporary file behind.
    const auto folder = dir.path() / "busy";
    std::filesystem::create_directories(folder / "inside");
    EXPECT_THROW(doc->Save(folder), std::system_error);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "inside"));
    EXPECT_THROW(doc->Save(dir.path() / "missing" / "x.xml"), std::system_error);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"busy", "cfg.xml", "link.xml"}));
}

TEST(XmlSave, NewFileHonoursTheUmask) {
    test::ScratchDir dir;
    const mode_t old = ::umask(027);
    const auto file = dir.path() / "fresh.xml";
    Document::Parse("<a/>")->Save(file);
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace ke::xml

namespace ke::xml {
namespace {

// A character the encoding cannot carry in a comment would be saved as the literal text "&#8364;",
// in a name it would break the file: such documents are refused, on any thread and silently.
TEST(XmlSave, RefusesCharactersTheEncodingCannotCarry) {
    std::thread([] {
        test::StderrCapture capture;
        auto doc =
            Document::Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a><!--x--></a>");
        doc->DocumentElement().FirstChild().SetText(L"\u20ac");
        EXPECT_THROW(doc->Serialize(), DomError);
        auto named = Document::Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>");
        named->DocumentElement().AppendNewElement(L"n\u03a9");
        EXPECT_THROW(named->Serialize(), DomError);
        named->DocumentElement().AppendNewElement(L"n\u00e9");  // in Latin-1: fine
        EXPECT_EQ(capture.Stop(), "");
        doc->DocumentElement().FirstChild().SetText(L"\u00e9");
        EXPECT_EQ(doc->Serialize(),
                  "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a><!--\xE9--></a>\n");
        named->DocumentElement().RemoveChild(named->DocumentElement().FirstChild());
        EXPECT_EQ(named->Serialize(),
                  "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a><n\xE9/></a>\n");
    }).join();
}

}  // namespace
}  // namespace ke::xml
