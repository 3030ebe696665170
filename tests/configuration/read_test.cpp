/*
 * Checks reading: how XPath expressions select text, nodes and arrays, and which code and
 * description each kind of failure gives. Most tests open the same small document, read through a
 * configuration or a view on one of its nodes, and use Report where the error text matters. Views
 * share one document, so a change through one is seen by the others.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/configuration/config_fixture.h"

namespace ke::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The tests rely on details of this text: two Value elements for order and indexes, items that are
// not numbers for failed conversions, and Other to show that only the named items are read.
constexpr const char* kDocument =
    "<?xml version=\"1.0\"?>\n"
    "<Root id=\"7\"><Name>Alpha</Name><Section><Value>12</Value><Value>-3</Value></Section>"
    "<List><Item>a</Item><Item>b</Item><Other>x</Other></List></Root>";

class ReadTest : public ConfigTest {};

TEST_F(ReadTest, PathsSelectTheirTextRelativeToTheView) {
    CComPtr<IKeConfiguration> config = Open(kDocument);
    EXPECT_EQ(Text(config, L"Name"), "Alpha");
    EXPECT_EQ(Text(config, L"@id"), "7");
    EXPECT_EQ(Text(config, L"/Root/Section/Value"), "12");  // the first in document order
    // Name gives "Alpha", the two Value elements "12" and "-3", and the list "a", "b" and "x",
    // with nothing put between them.
    EXPECT_EQ(Text(config, L""), "Alpha12-3abx");           // all descendant text joined

    CComPtr<IKeConfiguration> section;
    ASSERT_EQ(config->GetNode(CComBSTR(L"Section"), &section.p), S_OK);
    // XPath positions start at 1, so [2] is the second Value.
    EXPECT_EQ(Text(section, L"Value[2]"), "-3");
    EXPECT_EQ(Text(section, L"/Root/Name"), "Alpha");  // absolute paths start at the document
    EXPECT_EQ(Text(section, L""), "12-3");
}

TEST_F(ReadTest, MissingNodesAndBadExpressionsReportTheirPath) {
    CComPtr<IKeConfiguration> config = Open(kDocument);
    // A missing node, a syntax error and an undeclared prefix. GetString gives one code for the
    // three; the calls in the next test tell a refused expression from a missing node.
    for (const wchar_t* path : {L"Nothing", L"Name[", L"undeclared:Name"}) {
        CComBSTR value;
        const Reported r = Report([&] { return config->GetString(CComBSTR(path), &value); });
        EXPECT_EQ(r.hr, KE_E_CONFIG_NOT_FOUND) << win32::WideToUtf8(path);
        EXPECT_THAT(r.description, HasSubstr(win32::WideToUtf8(path)));
        // The out string stays null on failure.
        EXPECT_FALSE(value);
    }
}

// An expression the engine refuses is no missing node: each call answers its own code for the
// refusal, and the description carries the engine's reason.
TEST_F(ReadTest, RefusedExpressionsAnswerTheCallsOwnCodeWithTheEnginesReason) {
    CComPtr<IKeConfiguration> config = Open(kDocument);
    CComPtr<IKeConfigurationModify> modify = Modify(config);
    struct Case {
        const char* call;
        HRESULT hr;
        std::function<HRESULT(BSTR)> run;
    };
    // The order matters: the exact messages further down are checked through cases[0] and
    // cases[2].
    const Case cases[] = {
        {"GetNode", KE_E_CONFIG_UNEXPECTED,
         [&](BSTR p) {
             CComPtr<IKeConfiguration> node;
             return config->GetNode(p, &node.p);
         }},
        {"GetNodes", KE_E_CONFIG_UNEXPECTED,
         [&](BSTR p) {
             CComPtr<IKeConfigurationNodes> nodes;
             return config->GetNodes(p, &nodes.p);
         }},
        {"GetBooleanArray", KE_E_CONFIG_CONVERSION_FAILED,
         [&](BSTR p) {
             SAFEARRAY* values = nullptr;
             const HRESULT hr = config->GetBooleanArray(p, CComBSTR(L"Item"), &values);
             // The out pointer must not be left with a partly filled array when the expression is
             // refused.
             EXPECT_EQ(values, nullptr);
             return hr;
         }},
        {"SetString", KE_E_CONFIG_WRITE_FAILED,
         [&](BSTR p) { return modify->SetString(p, CComBSTR(L"v")); }},
        {"SetAttribute", KE_E_CONFIG_WRITE_FAILED,
         [&](BSTR p) { return modify->SetAttribute(p, CComBSTR(L"a"), CComBSTR(L"v")); }},
        {"SetLongArray", KE_E_CONFIG_WRITE_FAILED,
         [&](BSTR p) {
             SafeArrayPtr values = MakeLongArray({1});
             return modify->SetLongArray(p, CComBSTR(L"Item"), ArrayArg(values));
         }},
    };
    // Bad syntax, a prefix nobody declared, a result that is not a node set.
    for (const wchar_t* path : {L"List[", L"undeclared:List", L"count(List)"}) {
        for (const Case& c : cases) {
            // Names the call and the path in a failure message, since one loop body covers 18
            // combinations.
            SCOPED_TRACE(std::string(c.call) + " " + win32::WideToUtf8(path));
            const Reported r = Report([&] { return c.run(CComBSTR(path)); });
            EXPECT_EQ(r.hr, c.hr);
            EXPECT_THAT(r.description, HasSubstr("XPath expression"));
        }
    }
    // GetNode puts the engine's reason after its own general sentence, and the reason quotes the
    // expression.
    const Reported node = Report([&] { return cases[0].run(CComBSTR(L"count(List)")); });
    EXPECT_EQ(node.description,
              "Framework error: An unexpected configuration error occurred. An unexpected error "
              "occured during GetNode(): the XPath expression 'count(List)' does not select "
              "nodes");
    // The array getter joins path and item name with a slash before evaluating, so the message
    // quotes count(List)/Item and not the path that was passed.
    const Reported array = Report([&] { return cases[2].run(CComBSTR(L"count(List)")); });
    EXPECT_EQ(array.description,
              "Framework error: The value at count(List)/Item cannot be read as Array: invalid "
              "XPath expression 'count(List)/Item'.");
    // Three of the calls are setters, so the file must still match the original text byte for
    // byte.
    EXPECT_EQ(ReadFile(NativeOf("config.xml")), kDocument) << "nothing was changed";
}

TEST_F(ReadTest, AnUnexpectedFailureWithoutDetailsEndsItsSentence) {
    EXPECT_EQ(Report([] { return ReportHr(nullptr, KE_E_CONFIG_UNEXPECTED); }).description,
              "Framework error: An unexpected configuration error occurred.");
}

TEST_F(ReadTest, PrefixesOfTheDocumentElementAreBoundAndOthersAreNot) {
    CComPtr<IKeConfiguration> config = Open(
        "<dml:R xmlns:dml=\"urn:d\"><dml:A>1</dml:A>"
        "<B xmlns:deep=\"urn:x\"><deep:C>2</deep:C></B></dml:R>");
    EXPECT_EQ(Text(config, L"/dml:R/dml:A"), "1");
    // deep is declared on B, below the document element, so paths cannot use it even where the
    // element itself is in scope.
    EXPECT_EQ(Text(config, L"B/deep:C"), "<failed 0x840E0702>");

    CComPtr<IKeConfiguration> plain = Open("<R xmlns=\"urn:default\"><A>1</A></R>", "d.xml");
    // The default namespace puts A in urn:default, while an XPath 1.0 name without a prefix means
    // no namespace.
    EXPECT_EQ(Text(plain, L"A"), "<failed 0x840E0702>");  // unprefixed steps select nothing
    CComPtr<IKeConfiguration2> named = CComPtr<IKeConfiguration>(config).TryAs<IKeConfiguration2>();
    CComBSTR name;
    ASSERT_EQ(named->GetNodeName(&name), S_OK);
    // The name comes back with its prefix as written in the document.
    EXPECT_EQ(Narrow(name), "dml:R");
}

TEST_F(ReadTest, ArraysReadEveryItemInDocumentOrder) {
    CComPtr<IKeConfiguration> config = Open(kDocument);
    SAFEARRAY* raw = nullptr;
    ASSERT_EQ(config->GetStringArray(CComBSTR(L"List"), CComBSTR(L"Item"), &raw), S_OK);
    // Takes ownership before raw is used again for the next call.
    SafeArrayPtr strings(raw);
    EXPECT_THAT(*ReadStrings(strings.get()), ElementsAre(L"a", L"b"));

    // A path ending in a slash makes a descendant step.
    ASSERT_EQ(config->GetLongArray(CComBSTR(L"/Root/"), CComBSTR(L"Value"), &raw), S_OK);
    SafeArrayPtr longs(raw);
    EXPECT_THAT(*ReadLongs(longs.get()), ElementsAre(12, -3));

    const Reported none = Report(
        [&] { return config->GetStringArray(CComBSTR(L"List"), CComBSTR(L"Missing"), &raw); });
    EXPECT_EQ(none.hr, KE_E_CONFIG_NOT_FOUND);
    EXPECT_THAT(none.description, HasSubstr(": List"));
    // raw still pointed at the array of longs before this call, so null here shows that the getter
    // clears its out pointer on failure.
    EXPECT_EQ(raw, nullptr);

    // The items are "a" and "b". The nodes exist, so this is a failed conversion and not a missing
    // node.
    const Reported bad =
        Report([&] { return config->GetLongArray(CComBSTR(L"List"), CComBSTR(L"Item"), &raw); });
    EXPECT_EQ(bad.hr, KE_E_CONFIG_CONVERSION_FAILED);
    EXPECT_THAT(bad.description, HasSubstr("List/Item"));
    EXPECT_EQ(Report([&] { return config->GetLongArray(CComBSTR(L"List"), nullptr, &raw); }).hr,
              KE_E_CONFIG_INVALID_ARGUMENT);
}

TEST_F(ReadTest, NodeRequestsRefuseEmptyPathsAndShareTheDocument) {
    CComPtr<IKeConfiguration> config = Open(kDocument);
    CComPtr<IKeConfiguration> node;
    // GetNode refuses an empty path, although GetString accepts one and reads the view's own text.
    EXPECT_EQ(config->GetNode(CComBSTR(L""), &node.p), KE_E_CONFIG_INVALID_ARGUMENT);
    EXPECT_EQ(config->GetNode(CComBSTR(L"Nothing"), &node.p), KE_E_CONFIG_NOT_FOUND);
    CComPtr<IKeConfigurationNodes> nodes;
    EXPECT_EQ(config->GetNodes(nullptr, &nodes.p), KE_E_CONFIG_INVALID_ARGUMENT);

    // "." is the way to get a second view on the same node. The change made through it must then
    // show in config.
    ASSERT_EQ(config->GetNode(CComBSTR(L"."), &node.p), S_OK);
    ASSERT_EQ(Modify(node)->SetString(CComBSTR(L"Name"), CComBSTR(L"Beta")), S_OK);
    EXPECT_EQ(Text(config, L"Name"), "Beta");
}

TEST_F(ReadTest, ASubViewWhoseNodeWasRemovedStillReads) {
    CComPtr<IKeConfiguration> config = Open(kDocument);
    CComPtr<IKeConfiguration> section;
    ASSERT_EQ(config->GetNode(CComBSTR(L"Section"), &section.p), S_OK);
    ASSERT_EQ(Modify(config)->RemoveNode(CComBSTR(L"Section")), S_OK);
    // Removal detaches the node from the tree but does not end the view: relative paths below it
    // still work, while the document no longer finds it.
    EXPECT_EQ(Text(section, L"Value"), "12");
    EXPECT_EQ(Text(config, L"Section"), "<failed 0x840E0702>");
    // The view outlives its configuration and the access object, and still reads.
    config.Release();
    // With config gone as well, only the view itself can keep the document alive.
    access.Release();
    EXPECT_EQ(Text(section, L""), "12-3");
}

TEST_F(ReadTest, GettersLogPathAndResult) {
    CComPtr<IKeConfiguration> config = Open(kDocument);
    LONG value = 0;
    ASSERT_EQ(config->GetLong(CComBSTR(L"Section/Value"), &value), S_OK);
    // One GetLong call must log two lines, because it reads the text through GetString first and
    // then converts it.
    const std::vector<std::string> lines = log.Lines();
    EXPECT_THAT(lines, Contains(HasSubstr("CConfiguration::GetString Path<Section/Value> "
                                          "Result<12>")));
    EXPECT_THAT(lines,
                Contains(HasSubstr("CConfiguration::GetLong Path<Section/Value> Result<12>")));
}

}  // namespace
}  // namespace ke::test
