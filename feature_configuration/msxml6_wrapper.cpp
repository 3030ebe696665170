/*
 * Loads, queries, extends and saves one XML document and turns the XML engine's exceptions into
 * the wrapper's own types. Both load calls drop the old document first, then Adopt sets document_
 * and root_ together, so either both are set or neither is. Selections without a given context
 * start at root_, the document element. Failures can leave as exceptions or, from Save, as a
 * failed HRESULT, so callers must handle both.
 */
#include "feature_configuration/msxml6_wrapper.h"

#include <string>
#include <system_error>
#include <utility>

#include "feature_configuration/file_location.h"
#include "ke_common/errors/error_info.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file_io.h"
#include "platform/win32/file_url.h"
#include "platform/win32/last_error.h"

namespace ke {
namespace {

// The one place where the engine's failures become the wrapper's: a refused expression is
// XmlSelectionError, every other refused call XmlCallError.
template <class Call>
auto Guarded(Call&& call) {
    // Exceptions of other types pass through unchanged.
    try {
        return call();
    } catch (const xml::SelectionError& e) {
        throw XmlSelectionError(e.what());
    } catch (const xml::DomError& e) {
        throw XmlCallError(E_FAIL, e.what());
    } catch (const std::system_error& e) {
        throw XmlCallError(E_FAIL, e.what());
    }
}

const xml::Node& CheckedContext(const xml::Node& node) {
    if (!node)
        throw XmlCallError(E_POINTER, "no context node");
    return node;
}

std::string WithoutLineEnd(std::string text) {
    // "Access is denied." followed by CR LF loses its line end; a text that is empty or holds only
    // line ends becomes the fixed sentence.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text.empty() ? std::string("The file cannot be read.") : text;
}

// One load attempt of a path or file URL, read by the project itself.
xml::DocumentPtr ParseLocation(const std::wstring& location) {
    const std::optional<std::string> native = NativeFileOf(location);
    if (!native)
        throw XmlParseError(L"Only files and file URLs can be loaded.");
    std::vector<std::uint8_t> bytes;
    // The last error is fetched directly after the failed read, before another call can overwrite
    // it.
    if (!win32::ReadWholeNativeFile(*native, bytes))
        throw XmlParseError(
            win32::Utf8ToWide(WithoutLineEnd(GetSystemErrorText(win32::GetLastError()))));
    try {
        return xml::Document::Parse(
            std::span(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()));
    } catch (const xml::ParseError& e) {
        throw XmlParseError(e.reason());
    }
}

}  // namespace

void CMSXML6Wrapper::Adopt(xml::DocumentPtr document) {
    // The root is checked before either member changes, so a document without one leaves the
    // wrapper empty.
    xml::Node root = document->DocumentElement();
    if (!root)
        throw XmlParseError(L"The document has no document element.");
    document_ = std::move(document);
    root_ = std::move(root);
}

HRESULT CMSXML6Wrapper::Load(std::wstring_view path) {
    // Cleared before the attempt, so after a failed load the former document is gone rather than
    // still in use.
    root_ = {};
    document_.reset();
    const std::wstring text(path);
    try {
        Adopt(ParseLocation(text));
    } catch (const XmlParseError&) {
        // The second attempt goes through the path's file URL. A path that has none (too long,
        // or not convertible) is not tried again.
        wchar_t url[260];
        DWORD length = 260;
        // length goes in as the buffer's capacity and comes back as the length of the URL. The
        // bare throw passes on the first attempt's error; if the second attempt runs and fails,
        // its error is the one that gets out.
        if (FAILED(win32::UrlCreateFromPathW(text.c_str(), url, &length, 0)))
            throw;
        Adopt(ParseLocation(std::wstring(url, length)));
    }
    return SetSelectionNamespaces();
}

HRESULT CMSXML6Wrapper::LoadFromStream(IStream* stream) {
    root_ = {};
    document_.reset();
    if (!stream)
        throw XmlCallError(E_POINTER, "no stream");
    std::string bytes;
    char block[64 * 1024];
    for (;;) {
        ULONG got = 0;
        const HRESULT hr = stream->Read(block, sizeof block, &got);
        if (FAILED(hr))
            throw XmlCallError(hr, "the stream cannot be read");
        bytes.append(block, got > sizeof block ? sizeof block : got);
        // A short read with S_OK is not the end: 100000 bytes may arrive as 65536 and 34464, then
        // a read of 0 bytes ends the loop. S_FALSE ends it at once, after its bytes were appended.
        if (got == 0 || hr == S_FALSE)
            break;
    }
    try {
        Adopt(xml::Document::Parse(bytes));
    } catch (const xml::ParseError& e) {
        throw XmlParseError(e.reason());
    }
    return SetSelectionNamespaces();
}

HRESULT CMSXML6Wrapper::Save(std::wstring_view path) const {
    // An empty wrapper is answered with E_FAIL, whereas a location that names no file throws.
    if (!root_)
        return E_FAIL;
    const std::optional<std::string> native = NativeFileOf(path);
    if (!native || native->empty())
        throw XmlCallError(E_INVALIDARG, "the document has no file to be saved to");
    Guarded([&] {
        document_->Save(*native);
        return 0;
    });
    return S_OK;
}

// Relative expressions start at the document element: under a root named Config, "Item" finds the
// Item children of Config.
xml::Node CMSXML6Wrapper::SelectSingleNode(std::wstring_view xpath) const {
    return SelectSingleNodeFrom(root_, xpath);
}

xml::Node CMSXML6Wrapper::SelectSingleNodeFrom(const xml::Node& context,
                                               std::wstring_view xpath) const {
    const xml::Node& from = CheckedContext(context);
    return Guarded([&] { return from.SelectSingleNode(xpath); });
}

std::vector<xml::Node> CMSXML6Wrapper::SelectNodes(std::wstring_view xpath) const {
    return SelectNodesFrom(root_, xpath);
}

std::vector<xml::Node> CMSXML6Wrapper::SelectNodesFrom(const xml::Node& context,
                                                       std::wstring_view xpath) const {
    const xml::Node& from = CheckedContext(context);
    return Guarded([&] { return from.SelectNodes(xpath); });
}

xml::Node CMSXML6Wrapper::AppendNewElement(const xml::Node& parent, std::wstring_view name) const {
    if (!document_)
        throw XmlCallError(E_POINTER, "no document");
    xml::Node to = CheckedContext(parent);
    return Guarded([&] { return to.AppendNewElement(name); });
}

HRESULT CMSXML6Wrapper::SetSelectionNamespaces() const {
    // Registers nothing and only confirms that a document element is there. In both load calls
    // Adopt has already set root_, so there this returns S_OK.
    if (!root_)
        throw XmlCallError(E_POINTER, "no document element");
    return S_OK;
}

}  // namespace ke
