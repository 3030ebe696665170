/*
 * Reads and edits a libxml2 tree through handles that pair a node with shared ownership of its
 * document. Methods pass the handle through Checked, work on the raw node and wrap what they
 * return. Nodes that leave the tree are unlinked and put in their document's graveyard instead of
 * being freed, because other handles may still name them; appending takes them out again. Text
 * crosses the boundary as wide strings and is held as UTF-8 inside.
 */
#include "platform/xml/node.h"

#include "platform/xml/document.h"
#include "platform/xml/errors.h"
#include "platform/xml/handles.h"
#include "platform/xml/library.h"
#include "platform/win32/codepage.h"
#include "platform/xml/text.h"

#include <cstring>

namespace ke::xml {
namespace {

std::wstring Wide(const xmlChar* s) {
    return s != nullptr ? win32::Utf8ToWide(detail::Chars(s)) : std::wstring();
}

std::wstring QualifiedName(const xmlChar* prefix, const xmlChar* local) {
    if (prefix == nullptr)
        return Wide(local);
    return Wide(prefix) + L':' + Wide(local);
}

// Also serves attributes cast to xmlNode: xmlAttr and xmlNode have the same leading fields up to
// and including ns. Fields after it, such as content, must not be read through such a cast.
const xmlChar* PrefixOf(const xmlNode* n) {
    return n->ns != nullptr ? n->ns->prefix : nullptr;
}

bool IsCharacterData(xmlElementType t) {
    return t == XML_TEXT_NODE || t == XML_CDATA_SECTION_NODE || t == XML_COMMENT_NODE ||
           t == XML_PI_NODE;
}

// Links n (which has no parent) as the last child of parent by hand: xmlAddChild merges adjacent
// text nodes and frees the one it was given, which a handle may still name.
void LinkLast(xmlNode* parent, xmlNode* n) {
    // Only the links are set, not the doc pointer, so n must already belong to the parent's
    // document.
    n->parent = parent;
    n->next = nullptr;
    n->prev = parent->last;
    if (parent->last != nullptr)
        parent->last->next = n;
    else
        parent->children = n;
    parent->last = n;
}

// Matches the name as written, prefix included, and not the namespace URI: an attribute p:size is
// found by "p:size", but not by "size" or by another prefix bound to the same URI.
xmlAttr* FindAttribute(const xmlNode* element, const std::string& qualified) {
    for (xmlAttr* a = element->properties; a != nullptr; a = a->next) {
        std::string name = detail::Chars(a->name);
        if (a->ns != nullptr && a->ns->prefix != nullptr)
            name = std::string(detail::Chars(a->ns->prefix)) + ':' + name;
        if (name == qualified)
            return a;
    }
    return nullptr;
}

void CheckText(std::wstring_view text) {
    if (!IsXmlText(text))
        throw DomError("the text holds a character that XML cannot carry");
}

}  // namespace

// Finds the owning Document through the back pointer that its constructor stores in the xmlDoc, so
// a raw node is enough to make an owning handle. Null becomes the empty handle, which is how the
// navigation methods say that there is no such node.
Node Node::Wrap(xmlNode* n) {
    if (n == nullptr)
        return Node();
    return Node(Document::Of(n).shared_from_this(), n);
}

// Turns the use of an empty handle into a DomError instead of a null dereference.
xmlNode* Node::Checked() const {
    if (node_ == nullptr)
        throw DomError("no node");
    return node_;
}

NodeType Node::Type() const {
    switch (Checked()->type) {
        case XML_ELEMENT_NODE:
            return NodeType::Element;
        case XML_ATTRIBUTE_NODE:
            return NodeType::Attribute;
        case XML_TEXT_NODE:
            return NodeType::Text;
        case XML_CDATA_SECTION_NODE:
            return NodeType::CData;
        case XML_PI_NODE:
            return NodeType::ProcessingInstruction;
        case XML_COMMENT_NODE:
            return NodeType::Comment;
        case XML_DOCUMENT_NODE:
            return NodeType::Document;
        default:
            return NodeType::Other;
    }
}

std::wstring Node::Name() const {
    const xmlNode* n = Checked();
    switch (n->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
            return QualifiedName(PrefixOf(n), n->name);
        case XML_TEXT_NODE:
            return L"#text";
        case XML_CDATA_SECTION_NODE:
            return L"#cdata-section";
        case XML_COMMENT_NODE:
            return L"#comment";
        case XML_DOCUMENT_NODE:
            return L"#document";
        case XML_DOCUMENT_FRAG_NODE:
            return L"#document-fragment";
        default:
            return Wide(n->name);
    }
}

std::wstring Node::Text() const {
    const xmlNode* n = Checked();
    if (IsCharacterData(n->type))
        return Wide(n->content);
    // For an element this joins the text of its whole subtree; for an attribute it is the value.
    // libxml2 allocates the string, so the owner has to free it.
    detail::XmlCharPtr content(xmlNodeGetContent(n));
    return Wide(content.get());
}

void Node::SetText(std::wstring_view text) {
    xmlNode* n = Checked();
    // This check and those in the switch come before the first change, so refused text leaves the
    // node as it was.
    CheckText(text);
    const std::string utf8 = win32::WideToUtf8(text);
    switch (n->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE: {
            Document& doc = Document::Of(n);
            // Takes the first child until none is left. The old children are buried, not freed, so
            // a handle to an old text node keeps working after the text is replaced.
            while (xmlNode* child = n->children) {
                xmlUnlinkNode(child);
                doc.Bury(child);
            }
            if (utf8.empty())
                return;
            // Takes the text literally: "a&amp;b" is stored as those seven characters and is not
            // parsed as an entity reference.
            xmlNode* t = xmlNewDocTextLen(n->doc, detail::Xml(utf8), static_cast<int>(utf8.size()));
            if (t == nullptr)
                throw std::bad_alloc();
            LinkLast(n, t);
            return;
        }
        // Comments, CDATA sections and processing instructions are written without escaping, so
        // text that holds their own end mark would cut them short. A comment ending in "-" is
        // refused too, since that hyphen would run into the closing mark.
        case XML_COMMENT_NODE:
            if (utf8.find("--") != std::string::npos || (!utf8.empty() && utf8.back() == '-'))
                throw DomError("a comment cannot hold \"--\" or end in \"-\"");
            break;
        case XML_CDATA_SECTION_NODE:
            if (utf8.find("]]>") != std::string::npos)
                throw DomError("a CDATA section cannot hold \"]]>\"");
            break;
        case XML_PI_NODE:
            if (utf8.find("?>") != std::string::npos)
                throw DomError("a processing instruction cannot hold \"?>\"");
            break;
        case XML_TEXT_NODE:
            break;
        default:
            throw DomError("the text of this node cannot be set");
    }
    // Character data: a plain copy of the content (entities are parsed only for elements and
    // attributes, which are handled above).
    xmlNodeSetContentLen(n, detail::Xml(utf8), static_cast<int>(utf8.size()));
}

Node Node::Parent() const {
    const xmlNode* n = Checked();
    // libxml2 does store the element as an attribute's parent, but here an attribute counts as
    // having none.
    if (n->type == XML_ATTRIBUTE_NODE || n->type == XML_DOCUMENT_NODE)
        return Node();
    return Wrap(n->parent);
}

Node Node::FirstChild() const {
    const xmlNode* n = Checked();
    if (n->type != XML_ELEMENT_NODE && n->type != XML_DOCUMENT_NODE &&
        n->type != XML_ATTRIBUTE_NODE)
        return Node();
    return Wrap(n->children);
}

Node Node::NextSibling() const {
    const xmlNode* n = Checked();
    // The next pointer of an attribute leads to the element's next attribute, which is not a
    // sibling in this interface.
    if (n->type == XML_ATTRIBUTE_NODE || n->type == XML_DOCUMENT_NODE)
        return Node();
    return Wrap(n->next);
}

std::vector<Node> Node::Children() const {
    std::vector<Node> out;
    // The loop ends at the empty handle that NextSibling returns after the last child. The result
    // is a snapshot, so a caller may remove or append nodes while walking it.
    for (Node c = FirstChild(); c; c = c.NextSibling())
        out.push_back(c);
    return out;
}

std::optional<std::wstring> Node::GetAttribute(std::wstring_view name) const {
    const xmlNode* n = Checked();
    if (n->type != XML_ELEMENT_NODE)
        return std::nullopt;
    // A missing attribute gives nullopt, while one that is present but empty gives an empty
    // string.
    const xmlAttr* a = FindAttribute(n, win32::WideToUtf8(name));
    if (a == nullptr)
        return std::nullopt;
    return Wrap(reinterpret_cast<xmlNode*>(const_cast<xmlAttr*>(a))).Text();
}

void Node::SetAttribute(std::wstring_view name, std::wstring_view value) {
    detail::EnsureLibrary();
    xmlNode* n = Checked();
    if (n->type != XML_ELEMENT_NODE)
        throw DomError("only elements have attributes");
    const std::string qualified = win32::WideToUtf8(name);
    // The validator stops at the first NUL, so a name with an embedded one would be judged by its
    // first part alone; hence the separate test.
    if (qualified.empty() || qualified.find('\0') != std::string::npos ||
        xmlValidateQName(detail::Xml(qualified), 0) != 0)
        throw DomError("invalid attribute name: " + qualified);
    CheckText(value);

    // "p:size" splits into prefix "p" and local name "size"; without a colon the prefix is empty
    // and the whole name is local.
    const std::size_t colon = qualified.find(':');
    const std::string prefix =
        colon == std::string::npos ? std::string() : qualified.substr(0, colon);
    const std::string local = colon == std::string::npos ? qualified : qualified.substr(colon + 1);
    // Declarations are not attributes here: writing one would silently move elements into
    // another namespace.
    if (qualified == "xmlns" || prefix == "xmlns")
        throw DomError("namespace declarations cannot be set as attributes");

    // An existing attribute keeps its node and only its text children are replaced, so handles to
    // the attribute stay valid and its place in the order does not change.
    if (xmlAttr* existing = FindAttribute(n, qualified)) {
        Wrap(reinterpret_cast<xmlNode*>(existing)).SetText(value);
        return;
    }
    xmlNs* ns = nullptr;
    if (!prefix.empty()) {
        // The prefix must be declared on this element or an ancestor, as no declaration is made up
        // here. An attribute without a prefix is in no namespace, so ns stays null.
        ns = xmlSearchNs(n->doc, n, detail::Xml(prefix));
        if (ns == nullptr)
            throw DomError("undeclared prefix in attribute name: " + qualified);
    }
    // xmlNewNsProp takes the value literally (xmlNewDocProp would parse entity references).
    const std::string utf8 = win32::WideToUtf8(value);
    if (xmlNewNsProp(n, ns, detail::Xml(local), detail::Xml(utf8)) == nullptr)
        throw std::bad_alloc();
}

Node Node::AppendChild(const Node& child) {
    detail::EnsureLibrary();
    xmlNode* parent = Checked();
    xmlNode* c = child.Checked();

    switch (c->type) {
        case XML_ELEMENT_NODE:
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            break;
        default:
            throw DomError("this kind of node cannot be appended");
    }
    if (parent->type == XML_DOCUMENT_NODE) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
            throw DomError("the document cannot hold text");
        xmlNode* root = xmlDocGetRootElement(reinterpret_cast<xmlDoc*>(parent));
        // Allowing root == c lets the present document element be appended again, which moves it
        // behind any comments or processing instructions that follow it.
        if (c->type == XML_ELEMENT_NODE && root != nullptr && root != c)
            throw DomError("the document has a document element already");
    } else if (parent->type != XML_ELEMENT_NODE) {
        throw DomError("only elements take children");
    }
    // Starts at the parent itself, so appending a node to itself is caught as well as appending it
    // to a descendant. Such a link would close the tree into a loop.
    for (const xmlNode* up = parent; up != nullptr; up = up->parent) {
        if (up == c)
            throw DomError("a node cannot be appended below itself");
    }

