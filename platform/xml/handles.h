// Owners of libxml2 handles. A document outlives every context and result made from it, so these
// are always locals of a call that holds the document.
#pragma once

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>

namespace ke::xml::detail {

struct DocDeleter {
    void operator()(xmlDoc* p) const noexcept { xmlFreeDoc(p); }
};
struct ParserCtxtDeleter {
    void operator()(xmlParserCtxt* p) const noexcept { xmlFreeParserCtxt(p); }
};
struct XPathContextDeleter {
    void operator()(xmlXPathContext* p) const noexcept { xmlXPathFreeContext(p); }
};
struct XPathObjectDeleter {
    void operator()(xmlXPathObject* p) const noexcept { xmlXPathFreeObject(p); }
};
struct XmlCharDeleter {
    void operator()(xmlChar* p) const noexcept { xmlFree(p); }
};
struct BufferDeleter {
    void operator()(xmlBuffer* p) const noexcept { xmlBufferFree(p); }
};

using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;
using ParserCtxtPtr = std::unique_ptr<xmlParserCtxt, ParserCtxtDeleter>;
using XPathContextPtr = std::unique_ptr<xmlXPathContext, XPathContextDeleter>;
using XPathObjectPtr = std::unique_ptr<xmlXPathObject, XPathObjectDeleter>;
using XmlCharPtr = std::unique_ptr<xmlChar, XmlCharDeleter>;
using BufferPtr = std::unique_ptr<xmlBuffer, BufferDeleter>;

inline const xmlChar* Xml(const std::string& s) {
    return reinterpret_cast<const xmlChar*>(s.c_str());
}
inline const char* Chars(const xmlChar* s) {
    return reinterpret_cast<const char*>(s);
}

}  // namespace ke::xml::detail
