/*
 * Changes XML configuration documents through their modify interface and checks the result on two
 * sides: what the views read from memory and what the file on disk holds. The fixture writes one
 * small document, opens it and takes the modify interface from that same configuration, so a
 * change made through one pointer shows through the other. The tests separate two kinds of
 * failure: a refused argument changes neither side, while a failed save returns an error but
 * leaves the new value in memory.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/configuration/config_fixture.h"

using ke::configuration::CConfigurationAccess;
using ke::configuration::MakeBooleanArray;
using ke::configuration::MakeByteArray;
using ke::configuration::MakeDoubleArray;
using ke::configuration::MakeLongArray;
using ke::configuration::MakeStringArray;
using ke::configuration::ReadBooleans;
using ke::configuration::SafeArrayPtr;

namespace ke::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class ModifyTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        // List holds "item" and "Item" so that a test can show names matching without regard to
        // case, and Other so that it can show a foreign sibling surviving.
        path = Write("m.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<Root><A><B>1</B><C>2</C></A>"
                     "<List><item>0</item><Item>1</Item><Other/></List></Root>");
        config = OpenPath(path);
        modify = Modify(config);
    }
    // Reads the file from disk on each call, so it shows what was really written and not what the
    // open document holds.
    std::string Saved() const { return ReadFile(NativeOf("m.xml")); }

    std::wstring path;
    CComPtr<IKeConfiguration> config;
    CComPtr<IKeConfigurationModify> modify;
};

TEST_F(ModifyTest, SetStringReplacesChildrenAndSavesAtOnce) {
    // A starts with the children B and C; setting a string on it drops both and leaves a single
    // text.
    ASSERT_EQ(modify->SetString(CComBSTR(L"A"), CComBSTR(L"text")), S_OK);
    // No save is called in between: the setter itself must have written the file by the time it
    // returns.
    EXPECT_THAT(Saved(), HasSubstr("<A>text</A>"));
    // A second configuration of the same path text shares the document.
    CComPtr<IKeConfiguration> other = OpenPath(path);
    EXPECT_EQ(Text(other, L"A"), "text");
}

TEST_F(ModifyTest, RefusedArgumentsLeaveDocumentAndFileUnchanged) {
    const std::string before = Saved();
    SafeArrayPtr strings = MakeStringArray({L"x"});
    SafeArrayPtr longs = MakeLongArray({1});
    SafeArrayPtr bytes = MakeByteArray({});
    // Two dimensions of two elements each, lower bound 0. The element type is the right one for a
    // string array, so only the number of dimensions can cause the refusal.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    SafeArrayPtr matrix(SafeArrayCreate(VT_BSTR, 2, bounds));
    struct Case {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT hr;
    };
    // The expected codes tell the causes apart: a missing pointer to the array gives E_POINTER, a
    // pointer to a null array an invalid argument, and a path that matches nothing gives not
    // found. The attribute case with the colon passes an empty value, which is allowed for
    // attributes, so it is the name that is refused.
    const Case cases[] = {
        {"empty value", [&] { return modify->SetString(CComBSTR(L"A"), CComBSTR(L"")); },
         KE_E_CONFIG_INVALID_ARGUMENT},
        {"empty path", [&] { return modify->SetString(nullptr, CComBSTR(L"v")); },
         KE_E_CONFIG_INVALID_ARGUMENT},
        {"no node", [&] { return modify->SetString(CComBSTR(L"Z"), CComBSTR(L"v")); },
         KE_E_CONFIG_NOT_FOUND},
        {"colon in attribute",
         [&] { return modify->SetAttribute(CComBSTR(L"A"), CComBSTR(L"p:x"), CComBSTR(L"")); },
         KE_E_CONFIG_INVALID_ARGUMENT},
        {"null attribute value",
         [&] { return modify->SetAttribute(CComBSTR(L"A"), CComBSTR(L"x"), nullptr); },
         KE_E_CONFIG_INVALID_ARGUMENT},
        {"null bytes", [&] { return modify->SetBytes(CComBSTR(L"A"), ArrayArg(nullptr)); },
         KE_E_CONFIG_INVALID_ARGUMENT},
        {"no pointer to bytes", [&] { return modify->SetBytes(CComBSTR(L"A"), nullptr); },
         E_POINTER},
        {"bytes of strings", [&] { return modify->SetBytes(CComBSTR(L"A"), ArrayArg(strings)); },
         KE_E_CONFIG_INVALID_ARGUMENT},
        {"no bytes", [&] { return modify->SetBytes(CComBSTR(L"A"), ArrayArg(bytes)); },
         KE_E_CONFIG_INVALID_ARGUMENT},
        {"longs as strings",
         [&] {
             return modify->SetStringArray(CComBSTR(L"List"), CComBSTR(L"Item"), ArrayArg(longs));
         },
         KE_E_CONFIG_INVALID_ARGUMENT},
        {"two dimensions",
         [&] {
             return modify->SetStringArray(CComBSTR(L"List"), CComBSTR(L"Item"), ArrayArg(matrix));
         },
         KE_E_CONFIG_INVALID_ARGUMENT},
        {"null array",
         [&] {
             return modify->SetLongArray(CComBSTR(L"List"), CComBSTR(L"Item"), ArrayArg(nullptr));
         },
         KE_E_CONFIG_INVALID_ARGUMENT},
        {"no pointer to an array",
         [&] { return modify->SetLongArray(CComBSTR(L"List"), CComBSTR(L"Item"), nullptr); },
         E_POINTER},
        {"slash in item",
         [&] {
             return modify->SetStringArray(CComBSTR(L"List"), CComBSTR(L"a/b"), ArrayArg(strings));
         },
         KE_E_CONFIG_INVALID_ARGUMENT},
        {"invalid element name",
         [&] {
             // An XML name cannot start with a digit. This shows up as a failed write and not as
             // an invalid argument, so the old items must still be there afterwards.
             return modify->SetStringArray(CComBSTR(L"List"), CComBSTR(L"1x"), ArrayArg(strings));
         },
         KE_E_CONFIG_WRITE_FAILED},
        {"empty remove path", [&] { return modify->RemoveNode(CComBSTR(L"")); },
         KE_E_CONFIG_INVALID_ARGUMENT},
        {"document element", [&] { return modify->RemoveNode(CComBSTR(L"/Root")); },
         KE_E_CONFIG_INVALID_ARGUMENT},
        {"nothing to remove", [&] { return modify->RemoveNode(CComBSTR(L"Z")); },
         KE_E_CONFIG_NOT_FOUND},
    };
    // The cases run one after another on the same document, and the file is compared after each,
    // so a stray change is reported with the case that made it.
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.hr) << c.what;
        EXPECT_EQ(Saved(), before) << c.what;
    }
    // The file alone would not reveal a change made only in memory. The text of List joins its
    // items "0" and "1"; Other adds nothing.
    EXPECT_EQ(Text(config, L"List"), "01");  // the invalid item name removed nothing
    CComPtr<IKeConfiguration> none;
    // With a missing parent AddNode reports a failed write, where SetString reports not found, and
    // the out pointer stays null.
    EXPECT_EQ(modify->AddNode(CComBSTR(L"Z"), CComBSTR(L"New"), &none.p), KE_E_CONFIG_WRITE_FAILED);
    EXPECT_FALSE(none);
}

TEST_F(ModifyTest, ArraySettersReplaceTheListAsAWhole) {
    SafeArrayPtr values = MakeStringArray({L"a", L"", L"b"});
    ASSERT_EQ(modify->SetStringArray(CComBSTR(L"List"), CComBSTR(L"Item"), ArrayArg(values)), S_OK);
    // Both "item" and "Item" are gone, Other stays, and the new items follow it in array order.
    // The empty string in the middle still gets its element, so three values give three items.
    EXPECT_THAT(Saved(), HasSubstr("<List><Other/><Item>a</Item><Item/><Item>b</Item></List>"));

    SafeArrayPtr flags = MakeBooleanArray({VARIANT_TRUE, VARIANT_FALSE});
    ASSERT_EQ(modify->SetBooleanArray(CComBSTR(L"List"), CComBSTR(L"Item"), ArrayArg(flags)), S_OK);
    SAFEARRAY* raw = nullptr;
    ASSERT_EQ(config->GetBooleanArray(CComBSTR(L"List"), CComBSTR(L"Item"), &raw), S_OK);
    SafeArrayPtr back(raw);
    // Exactly two values come back, so none of the three string items written before is left.
    EXPECT_THAT(*ReadBooleans(raw), ElementsAre(VARIANT_TRUE, VARIANT_FALSE));

    // An array without elements is valid here and clears the list, unlike a null array or empty
    // bytes, which are refused. The spelling "ITEM" still finds the Item elements.
    SafeArrayPtr empty = MakeDoubleArray({});
    ASSERT_EQ(modify->SetDoubleArray(CComBSTR(L"List"), CComBSTR(L"ITEM"), ArrayArg(empty)), S_OK);
    EXPECT_THAT(Saved(), HasSubstr("<List><Other/></List>"));
}

TEST_F(ModifyTest, AddNodeGivesAViewOnTheNewElement) {
    CComPtr<IKeConfiguration> entry;
    ASSERT_EQ(modify->AddNode(CComBSTR(L"A"), CComBSTR(L"Entry"), &entry.p), S_OK);
    EXPECT_EQ(Text(entry, L""), "");
    // An empty path means the view's own node, so the attribute lands on Entry, and the change
    // through this view saves the whole document.
    ASSERT_EQ(Modify(entry)->SetAttribute(CComBSTR(L""), CComBSTR(L"k"), CComBSTR(L"")), S_OK);
    EXPECT_THAT(Saved(), HasSubstr("<C>2</C><Entry k=\"\"/></A>"));
    ASSERT_EQ(modify->RemoveNode(CComBSTR(L"A/B")), S_OK);
    EXPECT_THAT(Saved(), HasSubstr("<A><C>2</C>"));
}

TEST_F(ModifyTest, SpecialAndNonAsciiTextRoundTripsThroughTheFile) {
    // Holds the markup characters, both quotes, the sequence "]]>" that may not stand unescaped in
    // XML text, and characters of two, three and four UTF-8 bytes.
    const std::wstring text = L"& < > \" ' \u00e4\u20ac\U0001F600 ]]>";
    ASSERT_EQ(modify->SetString(CComBSTR(L"A/B"), CComBSTR(text)), S_OK);
    ASSERT_EQ(modify->SetAttribute(CComBSTR(L"A"), CComBSTR(L"v"), CComBSTR(text)), S_OK);
    ASSERT_TRUE(xml::test::HaveXmllint());
    // A parser independent of the code under test must accept the file; exit code 0 means it is
    // well-formed.
    EXPECT_EQ(xml::test::Xmllint(NativeOf("m.xml")), 0);

    // A second access object does not share the open document, so the values below come from the
    // file and not from memory.
    CComPtr<IKeConfigurationAccess2> second = NewConfigurationAccess(&broker);
    ASSERT_TRUE(second);
    CComPtr<IKeConfiguration> reread;
    ASSERT_EQ(second->GetConfiguration(CComBSTR(path), &reread.p), S_OK);
    EXPECT_EQ(Text(reread, L"A/B"), win32::WideToUtf8(text));
    EXPECT_EQ(Text(reread, L"A/@v"), win32::WideToUtf8(text));
}

TEST_F(ModifyTest, AFailedSaveKeepsTheChangeInMemory) {
    // The file's place is taken by a folder that nothing can be renamed over.
    std::filesystem::remove(NativeOf("m.xml"));
    std::filesystem::create_directories(NativeOf("m.xml") / "inside");
    const Reported r =
        Report([&] { return modify->SetString(CComBSTR(L"A/B"), CComBSTR(L"memory")); });
    EXPECT_EQ(r.hr, KE_E_CONFIG_WRITE_FAILED);
    EXPECT_THAT(r.description, HasSubstr("string memory"));
    // The change is not rolled back when the save fails.
    EXPECT_EQ(Text(config, L"A/B"), "memory");
    EXPECT_TRUE(std::filesystem::is_directory(NativeOf("m.xml") / "inside"));
}

// A document whose file the user may not write (mode 0444, the read-only attribute) is never
// replaced: the change fails and the file keeps its content and mode.
TEST_F(ModifyTest, AReadOnlyFileStaysAsItWas) {
    const std::string before = ReadFile(NativeOf("m.xml"));
    // Replacing a file by rename needs rights on the folder, not on the file, so mode 0444 alone
    // would not stop it.
    std::filesystem::permissions(NativeOf("m.xml"), std::filesystem::perms(0444));
    EXPECT_EQ(modify->SetString(CComBSTR(L"A/B"), CComBSTR(L"changed")), KE_E_CONFIG_WRITE_FAILED);
    EXPECT_EQ(ReadFile(NativeOf("m.xml")), before);
    EXPECT_EQ(std::filesystem::status(NativeOf("m.xml")).permissions(),
              std::filesystem::perms(0444));
}

TEST_F(ModifyTest, StreamDocumentsChangeInMemoryOnly) {
    MemoryStream stream("<Root><A>1</A></Root>", L"memory");
    CComPtr<IKeConfiguration> fromStream;
    ASSERT_EQ(access->GetConfigurationFromStream(&stream, &fromStream.p), S_OK);
    // A stream document has no file to save to, so the call fails although the value is changed.
    EXPECT_EQ(Modify(fromStream)->SetString(CComBSTR(L"A"), CComBSTR(L"2")),
              KE_E_CONFIG_WRITE_FAILED);
    EXPECT_EQ(Text(fromStream, L"A"), "2");
}

// An error text quotes at most 256 characters of a value, then "…": a failed change of a long
// value reports a description of ordinary length.
TEST_F(ModifyTest, ErrorTextsQuoteNoWholeValue) {
    MemoryStream stream("<Root><A>1</A></Root>", L"memory");
    CComPtr<IKeConfiguration> fromStream;
    ASSERT_EQ(access->GetConfigurationFromStream(&stream, &fromStream.p), S_OK);
    // The lengths lie at the limit, one above it and far above it: 256 is quoted whole, 257 is the
    // first to be cut.
    for (const std::size_t length : {256u, 257u, 800000u}) {
        const std::wstring value(length, L'\u00e4');
        const Reported r = Report(
            [&] { return Modify(fromStream)->SetString(CComBSTR(L"A"), CComBSTR(value.c_str())); });
        EXPECT_EQ(r.hr, KE_E_CONFIG_WRITE_FAILED);
        const std::string kept = win32::WideToUtf8(std::wstring(256, L'\u00e4'));
        // The trailing space proves where the quote ends: directly after the value at 256, after
        // the ellipsis otherwise.
        EXPECT_THAT(r.description, HasSubstr(length == 256 ? kept + " " : kept + "\u2026 "));
        EXPECT_THAT(r.description, Not(HasSubstr(kept + win32::WideToUtf8(L"\u00e4"))));
        // The size counts bytes: 256 characters of two bytes make 512, which leaves room for the
        // rest of the sentence.
        EXPECT_LT(r.description.size(), 1000u);
    }
}

}  // namespace
}  // namespace ke::test
