/*
 * Holds one XML document and keeps it in step with the file it came from. The loads drop the old
 * tree, parse the new bytes and pass the result to Adopt, which sets the document and its root
 * together. The file state recorded beside them lets ReloadIfChanged notice a write by someone
 * else; it then swaps the tree and raises the generation, and Relocate maps old nodes to new ones
 * by element name and position. Selections, new elements and saves run through Guarded, which
 * turns the engine's failures into the wrapper's exceptions.
 */
#include "feature_configuration/msxml6_wrapper.h"

#include <sys/stat.h>

#include <string>
#include <system_error>
#include <utility>

#include "feature_configuration/file_location.h"
#include "ke_common/errors/error_info.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file_io.h"
#include "platform/win32/file_url.h"
#include "platform/win32/last_error.h"
#include "platform/win32/regular_file.h"
#include "platform/win32/stream_limit.h"

namespace ke::configuration {
namespace {

// The one place where the engine's failures become the wrapper's: a refused expression is
// XmlSelectionError, every other refused call XmlCallError.
template <class Call>
auto Guarded(Call&& call) {
    // Exceptions of other types, such as std::bad_alloc, pass through unchanged.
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

// Stops a null node before the engine is called. Selections on a wrapper that has loaded nothing
// fail here too, since their context is then the null root_.
const xml::Node& CheckedContext(const xml::Node& node) {
    if (!node)
        throw XmlCallError(E_POINTER, "no context node");
    return node;
}

// Turns "Access is denied.\r\n" into "Access is denied."; a text that is empty or holds only line
// ends becomes the fixed sentence, so a read failure always has a reason to show.
std::string WithoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text.empty() ? std::string("The file cannot be read.") : text;
}

// Has to run right after the call that failed, before another call can overwrite the last error.
std::wstring ReadFailureText() {
    return win32::Utf8ToWide(WithoutLineEnd(GetSystemErrorText(win32::GetLastError())));
}

// The whole regular file open as fd, of about `size` bytes, parsed.
xml::DocumentPtr ParseOpenFile(int fd, std::uint64_t size) {
    std::vector<std::uint8_t> bytes;
    if (!win32::AppendRegularFile(fd, size, bytes, win32::StreamMemoryLimit()))
        throw XmlParseError(ReadFailureText());
    try {
        return xml::Document::Parse(
            std::span(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()));
    } catch (const xml::ParseError& e) {
        throw XmlParseError(e.reason());
    }
}

struct ReadDocument {
    xml::DocumentPtr document;
    std::optional<win32::FileStamp> state;  // of the file it was read from
};

// One load attempt of a path or file URL, read by the project itself.
ReadDocument ParseLocation(const std::wstring& location) {
    const std::optional<std::wstring> path = FilePathOf(location);
    if (!path)
        throw XmlParseError(L"Only files and file URLs can be loaded.");
    struct stat status {};
    const win32::UniqueFd fd = win32::OpenRegularFile(*path, &status);
    if (!fd)
        throw XmlParseError(ReadFailureText());
    // Taken from the status that the open filled in rather than from a second look at the path, so
    // it describes the very file that is parsed, even if the path is replaced meanwhile.
    const win32::FileStamp state = win32::StampOf(status);
    return {ParseOpenFile(fd.get(), state.size), state};
}

// The state of the file a path or file URL names now; nullopt when it names none.
std::optional<win32::FileStamp> StateOf(std::wstring_view location, win32::UniqueFd* open) {
    const std::optional<std::wstring> path = FilePathOf(location);
    if (!path)
        return std::nullopt;
    struct stat status {};
    win32::UniqueFd fd = win32::OpenRegularFile(*path, &status);
    if (!fd)
        return std::nullopt;
    const win32::FileStamp state = win32::StampOf(status);
    // Handing over the descriptor lets ReloadIfChanged parse the same file that the returned state
    // describes. Save passes null, as it needs the state alone.
    if (open)
        *open = std::move(fd);
    return state;
}

// Where a node of the element tree stands: from the document element down, each element's name
// and its position among the elements of that name under the same parent.
struct Step {
    std::wstring name;
    std::size_t ordinal;
};

// Climbs from the node to the document, so the steps come out innermost first. For the second item
// element inside list inside the root cfg, the result is item 1, list 0, cfg 0. The document node
// itself gives an empty list.
std::optional<std::vector<Step>> PlaceOf(const xml::Node& node) {
    std::vector<Step> steps;
    for (xml::Node at = node; at.Type() != xml::NodeType::Document;) {
        const xml::Node parent = at.Parent();
        // Attributes, text and elements detached from a document have no place that could be found
        // again.
        if (at.Type() != xml::NodeType::Element || !parent)
            return std::nullopt;
        const std::wstring name = at.Name();
        std::size_t ordinal = 0;
        for (const xml::Node& sibling : parent.Children()) {
            if (sibling == at)
                break;
            if (sibling.Type() == xml::NodeType::Element && sibling.Name() == name)
                ++ordinal;
        }
        steps.push_back({name, ordinal});
        at = parent;
    }
    return steps;
}

}  // namespace

void CMSXML6Wrapper::Adopt(xml::DocumentPtr document) {
    // Checked before any member changes, so a throw leaves the current document and root
    // untouched; ReloadIfChanged depends on that.
    xml::Node root = document->DocumentElement();
    if (!root)
        throw XmlParseError(L"The document has no document element.");
    document_ = std::move(document);
    root_ = std::move(root);
}

HRESULT CMSXML6Wrapper::Load(std::wstring_view path) {
    // Dropped before anything is read, so that after a failed load GetRootNode gives null and Save
    // returns E_FAIL instead of writing the former document.
    root_ = {};
    document_.reset();
    const std::wstring text(path);
    try {
        ReadDocument read = ParseLocation(text);
        Adopt(std::move(read.document));
        fileState_ = read.state;
    } catch (const XmlParseError&) {
        // The second attempt goes through the path's file URL. A path that has none (too long,
        // or not convertible) is not tried again.
        wchar_t url[260];
        DWORD length = 260;
        // The bare throw passes on the first attempt's error. Once the second attempt runs, a
        // failure there is the one the caller sees.
        if (FAILED(win32::UrlCreateFromPathW(text.c_str(), url, &length, 0)))
            throw;
        ReadDocument read = ParseLocation(std::wstring(url, length));
        Adopt(std::move(read.document));
        fileState_ = read.state;
    }
    return SetSelectionNamespaces();
}

HRESULT CMSXML6Wrapper::LoadOpenFile(int fd, const win32::FileStamp& state) {
    root_ = {};
    document_.reset();
    Adopt(ParseOpenFile(fd, state.size));
    fileState_ = state;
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
        // The clamp keeps append inside the block even if the stream reports more bytes than it
        // was asked for.
        bytes.append(block, got > sizeof block ? sizeof block : got);
        // A stream may signal its end by S_FALSE with a short last block or by a read of zero
        // bytes. The test follows the append so that a short last block is kept, and a short read
        // with S_OK simply continues.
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

HRESULT CMSXML6Wrapper::Save(std::wstring_view path) {
    if (!root_)
        return E_FAIL;
    const std::optional<std::string> native = NativeFileOf(path);
    if (!native || native->empty())
        throw XmlCallError(E_INVALIDARG, "the document has no file to be saved to");
    // A failed save throws from here, so the recorded state is renewed only after the file has
    // been written.
    Guarded([&] {
        document_->Save(*native);
        return 0;
    });
    // Under the document's lock nobody else writes the file: its state now is what was saved.
    fileState_ = StateOf(path, nullptr);
    return S_OK;
}

bool CMSXML6Wrapper::ReloadIfChanged(std::wstring_view path) {
    if (!fileState_)
        return false;
    win32::UniqueFd fd;
    const std::optional<win32::FileStamp> now = StateOf(path, &fd);
    if (!now || *now == *fileState_)
        return false;
    try {
        Adopt(ParseOpenFile(fd.get(), now->size));
    } catch (const XmlParseError&) {
        // Neither the tree nor fileState_ has changed at this point, so the next call still sees a
        // difference and tries the file again.
        return false;
    }
    fileState_ = now;
    ++generation_;
    return true;
}

xml::Node CMSXML6Wrapper::Relocate(const xml::Node& node) const {
    if (!node || !document_)
        return {};
    const std::optional<std::vector<Step>> steps = PlaceOf(node);
    if (!steps)
        return {};
    xml::Node at = document_->AsNode();
    // The steps are stored innermost first; reading them backwards descends from the document
    // element.
    for (auto step = steps->rbegin(); step != steps->rend(); ++step) {
        xml::Node found;
        std::size_t ordinal = 0;
        for (const xml::Node& child : at.Children()) {
            // The counter rises only for elements of the right name, because && stops before it
            // otherwise. Looking for item 1, the first item compares 0 with 1 and is passed over,
            // and the second compares 1 with 1 and matches.
            if (child.Type() == xml::NodeType::Element && child.Name() == step->name &&
                ordinal++ == step->ordinal) {
                found = child;
                break;
            }
        }
        // One missing level ends the search; no nearby element is offered instead.
        if (!found)
            return {};
        at = found;
    }
    return at;
}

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
    // Adopt never stores a null root, so after a successful load this check passes.
    if (!root_)
        throw XmlCallError(E_POINTER, "no document element");
    return S_OK;
}

}  // namespace ke::configuration
