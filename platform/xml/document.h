// A parsed XML document with XPath selection, shared by everyone who views it.
#pragma once

#include "platform/xml/node.h"
#include "platform/xml/xpath_contexts.h"

#include <libxml/tree.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ke::xml {

class Document;
using DocumentPtr = std::shared_ptr<Document>;

// Owns one libxml2 document. Documents are only made by parsing, always handed out as shared
// owners; node handles share that ownership. Nodes taken out of the tree are kept (not freed) until
// the document goes, as handles may still name them. A document owns every name it holds (it
// shares no name dictionary with its parser or another document), so whichever thread holds it
// may change it.
//
// Parsing is strict: no network, no external entities, no DOCTYPE at all (the document is
// refused), and the document must be namespace-well-formed. No message ever reaches stderr.
class Document : public std::enable_shared_from_this<Document> {
    struct Tag {};

public:
    // Parses bytes the caller read. The encoding comes from the byte order mark or the XML
    // declaration (UTF-8 by default); a declared encoding that cannot be written back is refused
    // (encodings.h). Throws ParseError with the first error's text and place.
    static DocumentPtr Parse(std::span<const std::byte> bytes);
    static DocumentPtr Parse(std::string_view bytes);
    // Reads the file at a native path itself, then parses it. A file that cannot be read is a
    // ParseError too, with the system's reason.
    static DocumentPtr ParseFile(const std::filesystem::path& path);

    Document(Tag, xmlDoc* doc, bool declaration);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    Node AsNode();
    // Null when the document element has been removed.
    Node DocumentElement();
    // A new element that belongs to no parent yet. The name must be an XML name without prefix;
    // throws DomError otherwise.
    Node CreateElement(std::wstring_view name);

    // The prefixes XPath knows. Parsing binds those that the document element declares (in its
    // order); the default namespace is never bound, so unprefixed steps select only elements in no
    // namespace. SetSelectionNamespaces replaces the bindings by a list written as
    // "xmlns:a='urn:one' xmlns:b=\"urn:two\"" (blank-separated; an "xmlns='...'" entry binds
    // nothing). Throws SelectionError for a list it cannot read; the bindings are then unchanged.
    void SetSelectionNamespaces(std::wstring_view declarations);
    const std::vector<std::pair<std::string, std::string>>& SelectionNamespaces() const {
        return namespaces_;
    }

    // The document as bytes in its own encoding, with an XML declaration when it was parsed with
    // one. Throws DomError when there is no document element (the result would not parse).
    std::string Serialize() const;
    // Serialize, then replace the file at a native path atomically (a temporary file in the same
    // folder renamed over it; a failed write leaves the old file). Throws DomError or
    // std::system_error.
    void Save(const std::filesystem::path& path) const;

private:
    friend class Node;
    static Document& Of(const xmlNode* n) { return *static_cast<Document*>(n->doc->_private); }
    // Keeps a node that left the tree until the document goes; Unbury when it joins a tree again.
    void Bury(xmlNode* n) { graveyard_.insert(n); }
    void Unbury(xmlNode* n) { graveyard_.erase(n); }
    void KeepAlive(DocumentPtr other);

    xmlDoc* doc_;
    bool declaration_;
    std::vector<std::pair<std::string, std::string>> namespaces_;  // prefix, URI (UTF-8)
    std::unordered_set<xmlNode*> graveyard_;
    // Documents that received nodes from this one: a handle made here may still name such a
    // node, so they live at least as long as this document.
    std::vector<DocumentPtr> receivers_;
    detail::XPathContextPool contexts_;
};

}  // namespace ke::xml
