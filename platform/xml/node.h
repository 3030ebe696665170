// A node of a parsed document: a light handle that keeps its document alive.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ke::xml {

class Document;

enum class NodeType {
    Element,
    Attribute,
    Text,
    CData,
    ProcessingInstruction,
    Comment,
    Document,
    Other
};

// Handles compare equal when they name the same node. A default-constructed handle names no node
// (false in a boolean test); every operation on it throws DomError. Nodes taken out of the tree
// stay readable through their handles until the document goes (the document keeps them).
// Not synchronised: callers serialise access to one document.
class Node {
public:
    Node() = default;

    explicit operator bool() const noexcept { return node_ != nullptr; }
    friend bool operator==(const Node& a, const Node& b) noexcept { return a.node_ == b.node_; }

    NodeType Type() const;

    // The DOM's node name: "prefix:name" for elements and attributes, "#text", "#cdata-section",
    // "#comment", "#document", the target of a processing instruction.
    std::wstring Name() const;

    // The text of the node as the document holds it (white space kept): for an element or the
    // document the text of all descendant text and CDATA nodes joined, for an attribute its value,
    // for character data its content.
    std::wstring Text() const;

    // For an element or attribute: replaces all children by one text node (none for an empty
    // text); the text is taken literally, never parsed. For character data: replaces its content.
    // Throws DomError for characters that XML cannot hold, for content the node kind cannot
    // carry ("--" in a comment, "]]>" in a CDATA section, "?>" in a processing instruction), and
    // for the document node.
    void SetText(std::wstring_view text);

    // The parent in the DOM's sense: none for the document and for attributes.
    Node Parent() const;
    Node FirstChild() const;
    Node NextSibling() const;
    // A copy of the child list: editing the tree does not change it.
    std::vector<Node> Children() const;

    // Attribute by its qualified name as written ("p:name"); nullopt when absent or not an element.
    std::optional<std::wstring> GetAttribute(std::wstring_view name) const;
    // Creates or replaces an attribute of an element. A prefixed name needs a prefix in scope;
    // namespace declarations ("xmlns", "xmlns:p") are refused. Throws DomError.
    void SetAttribute(std::wstring_view name, std::wstring_view value);

    // Appends child as the last child of this node and returns it. A child that is in a tree is
    // moved; one of another document is adopted with its namespaces. Only elements take children;
    // the document takes comments, processing instructions and an element only while it has none.
    // A node cannot be appended below itself. Throws DomError.
    Node AppendChild(const Node& child);
    // Creates an element (a name without prefix) and appends it as the last child.
    Node AppendNewElement(std::wstring_view name);
    // Takes child (which must be a child of this node) out of the tree and returns it.
    Node RemoveChild(const Node& child);

    // XPath 1.0 with this node as context and the document's prefix bindings. An expression
    // starting with "/" is evaluated from the document. Throws SelectionError when the expression
    // fails or does not give a set of nodes; selecting nothing gives a null node / empty list.
    Node SelectSingleNode(std::wstring_view xpath) const;
    std::vector<Node> SelectNodes(std::wstring_view xpath) const;

    // The document the node belongs to now.
    std::shared_ptr<Document> OwnerDocument() const;

private:
    friend class Document;
    Node(std::shared_ptr<Document> doc, xmlNode* node) : doc_(std::move(doc)), node_(node) {}
    // A handle on n owned by the document that holds n now.
    static Node Wrap(xmlNode* n);
    xmlNode* Checked() const;

    std::shared_ptr<Document> doc_;
    xmlNode* node_ = nullptr;
};

}  // namespace ke::xml
