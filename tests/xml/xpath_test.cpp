#include "platform/xml/xml.h"
#include "tests/xml/test_support.h"
#include "tests/support/run_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace ke::xml {
namespace {

// The prefixes dml and x are declared on the document element, but deep only on the v inside the
// second Entry. The tests use that difference to tell bound prefixes from unbound ones.
const char* const kMarkup =
    "<dml:Velm xmlns:dml='urn:dml' xmlns:x='urn:x' Name='root'>"
    "<Entry id='1'><x:v>one</x:v></Entry>"
    "<Entry id='2'><deep:v xmlns:deep='urn:deep'>two</deep:v></Entry>"
    "</dml:Velm>";

// Flattens nodes to "name=text" so that a whole selection, order included, can be compared at
// once.
std::vector<std::wstring> Names(const std::vector<Node>& nodes) {
    std::vector<std::wstring> out;
    for (const auto& n : nodes)
        out.push_back(n.Name() + L"=" + n.Text());
    return out;
}

// Prefixes that the document element declares are bound; others are a failed selection, which
// differs from selecting nothing.
TEST(XmlXPath, BindsPrefixesOfTheDocumentElementOnly) {
    auto doc = Document::Parse(kMarkup);
    Node root = doc->DocumentElement();
    EXPECT_EQ(root.SelectSingleNode(L"/dml:Velm"), root);
    EXPECT_EQ(root.SelectSingleNode(L"Entry/x:v").Text(), L"one");
    EXPECT_FALSE(root.SelectSingleNode(L"Entry/x:missing"));
    // The element exists, but its prefix is declared below the document element, so the expression
    // fails instead of matching.
    EXPECT_THROW(root.SelectSingleNode(L"Entry/deep:v"), SelectionError);
    EXPECT_THROW(root.SelectNodes(L"/nope:Velm"), SelectionError);
}

TEST(XmlXPath, DefaultNamespaceMakesUnprefixedStepsSelectNothing) {
    auto doc = Document::Parse("<Config xmlns='urn:c'><Item>a</Item></Config>");
    Node root = doc->DocumentElement();
    // In XPath 1.0 an unprefixed name means no namespace, whatever default namespace the document
    // has, so this matches nothing and does not throw.
    EXPECT_FALSE(root.SelectSingleNode(L"/Config"));
    EXPECT_TRUE(root.SelectNodes(L"Item").empty());
    EXPECT_EQ(root.SelectSingleNode(L"*").Text(), L"a");  // the wildcard still matches
}

TEST(XmlXPath, ExplicitSelectionNamespacesReplaceTheBindings) {
    auto doc = Document::Parse("<Config xmlns='urn:c'><Item>a</Item></Config>");
    // Either quote style is accepted around the URI.
    doc->SetSelectionNamespaces(L"xmlns:c='urn:c' xmlns:o=\"urn:other\"");
    Node root = doc->DocumentElement();
    EXPECT_EQ(root.SelectSingleNode(L"/c:Config/c:Item").Text(), L"a");
    // The prefix o is bound, so this is an empty result, not an error.
    EXPECT_FALSE(root.SelectSingleNode(L"o:Item"));

    // In order: no value, an unclosed quote, a prefix other than xmlns, an empty name, no space
    // between declarations, and a name starting with a digit.
    for (const wchar_t* bad : {L"xmlns:c", L"xmlns:c='urn", L"xml:c='u'", L"xmlns:='u'",
                               L"xmlns:c='u'xmlns:d='v'", L"xmlns:1c='u'"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(bad)));
        EXPECT_THROW(doc->SetSelectionNamespaces(bad), SelectionError);
    }
    EXPECT_EQ(root.SelectSingleNode(L"c:Item").Text(), L"a");  // unchanged by the refusals
    // An empty string drops the explicit bindings. The document declares only a default namespace,
    // so c is unknown again.
    doc->SetSelectionNamespaces(L"");
    EXPECT_THROW(root.SelectSingleNode(L"c:Item"), SelectionError);
}

TEST(XmlXPath, RefusesResultsThatAreNotNodes) {
    auto doc = Document::Parse(kMarkup);
    Node root = doc->DocumentElement();
    // Covers numbers, strings and booleans, a syntax error, namespace nodes and an empty
    // expression.
    for (const wchar_t* expression : {L"count(Entry)", L"string(@Name)", L"1 = 1", L"2 + 3",
                                      L"Entry[", L"//x:v/namespace::*", L"namespace::dml", L""}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(expression)));
        EXPECT_THROW(root.SelectNodes(expression), SelectionError);
    }
    // The length 7 keeps the NUL and the x. If the text were cut at the NUL, it would become the
    // valid expression "Entry" and select two nodes.
    EXPECT_THROW(root.SelectNodes(std::wstring(L"Entry\0x", 7)), SelectionError);
}

