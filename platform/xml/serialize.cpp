/*
 * Turns a document back into bytes and puts them on disk. Serialize settles the encoding and,
 * unless it is a Unicode one, sends the whole tree through EncodingCheck before libxml2 writes
 * anything, so an unsuitable document is refused rather than altered. The output is collected in
 * memory, and Save passes on only a finished result: when serialising throws, the target file has
 * not been touched.
 */
#include "platform/win32/file_io.h"
#include "platform/xml/document.h"
#include "platform/xml/errors.h"
#include "platform/xml/handles.h"
#include "platform/xml/library.h"

#include <libxml/encoding.h>

#include <cstdint>
#include <cstring>
#include <strings.h>
#include <system_error>

namespace ke::xml {
namespace {

using SaveCtxtPtr = Owner<xmlSaveCtxt, xmlSaveClose>;
using EncoderPtr = Owner<xmlCharEncodingHandler, xmlCharEncCloseFunc>;

// The comparison ignores case, as encoding names do. A Unicode encoding missing from this list
// would only cost an unneeded tree check.
bool IsUnicode(const char* encoding) {
    for (const char* name : {"UTF-8", "UTF8", "UTF-16", "UTF16", "UTF-16LE", "UTF-16BE"}) {
        if (strcasecmp(encoding, name) == 0)
            return true;
    }
    return false;
}

// The serialiser writes a character that the encoding lacks as a reference "&#...;". In text and
// attribute values that is exact, but in names, comments, processing instructions and CDATA it
// would either break the document or change its content. Those strings are checked by encoding
// them and decoding them back: what changes on the way is not representable.
class EncodingCheck {
public:
    // An unknown encoding name leaves handler_ null; Representable then accepts ASCII strings
    // only.
    explicit EncodingCheck(const char* encoding) : handler_(xmlFindCharEncodingHandler(encoding)) {}

    // A null string counts as representable: an unprefixed namespace has a null prefix, and an
    // empty comment may have null content.
    bool Representable(const xmlChar* s) const {
        if (s == nullptr)
            return true;
        const std::size_t length = std::strlen(detail::Chars(s));
        bool ascii = true;
        for (std::size_t i = 0; i < length; ++i)
            ascii = ascii && s[i] < 0x80;
        if (ascii)
            return true;
        if (handler_ == nullptr)
            return false;
        detail::BufferPtr in(xmlBufferCreate()), encoded(xmlBufferCreate()),
            back(xmlBufferCreate());
        if (!in || !encoded || !back)
            throw std::bad_alloc();
        xmlBufferAdd(in.get(), s, static_cast<int>(length));
        // Success here proves nothing yet, because an unencodable character may have been replaced
        // by a reference; the comparison after decoding decides.
        if (xmlCharEncOutFunc(handler_.get(), encoded.get(), in.get()) < 0)
            return false;
        if (xmlCharEncInFunc(handler_.get(), back.get(), encoded.get()) < 0)
            return false;
        // For ISO-8859-1, "é" goes from C3 A9 to E9 and back to the same two bytes. The euro sign,
        // three bytes in UTF-8, becomes "&#8364;" and comes back as seven bytes, so the lengths
        // differ.
        return static_cast<std::size_t>(xmlBufferLength(back.get())) == length &&
               std::memcmp(xmlBufferContent(back.get()), s, length) == 0;
    }

    // The first node (in document order) holding a string that the encoding cannot carry.
    const xmlNode* FirstUnrepresentable(const xmlNode* n) const {
        // Siblings are walked in a loop and children by recursion, so the stack grows with the
        // nesting depth, not with the number of nodes.
        for (; n != nullptr; n = n->next) {
            switch (n->type) {
                case XML_ELEMENT_NODE:
                    if (!Representable(n->name) || (n->ns && !Representable(n->ns->prefix)))
                        return n;
                    for (const xmlNs* ns = n->nsDef; ns != nullptr; ns = ns->next) {
                        if (!Representable(ns->prefix) || !Representable(ns->href))
                            return n;
                    }
                    // Only names and prefixes are checked here; a reference inside the value reads
                    // back as the same character.
                    for (const xmlAttr* a = n->properties; a != nullptr; a = a->next) {
                        if (!Representable(a->name) || (a->ns && !Representable(a->ns->prefix)))
                            return n;
                    }
                    if (const xmlNode* inner = FirstUnrepresentable(n->children))
                        return inner;
                    break;
                case XML_COMMENT_NODE:
                case XML_CDATA_SECTION_NODE:
                    if (!Representable(n->content))
                        return n;
                    break;
                case XML_PI_NODE:
                    if (!Representable(n->name) || !Representable(n->content))
                        return n;
                    break;
                // Text nodes end up here unchecked, for the same reason as attribute values.
                default:
                    break;
            }
        }
        return nullptr;
    }

private:
    EncoderPtr handler_;
};

}  // namespace

std::string Document::Serialize() const {
    detail::EnsureLibrary();
    if (xmlDocGetRootElement(doc_) == nullptr)
        throw DomError("the document has no document element");
    // The document's own encoding (UTF-8 when its declaration named none), and a declaration only
    // when it had one.
    const char* encoding = doc_->encoding != nullptr ? detail::Chars(doc_->encoding) : nullptr;
    if (encoding != nullptr && !IsUnicode(encoding)) {
        if (EncodingCheck(encoding).FirstUnrepresentable(doc_->children) != nullptr)
            throw DomError(std::string("the document holds characters that its encoding ") +
                           encoding + " cannot carry");
    }
    detail::BufferPtr buffer(xmlBufferCreate());
    if (buffer == nullptr)
        throw std::bad_alloc();
    // Declared after the buffer, so that on an early exit the save context is closed while the
    // buffer it writes to still exists.
    SaveCtxtPtr save(xmlSaveToBuffer(buffer.get(), encoding, declaration_ ? 0 : XML_SAVE_NO_DECL));
    if (save == nullptr)
        throw DomError(std::string("cannot write the document in its encoding ") +
                       (encoding != nullptr ? encoding : "UTF-8"));
    const long written = xmlSaveDoc(save.get(), doc_);
    // Closing flushes what is still pending, so it must come before the buffer is read. release()
    // keeps the owner from closing a second time and lets the result be checked.
    const int closed = xmlSaveClose(save.release());
    if (written < 0 || closed < 0)
        throw DomError("the document cannot be serialised");
    // The length is passed explicitly because UTF-16 output contains zero bytes ("<" is 3C 00), at
    // which a plain C string would end.
    return std::string(detail::Chars(xmlBufferContent(buffer.get())),
                       static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}

void Document::Save(const std::filesystem::path& path) const {
    const std::string bytes = Serialize();
    const std::error_code ec = win32::WriteNativeFileAtomic(
        path.string(), {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    if (ec)
        throw std::system_error(ec, "cannot replace " + path.string());
}

}  // namespace ke::xml
