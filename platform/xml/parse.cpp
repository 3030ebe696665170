#include "platform/xml/document.h"

#include "platform/xml/encodings.h"
#include "platform/xml/errors.h"
#include "platform/xml/handles.h"
#include "platform/xml/library.h"
#include "platform/win32/codepage.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <utility>

namespace ke::xml {
namespace {

// The first error of one parse, kept for the caller's report.
struct ParseReport {
    bool failed = false;
    std::wstring reason;
    int line = 0;
    int column = 0;

    void Note(std::wstring text, int at_line, int at_column) {
        if (failed)
            return;
        failed = true;
        while (!text.empty() &&
               (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
            text.pop_back();
        reason = std::move(text);
        line = at_line;
        column = at_column;
    }
};

ParseReport& ReportOf(void* ctx) {
    return *static_cast<ParseReport*>(static_cast<xmlParserCtxt*>(ctx)->_private);
}

// Warnings (a relative namespace URI, for example) do not fail the parse; errors and fatal errors
// do. Either way nothing is printed.
void OnParserError(void* ctx, xmlError* error) {
    if (error == nullptr || error->level < XML_ERR_ERROR)
        return;
    ReportOf(ctx).Note(
        win32::Utf8ToWide(error->message != nullptr ? error->message : "parse error"), error->line,
        error->int2);
}

// Any DOCTYPE ends the parse before its internal subset is read, so neither entity declarations
// nor external references are ever looked at.
void OnDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* parser = static_cast<xmlParserCtxt*>(ctx);
    const int line = parser->input != nullptr ? parser->input->line : 0;
    const int column = parser->input != nullptr ? parser->input->col : 0;
    ReportOf(ctx).Note(L"A document type declaration (DOCTYPE) is not allowed.", line, column);
    xmlStopParser(parser);
}

// Documents are parsed with one parser context per thread, used again for each document: making a
// context costs a dozen allocations (its tables, SAX handlers, a name dictionary), more than the
// whole parse of a small document. The context's name dictionary is the parser's own: documents
// are built without it (XML_PARSE_NODICT) and own every name they hold, because libxml2 does not
// guard a dictionary against two threads and a document may be changed on any thread later.
constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NODICT;

// The parser fills the dictionary with the names of every document it reads; past these sizes a
// context is dropped rather than kept for the thread's next document.
constexpr int kKeptNames = 1024;
constexpr std::size_t kKeptNameBytes = 64 * 1024;

thread_local detail::ParserCtxtPtr t_parser;

// The thread's idle context, or a new one. Ownership moves to the caller for the parse.
detail::ParserCtxtPtr TakeParser() {
    if (t_parser != nullptr)
        return std::move(t_parser);
    detail::ParserCtxtPtr parser(xmlNewParserCtxt());
    if (parser == nullptr)
        throw std::bad_alloc();
    parser->sax->serror = OnParserError;
    parser->sax->internalSubset = OnDoctype;
    parser->sax->externalSubset = nullptr;
    return parser;
}

// Keeps the context of a parse that succeeded for the thread's next document, reset now so that
// it holds no copy of the bytes between parses. A failed parse's context is never given back, nor
// one that loaded a catalog (a reset would lose it, not free it) or whose dictionary grew large.
void GiveBackParser(detail::ParserCtxtPtr parser) {
    parser->_private = nullptr;
    if (parser->catalogs != nullptr || xmlDictSize(parser->dict) > kKeptNames ||
        xmlDictGetUsage(parser->dict) > kKeptNameBytes)
        return;
    xmlCtxtReset(parser.get());
    t_parser = std::move(parser);
}

}  // namespace

DocumentPtr Document::Parse(std::span<const std::byte> bytes) {
    detail::EnsureLibrary();
    if (bytes.empty())
        throw ParseError(L"The document is empty.", 1, 1);
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        throw ParseError(L"The document is too large.", 0, 0);

    detail::ParserCtxtPtr parser = TakeParser();
    ParseReport report;
    parser->_private = &report;
    // No network, no substitution of entities, no DTD loading: the defaults of these options are
    // off and stay off; NONET also guards anything that would still try to fetch.
    detail::DocPtr doc(xmlCtxtReadMemory(parser.get(), reinterpret_cast<const char*>(bytes.data()),
                                         static_cast<int>(bytes.size()), nullptr, nullptr,
                                         kOptions));
    // No document although the parser found nothing wrong: its input could not be allocated.
    if (doc == nullptr && !report.failed && parser->wellFormed)
        throw std::bad_alloc();

    // A prefix that is not declared is an error of the namespace layer (nsWellFormed), which the
    // parser alone would accept; such a document is refused as well.
    const bool ok = !report.failed && parser->wellFormed && parser->nsWellFormed &&
                    doc != nullptr && doc->intSubset == nullptr && doc->extSubset == nullptr &&
                    xmlDocGetRootElement(doc.get()) != nullptr;
    if (!ok) {
        if (!report.failed)
            report.Note(L"The document is not well-formed.", 0, 0);
        throw ParseError(report.reason, report.line, report.column);
    }
    GiveBackParser(std::move(parser));
    // A document is saved in the encoding it declares: one that cannot be written back
    // faithfully is refused now, not at the first save.
    if (doc->encoding != nullptr && !IsWritableEncoding(detail::Chars(doc->encoding))) {
        throw ParseError(
            win32::Utf8ToWide(std::string("The declared encoding ") + detail::Chars(doc->encoding) +
                              " is not supported: the document could not be saved in it."),
            1, 1);
    }
    // standalone is -1 only when the document had no XML declaration at all.
    const bool declaration = doc->standalone != -1;
    auto result = std::make_shared<Document>(Tag{}, doc.get(), declaration);
    doc.release();
    return result;
}

DocumentPtr Document::Parse(std::string_view bytes) {
    return Parse(std::as_bytes(std::span<const char>(bytes.data(), bytes.size())));
}

DocumentPtr Document::ParseFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int error = errno;
        throw ParseError(
            win32::Utf8ToWide(std::string("The file cannot be opened: ") + std::strerror(error)), 0,
            0);
    }
    // A folder opens like a file here and fails only on the first read, which the stream
    // library reports by throwing rather than through the stream state.
    std::string bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        in.setstate(std::ios::badbit);
    }
    if (in.bad())
        throw ParseError(L"The file cannot be read.", 0, 0);
    return Parse(std::string_view(bytes));
}

}  // namespace ke::xml
