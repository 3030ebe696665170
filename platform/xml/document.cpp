#include "platform/xml/document.h"

#include "platform/xml/errors.h"
#include "platform/xml/handles.h"
#include "platform/win32/codepage.h"

#include <algorithm>

namespace ke::xml {

Document::Document(Tag, xmlDoc* doc, bool declaration) : doc_(doc), declaration_(declaration) {
    doc_->_private = this;
    // The prefixes the document element declares, in its order; the default namespace (no
    // prefix) stays unbound.
    if (const xmlNode* root = xmlDocGetRootElement(doc_)) {
        for (const xmlNs* ns = root->nsDef; ns != nullptr; ns = ns->next) {
            if (ns->prefix != nullptr && ns->href != nullptr)
                namespaces_.emplace_back(detail::Chars(ns->prefix), detail::Chars(ns->href));
        }
    }
}

Document::~Document() {
    // Buried nodes that found no parent again are ours to free, before the document goes. One that
    // sits inside another buried subtree is freed with it.
    for (xmlNode* n : graveyard_) {
        if (n->parent != nullptr)
            continue;
        if (n->type == XML_ATTRIBUTE_NODE)
            xmlFreeProp(reinterpret_cast<xmlAttr*>(n));
        else
            xmlFreeNode(n);
    }
    xmlFreeDoc(doc_);
}

Node Document::AsNode() {
    return Node(shared_from_this(), reinterpret_cast<xmlNode*>(doc_));
}

Node Document::DocumentElement() {
    xmlNode* root = xmlDocGetRootElement(doc_);
    return root != nullptr ? Node(shared_from_this(), root) : Node();
}

Node Document::CreateElement(std::wstring_view name) {
    const std::string utf8 = win32::WideToUtf8(name);
    // A prefix could not be bound before the element has a parent, and an unbound prefix would
    // make the saved document unreadable: names are plain XML names without a colon.
    if (utf8.empty() || utf8.find('\0') != std::string::npos ||
        xmlValidateNCName(detail::Xml(utf8), 0) != 0)
        throw DomError("invalid element name: " + utf8);
    xmlNode* element = xmlNewDocNode(doc_, nullptr, detail::Xml(utf8), nullptr);
    if (element == nullptr)
        throw std::bad_alloc();
    Bury(element);
    return Node(shared_from_this(), element);
}

void Document::KeepAlive(DocumentPtr other) {
    if (other.get() == this)
        return;
    if (std::find(receivers_.begin(), receivers_.end(), other) == receivers_.end())
        receivers_.push_back(std::move(other));
}

void Document::SetSelectionNamespaces(std::wstring_view declarations) {
    const std::string text = win32::WideToUtf8(declarations);
    std::vector<std::pair<std::string, std::string>> bindings;
    std::size_t i = 0;
    const auto blank = [&](std::size_t k) {
        return k < text.size() &&
               (text[k] == ' ' || text[k] == '\t' || text[k] == '\r' || text[k] == '\n');
    };
    const auto fail = [&](const char* why) {
        throw SelectionError(std::string("invalid selection namespaces (") + why + "): " + text);
    };
    for (;;) {
        while (blank(i))
            ++i;
        if (i == text.size())
            break;
        if (text.compare(i, 5, "xmlns") != 0)
            fail("an entry must start with xmlns");
        i += 5;
        std::string prefix;
        if (i < text.size() && text[i] == ':') {
            const std::size_t start = ++i;
            while (i < text.size() && text[i] != '=' && !blank(i))
                ++i;
            prefix = text.substr(start, i - start);
            if (prefix.empty() || xmlValidateNCName(detail::Xml(prefix), 0) != 0)
                fail("invalid prefix");
        }
        if (i >= text.size() || text[i] != '=')
            fail("'=' expected");
        ++i;
        if (i >= text.size() || (text[i] != '\'' && text[i] != '"'))
            fail("quote expected");
        const char quote = text[i++];
        const std::size_t end = text.find(quote, i);
        if (end == std::string::npos)
            fail("unterminated value");
        std::string uri = text.substr(i, end - i);
        i = end + 1;
        if (i < text.size() && !blank(i))
            fail("blank expected between entries");
        if (prefix.empty())
            continue;  // a default namespace means nothing to XPath 1.0
        if (uri.empty())
            fail("empty namespace name");
        bindings.emplace_back(std::move(prefix), std::move(uri));
    }
    namespaces_ = std::move(bindings);
}

}  // namespace ke::xml
