// Owners of libxml2 handles. A document outlives every context and result made from it, so these
// are always locals of a call that holds the document.
#pragma once

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include "platform/com/owner.h"

namespace ke::xml::detail {

// xmlFree is a variable that holds the allocator's free function, not a function itself.
inline void FreeXmlChars(xmlChar* p) noexcept {
    xmlFree(p);
}

using DocPtr = Owner<xmlDoc, xmlFreeDoc>;
using ParserCtxtPtr = Owner<xmlParserCtxt, xmlFreeParserCtxt>;
using XPathContextPtr = Owner<xmlXPathContext, xmlXPathFreeContext>;
using XPathObjectPtr = Owner<xmlXPathObject, xmlXPathFreeObject>;
using XmlCharPtr = Owner<xmlChar, FreeXmlChars>;
using BufferPtr = Owner<xmlBuffer, xmlBufferFree>;

inline const xmlChar* Xml(const std::string& s) {
    return reinterpret_cast<const xmlChar*>(s.c_str());
}
inline const char* Chars(const xmlChar* s) {
    return reinterpret_cast<const char*>(s);
}

}  // namespace ke::xml::detail