TEST(XmlXPath, SelectsInDocumentOrderFromTheContext) {
    auto doc = Document::Parse(kMarkup);
    Node root = doc->DocumentElement();
    // The union names the second entry first, yet the result follows document order.
    EXPECT_EQ(Names(root.SelectNodes(L"Entry[@id='2'] | Entry[@id='1']")),
              (std::vector<std::wstring>{L"Entry=one", L"Entry=two"}));
    Node second = root.SelectSingleNode(L"Entry[2]");
    EXPECT_EQ(second.SelectSingleNode(L"@id").Text(), L"2");
    EXPECT_EQ(second.SelectSingleNode(L"."), second);
    EXPECT_EQ(second.SelectSingleNode(L"/dml:Velm/@Name").Text(), L"root");  // absolute
    EXPECT_EQ(second.SelectSingleNode(L"..").Name(), L"dml:Velm");
    EXPECT_TRUE(second.SelectNodes(L"nothing").empty());
    // A predicate as the packing-list check writes it.
    auto list = Document::Parse(
        "<L><File><Signed>TRUE</Signed><Name>a</Name></File><File><Signed>1</Signed>"
        "<Name>b</Name></File><File><Signed>no</Signed><Name>c</Name></File></L>");
    // translate turns "TRUE" into "true", so file a matches; b matches through '1', and "no" meets
    // neither condition.
    EXPECT_EQ(Names(list->DocumentElement().SelectNodes(
                  L"/L/File[translate(Signed, 'TRUE','true') = 'true' or Signed='1']/Name")),
              (std::vector<std::wstring>{L"Name=a", L"Name=b"}));
}

// Selections reuse evaluation state between calls: a failed expression leaves nothing behind
// for the next one, whatever its context node.
TEST(XmlXPath, AFailedSelectionDoesNotDisturbTheNext) {
    auto doc = Document::Parse(kMarkup);
    Node root = doc->DocumentElement();
    Node second = root.SelectSingleNode(L"Entry[2]");
    for (int round = 0; round < 3; ++round) {
        EXPECT_THROW(root.SelectNodes(L"Entry["), SelectionError);
        // Unlike "Entry[", this expression is well-formed and fails only because its result is a
        // number, so both kinds of failure come before the working selections.
        EXPECT_THROW(second.SelectSingleNode(L"count(*)"), SelectionError);
        EXPECT_EQ(second.SelectSingleNode(L"@id").Text(), L"2");
        EXPECT_EQ(Names(root.SelectNodes(L"Entry/x:v")), (std::vector<std::wstring>{L"x:v=one"}));
    }
}

// Threads selecting on one document at once each get their own answers.
TEST(XmlXPath, ThreadsSelectOnOneDocumentAtOnce) {
    auto doc = Document::Parse(kMarkup);
    const Node root = doc->DocumentElement();
    std::atomic<int> wrong{0};
    ke::test::RunThreads(8, [&](int t) {
        for (int i = 0; i < 200; ++i) {
            // Alternates by iteration and thread, so threads with odd and even t ask for different
            // entries at the same i, and an answer meant for another thread would show up as a
            // wrong id.
            const bool first = (i + t) % 2 == 0;
            const Node entry = root.SelectSingleNode(first ? L"Entry[@id='1']" : L"Entry[2]");
            if (entry.SelectSingleNode(L"@id").Text() != (first ? L"1" : L"2"))
                ++wrong;
            // A failing selection is mixed in on every pass; reaching the increment means that it
            // did not throw.
            try {
                root.SelectNodes(L"Entry[");
                ++wrong;
            } catch (const SelectionError&) {
            }
        }
    });
    EXPECT_EQ(wrong.load(), 0);
}

// Expressions are compiled once and shared between documents and threads: a prefix still
// means what each document binds it to when the expression runs.
TEST(XmlXPath, SharedExpressionsResolvePrefixesPerDocument) {
    auto one = Document::Parse("<r xmlns:p='urn:one'><p:v>one</p:v><o:v xmlns:o='urn:two'/></r>");
    auto two = Document::Parse("<r xmlns:p='urn:two'><o:v xmlns:o='urn:one'/><p:v>two</p:v></r>");
    auto none = Document::Parse("<r><v>none</v></r>");
    std::atomic<int> wrong{0};
    ke::test::RunThreads(8, [&](int t) {
        for (int i = 0; i < 200; ++i) {
            const Node root = ((i + t) % 2 == 0 ? one : two)->DocumentElement();
            const std::wstring expected = (i + t) % 2 == 0 ? L"one" : L"two";
            if (root.SelectSingleNode(L"p:v").Text() != expected ||
                root.SelectNodes(L"/r/p:v").size() != 1)
                ++wrong;
            try {
                none->DocumentElement().SelectNodes(L"p:v");
                ++wrong;
            } catch (const SelectionError&) {
            }
        }
    });
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace ke::xml
