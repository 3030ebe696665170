/*
 * These tests change documents through Node handles and check the result in the live tree, in the
 * serialized text or after a reparse. Two themes run through them. Handles must stay usable
 * whatever happens to the tree, be it removal, replaced children, a move to another document or
 * the release of the document's last named owner. And an edit must either give XML that loads
 * again with the same content or throw DomError and leave the tree as it was.
 */
#include "platform/xml/xml.h"
#include "tests/xml/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ke::xml {
namespace {

// Checks type, name and text for each kind of node through the one handle type. The text of an
// element or the document joins text and CDATA below it, here "t" and "c", and leaves out comments
// and processing instructions.
TEST(XmlNode, NamesAndTypesOfNodeKinds) {
    auto doc = Document::Parse(
        "<p:r xmlns:p='urn:p' p:a='1' b='2'>t<![CDATA[c]]><!--m--><?pi data?><e/></p:r>");
    Node root = doc->DocumentElement();
    struct Case {
        Node node;
        NodeType type;
        const wchar_t* name;
        const wchar_t* text;
    };
    // CDATA is picked by position, because text() with SelectSingleNode yields the first match,
    // which is the plain text before it.
    const std::vector<Case> cases = {
        {doc->AsNode(), NodeType::Document, L"#document", L"tc"},
        {root, NodeType::Element, L"p:r", L"tc"},
        {root.SelectSingleNode(L"@p:a"), NodeType::Attribute, L"p:a", L"1"},
        {root.SelectSingleNode(L"@b"), NodeType::Attribute, L"b", L"2"},
        {root.SelectSingleNode(L"text()"), NodeType::Text, L"#text", L"t"},
        {root.Children()[1], NodeType::CData, L"#cdata-section", L"c"},
        {root.SelectSingleNode(L"comment()"), NodeType::Comment, L"#comment", L"m"},
        {root.SelectSingleNode(L"processing-instruction()"), NodeType::ProcessingInstruction, L"pi",
         L"data"},
        {root.SelectSingleNode(L"e"), NodeType::Element, L"e", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        // An assertion, because reading a null handle throws, as the last check of this test
        // shows.
        ASSERT_TRUE(c.node);
        EXPECT_EQ(c.node.Type(), c.type);
        EXPECT_EQ(c.node.Name(), c.name);
        EXPECT_EQ(c.node.Text(), c.text);
    }
    // The DOM gives attributes and the document no parent.
    EXPECT_FALSE(root.SelectSingleNode(L"@b").Parent());
    EXPECT_FALSE(doc->AsNode().Parent());
    EXPECT_EQ(root.Parent(), doc->AsNode());
    EXPECT_EQ(root.GetAttribute(L"p:a"), L"1");
    // Attributes are looked up by their full name with prefix, so "a" does not find p:a.
    EXPECT_EQ(root.GetAttribute(L"a"), std::nullopt);
    EXPECT_THROW(Node().Name(), DomError);
}

TEST(XmlNode, TextKeepsWhiteSpaceAndJoinsDescendants) {
    auto doc = Document::Parse("<a>\n  <b> x </b>\n  <c>y<d>z</d></c>\n</a>");
    // The pieces in order are a line break and two blanks, " x ", another break and two blanks,
    // "y", "z" and the last break. Three blanks therefore precede the x, and nothing is trimmed or
    // collapsed.
    EXPECT_EQ(doc->DocumentElement().Text(), L"\n   x \n  yz\n");
}

// Special and non-ASCII characters survive set, save and reload, and the file is well-formed
// for an independent parser too.
TEST(XmlNode, TextAndAttributesRoundTripThroughSave) {
    // Each value targets a way to lose data. Text that already looks escaped must come back
    // literally and not be decoded once too often. A parser turns a raw CR LF into LF, and raw
    // tabs and line breaks in attributes into blanks, so these survive only if written as
    // character references. U+1F600 lies beyond the 16-bit range.
    const std::vector<std::wstring> values = {
        L"& < > \" '",       L"&amp; &#38; &lt;",   L"]]> --", L"\u00e9\u00df\u4e2d\U0001F600",
        L" lead and trail ", L"line\r\nbreak\ttab", L"",
    };
    test::ScratchDir dir;
    for (const auto& value : values) {
        SCOPED_TRACE(testing::PrintToString(value));
        // The element starts with text and a child element, so setting the text has to replace
        // both.
        auto doc = Document::Parse("<r><e>old<k/></e></r>");
        Node e = doc->DocumentElement().SelectSingleNode(L"e");
        e.SetText(value);
        e.SetAttribute(L"v", value);
        e.SetAttribute(L"v", value);  // replacing an attribute as well as creating it
        const auto file = dir.path() / "round.xml";
        doc->Save(file);
        // The outside check runs only where the tool is installed; the reparse below runs
        // everywhere.
        if (test::HaveXmllint()) {
            EXPECT_EQ(test::Xmllint(file), 0) << test::ReadFile(file);
        }
        auto back = Document::ParseFile(file);
        Node e2 = back->DocumentElement().SelectSingleNode(L"e");
        EXPECT_EQ(e2.Text(), value);
        EXPECT_EQ(e2.GetAttribute(L"v"), value);
        // An empty value leaves no text node behind, and any other value comes back as exactly one
        // node, not split at the escaped characters.
        EXPECT_EQ(e2.Children().size(), value.empty() ? 0u : 1u);
    }
}

TEST(XmlNode, RefusesTextAndNamesThatWouldNotReload) {
    auto doc = Document::Parse("<r xmlns:p='urn:p'><!--c--><?pi d?><![CDATA[x]]></r>");
    Node r = doc->DocumentElement();
    // None of these characters may appear in XML 1.0, not even as a reference. The length 4 keeps
    // the embedded NUL in the string, which would otherwise end it, and the lone surrogate is
    // built from its number because a literal cannot name it.
    for (const std::wstring& bad :
         {std::wstring(L"a\u0001b"), std::wstring(L"nul\0", 4),
          std::wstring(1, static_cast<wchar_t>(0xD800)), std::wstring(L"\uFFFE")}) {
        EXPECT_THROW(r.SetText(bad), DomError);
        EXPECT_THROW(r.SetAttribute(L"a", bad), DomError);
    }
    // The children are, in order, a comment, a processing instruction and a CDATA section. Each
    // refuses the text that would end it early or break its syntax; a comment also refuses a final
    // hyphen, which would run into its closing mark.
    EXPECT_THROW(r.Children()[0].SetText(L"a--b"), DomError);
    EXPECT_THROW(r.Children()[0].SetText(L"ends-"), DomError);
    EXPECT_THROW(r.Children()[1].SetText(L"a?>"), DomError);
    EXPECT_THROW(r.Children()[2].SetText(L"a]]>"), DomError);
    EXPECT_THROW(doc->AsNode().SetText(L"x"), DomError);

    // "p:x" is refused although the root declares p: a newly created element stands outside the
    // tree, where no such declaration is in scope.
    for (const wchar_t* name : {L"", L"1a", L"a b", L"p:x", L"a<", L"-a"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        EXPECT_THROW(doc->CreateElement(name), DomError);
    }
    // Namespace declarations cannot be made by way of attributes, and a prefix must be declared
    // where the attribute goes, which q is not.
    for (const wchar_t* name : {L"", L"1a", L"xmlns", L"xmlns:q", L"q:a", L"a:"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        EXPECT_THROW(r.SetAttribute(name, L"v"), DomError);
    }
    r.SetAttribute(L"p:a", L"ns");  // a prefix in scope
    // The xml prefix is bound by the namespace standard itself and needs no declaration.
    r.SetAttribute(L"xml:lang", L"de");
    EXPECT_EQ(r.SelectSingleNode(L"@p:a").Text(), L"ns");
    EXPECT_EQ(Document::Parse(doc->Serialize())->DocumentElement().GetAttribute(L"xml:lang"),
              L"de");
    EXPECT_EQ(r.Children().size(), 3u);  // nothing changed by the refusals
}

TEST(XmlNode, SetTextReplacesChildrenWhichStayReadable) {
    auto doc = Document::Parse("<r><e>a<k>b</k>c</e></r>");
    Node e = doc->DocumentElement().SelectSingleNode(L"e");
    Node k = e.SelectSingleNode(L"k");
    // The text node "a", taken before the change to show that a replaced text node stays readable
    // as well as an element.
    Node a = e.FirstChild();
    e.SetText(L"new");
    EXPECT_EQ(e.Children().size(), 1u);
    EXPECT_EQ(e.Text(), L"new");
    EXPECT_EQ(k.Text(), L"b");  // under ASan: the old children are not freed
    EXPECT_EQ(a.Text(), L"a");
    EXPECT_FALSE(k.Parent());
}

TEST(XmlNode, RemovedNodeStaysReadableAndCanReturn) {
    auto doc = Document::Parse("<r><a x='1'><b>t</b></a><c/></r>");
    Node r = doc->DocumentElement();
    Node a = r.SelectSingleNode(L"a");
    Node b = a.SelectSingleNode(L"b");
    Node removed = r.RemoveChild(a);
    // RemoveChild returns a handle to the same node, not to a copy.
    EXPECT_EQ(removed, a);
    EXPECT_FALSE(a.Parent());
    EXPECT_EQ(b.Text(), L"t");
    EXPECT_EQ(a.GetAttribute(L"x"), L"1");
    EXPECT_FALSE(r.SelectSingleNode(L"a"));
    EXPECT_EQ(a.SelectSingleNode(L"b"), b);    // a removed subtree can still be queried
    EXPECT_THROW(r.RemoveChild(a), DomError);  // no longer its child
    // Here b is a descendant of a and was at no time a direct child of r; only direct children can
    // be removed.
    EXPECT_THROW(r.RemoveChild(b), DomError);

    r.AppendChild(a);  // back into the tree, now after c
    // With c now first, the returned node is the second element.
    EXPECT_EQ(r.SelectSingleNode(L"*[2]"), a);
    r.RemoveChild(r.SelectSingleNode(L"c"));  // stays buried until the document goes
    r.RemoveChild(a);
    // The parent is itself detached at this point, and editing inside a detached subtree works the
    // same way. It leaves a with no text.
    b.Parent().RemoveChild(b);
    doc.reset();  // the document is freed while handles remain: they keep it
    EXPECT_EQ(b.OwnerDocument()->DocumentElement().Children().size(), 0u);
    EXPECT_EQ(a.Text(), L"");
}

TEST(XmlNode, TreeRules) {
    auto doc = Document::Parse("<r><a><b/></a></r>");
    Node r = doc->DocumentElement();
    Node a = r.SelectSingleNode(L"a");
    Node b = a.SelectSingleNode(L"b");
    // Since b lies inside a, this would close a loop in the tree and cut it off from the document.
    EXPECT_THROW(b.AppendChild(a), DomError);  // below itself
    EXPECT_THROW(a.AppendChild(a), DomError);
    EXPECT_THROW(r.SelectSingleNode(L"a/b").AppendChild(doc->AsNode()), DomError);
    // The document already has its one document element.
    EXPECT_THROW(doc->AsNode().AppendChild(doc->CreateElement(L"second")), DomError);
    EXPECT_THROW(b.FirstChild().AppendChild(a), DomError);  // a null parent
    EXPECT_THROW(r.SelectSingleNode(L"a").AppendChild(Node()), DomError);

    // Text nodes appended side by side stay two nodes: handles on both remain valid.
    auto other = Document::Parse("<x>one<y/>two</x>");
    Node one = other->DocumentElement().FirstChild();
    Node two = other->DocumentElement().Children()[2];
    // Appending puts "one" directly after "two". A plain xmlAddChild in libxml2 would merge
    // adjacent text nodes and free one of them, which would leave a handle dangling.
    other->DocumentElement().RemoveChild(one);
    other->DocumentElement().AppendChild(one);
    EXPECT_EQ(other->DocumentElement().Children().size(), 3u);
    EXPECT_EQ(two.Text(), L"two");
    EXPECT_EQ(one.Text(), L"one");
    EXPECT_EQ(other->DocumentElement().Text(), L"twoone");

    // The document element may be removed; a new one may then be appended.
    doc->AsNode().RemoveChild(r);
    EXPECT_FALSE(doc->DocumentElement());
    // A document without a document element is a permitted state in between, but it cannot be
    // saved.
    EXPECT_THROW(doc->Serialize(), DomError);
    doc->AsNode().AppendChild(doc->CreateElement(L"fresh"));
    EXPECT_EQ(doc->DocumentElement().Name(), L"fresh");

    // The old document element was removed above and still accepts new children, placed after
    // those it has.
    Node appended = r.AppendNewElement(L"Entry");
    EXPECT_EQ(r.Children().back(), appended);
    EXPECT_EQ(appended.Name(), L"Entry");
}

// Nodes moved into another document keep their namespaces when the source goes.
TEST(XmlNode, AdoptsNodesFromAnotherDocument) {
    auto target = Document::Parse("<Config><Keep/></Config>");
    {
        // Both prefixes are declared on the element that stays behind, so the moved nodes need
        // declarations of their own in the target.
        auto source = Document::Parse(
            "<CONFIG xmlns:p='urn:p' xmlns:q='urn:q'> <p:a q:at='v'><p:b>x</p:b></p:a><!--c-->"
            "<plain/></CONFIG>");
        Node from = source->DocumentElement();
        // Each append takes a node out of the source, so the count is fixed beforehand and the
        // loop moves whichever child is first. The source has four: a blank, p:a, the comment and
        // plain.
        const std::size_t count = from.Children().size();
        for (std::size_t i = 0; i < count; ++i)
            target->DocumentElement().AppendChild(from.FirstChild());
        EXPECT_FALSE(from.FirstChild());
    }
    test::ScratchDir dir;
    const auto file = dir.path() / "merged.xml";
    target->Save(file);
    if (test::HaveXmllint()) {
        EXPECT_EQ(test::Xmllint(file), 0) << test::ReadFile(file);
    }
    auto back = Document::ParseFile(file);
    // The reloaded document element carries no such prefixes in its own markup, so the paths below
    // get them from here.
    back->SetSelectionNamespaces(L"xmlns:p='urn:p' xmlns:q='urn:q'");
    Node root = back->DocumentElement();
    EXPECT_EQ(root.Name(), L"Config");
    EXPECT_EQ(root.SelectSingleNode(L"p:a/p:b").Text(), L"x");
    EXPECT_EQ(root.SelectSingleNode(L"p:a/@q:at").Text(), L"v");
    EXPECT_EQ(root.Children().size(), 5u);  // Keep, blank, p:a, comment, plain

    // A handle still naming the moved node stays valid after both documents' owners go.
    Node moved;
    {
        // Both owners are locals of this block, so after it only the handle is left to keep the
        // target document alive.
        auto a = Document::Parse("<a xmlns:p='urn:p'><p:m>moved</p:m></a>");
        auto b = Document::Parse("<b/>");
        moved = a->DocumentElement().FirstChild();
        b->DocumentElement().AppendChild(moved);
        EXPECT_EQ(moved.OwnerDocument(), b);
        EXPECT_EQ(b->DocumentElement().SelectSingleNode(L"*"), moved);
    }
    EXPECT_EQ(moved.Text(), L"moved");
    EXPECT_EQ(moved.Parent().Name(), L"b");
    EXPECT_EQ(moved.Name(), L"p:m");
}

// Documents over 1 KiB keep a name dictionary of their own, smaller ones have none. Nodes move
// between the two kinds both ways: the moved names, short texts and attributes stay readable once
// the source is gone, take changes, and are freed once.
TEST(XmlNode, MovesNodesBetweenDocumentsWithAndWithoutADictionary) {
    const std::string padding = "<!--" + std::string(2000, 'x') + "-->";
    const std::string subtree = "<p:a xmlns:p='urn:p' id='1'><p:b>x</p:b> <c>ab</c></p:a>";
    // Just one of the two documents gets the padding in each round, so both directions of the move
    // are covered.
    for (const bool fromLarge : {true, false}) {
        SCOPED_TRACE(fromLarge ? "large to small" : "small to large");
        const std::string kept = fromLarge ? "" : padding;
        auto target = Document::Parse("<t>" + kept + "</t>");
        {
            auto source = Document::Parse("<s>" + subtree + (fromLarge ? padding : "") + "</s>");
            target->DocumentElement().AppendChild(source->DocumentElement().FirstChild());
        }
        // The moved element is the last child in both rounds; a large target has its padding
        // comment before it.
        Node a = target->DocumentElement().Children().back();
        EXPECT_EQ(a.Name(), L"p:a");
        EXPECT_EQ(a.GetAttribute(L"id"), L"1");
        EXPECT_EQ(a.Text(), L"x ab");
        // The edits touch a moved attribute, a new one, a moved text, a removal and a new element,
        // so names and strings from both documents end up mixed in one subtree.
        a.SetAttribute(L"id", L"2");
        a.SetAttribute(L"new", L"y");
        a.FirstChild().SetText(L"z");
        a.RemoveChild(a.Children().back());
        a.AppendNewElement(L"d");
        // The blank between p:b and the removed c belongs to neither and stays, now before d.
        EXPECT_EQ(target->Serialize(), "<t>" + kept +
                                           "<p:a xmlns:p=\"urn:p\" id=\"2\" new=\"y\"><p:b>z</p:b> "
                                           "<d/></p:a></t>\n");
    }
}

TEST(XmlNode, MovedWithinADocumentKeepsItsPrefixDeclared) {
    auto doc = Document::Parse("<r><s xmlns:p='urn:p'><p:a/></s></r>");
    Node r = doc->DocumentElement();
    // The declaration of p sits on s, which is removed next. Without a declaration carried along
    // by p:a, the saved text would have an undeclared prefix and the parse below would refuse it.
    r.AppendChild(r.SelectSingleNode(L"s/*"));
    r.RemoveChild(r.SelectSingleNode(L"s"));
    auto back = Document::Parse(doc->Serialize());
    back->SetSelectionNamespaces(L"xmlns:p='urn:p'");
    EXPECT_TRUE(back->DocumentElement().SelectSingleNode(L"p:a"));
}

}  // namespace
}  // namespace ke::xml