    Document& source = Document::Of(c);
    Document& target = Document::Of(parent);
    // A node is either linked in a tree or buried. One without a parent must leave the graveyard
    // before it is linked, as the document's destructor goes through what is left there.
    if (c->parent != nullptr)
        xmlUnlinkNode(c);
    else
        source.Unbury(c);

    if (&source != &target) {
        // Adoption moves the subtree's strings and namespace references into the target, declaring
        // what the new parent does not have in scope, so nothing points into the source any more.
        xmlNode* scope = parent->type == XML_ELEMENT_NODE ? parent : nullptr;
        if (xmlDOMWrapAdoptNode(nullptr, source.doc_, c, target.doc_, scope, 0) != 0) {
            // The node has no parent by now, so it is buried in the source, which then still frees
            // it at its end.
            source.Bury(c);
            throw DomError("the node cannot be moved into the other document");
        }
        LinkLast(parent, c);
        // Directly under the document there was no element to declare namespaces on, so missing
        // declarations are added to the node itself, after it is linked.
        if (scope == nullptr)
            xmlReconciliateNs(target.doc_, c);
        source.KeepAlive(target.shared_from_this());
    } else {
        LinkLast(parent, c);
        // A node moved out of the element that declared its prefix needs the declaration again.
        if (c->type == XML_ELEMENT_NODE)
            xmlDOMWrapReconcileNamespaces(nullptr, c, 0);
    }
    // This handle owns the target. The caller's child handle still owns the document it was made
    // from, even though both name the same node.
    return Node(target.shared_from_this(), c);
}

Node Node::AppendNewElement(std::wstring_view name) {
    // CreateElement buries the new element and AppendChild takes it out again. If the append is
    // refused, the element stays buried and goes with the document.
    Node element = Document::Of(Checked()).CreateElement(name);
    return AppendChild(element);
}

Node Node::RemoveChild(const Node& child) {
    xmlNode* parent = Checked();
    xmlNode* c = child.Checked();
    // An attribute's parent pointer is its element, so the comparison alone would let attributes
    // through.
    if (c->type == XML_ATTRIBUTE_NODE || c->parent != parent)
        throw DomError("the node is not a child of this node");
    xmlUnlinkNode(c);
    Document& doc = Document::Of(c);
    // The removed subtree stays usable through the returned handle and can be appended again, here
    // or in another document.
    doc.Bury(c);
    return Node(doc.shared_from_this(), c);
}

std::shared_ptr<Document> Node::OwnerDocument() const {
    return Document::Of(Checked()).shared_from_this();
}

}  // namespace ke::xml
