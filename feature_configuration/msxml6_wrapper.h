// One parsed XML document and its document element: loading from a path, a file URL or a
// stream, saving to a path, XPath selection and new elements. Every configuration document
// lives in one wrapper, owned by its shared file record (or by a merge, for its source).
//
// The wrapper knows the state of the file it was read from or last saved to (device, inode,
// size, times), so that a change starts from what the file holds now: ReloadIfChanged reads the
// document again when another process has written the file since. Each reload starts a new
// generation; nodes handed out before it still name the old tree (which they keep alive), and
// Relocate finds their place in the new one.
//
// Not synchronised: the record's lock serialises every use of a shared document.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "feature_configuration/xml_errors.h"
#include "platform/com/storage.h"
#include "platform/win32/confined_file.h"
#include "platform/xml/xml.h"

namespace ke::configuration {

class CMSXML6Wrapper {
public:
    CMSXML6Wrapper() = default;
    virtual ~CMSXML6Wrapper() = default;
    CMSXML6Wrapper(const CMSXML6Wrapper&) = delete;
    CMSXML6Wrapper& operator=(const CMSXML6Wrapper&) = delete;

    // Loads the file a path or file URL names; when that fails, the path is tried once more as
    // a file URL. Throws XmlParseError (the wrapper then has no document element). Only files
    // are read: a URL of another scheme fails to load.
    HRESULT Load(std::wstring_view path);
    // Loads the regular file just opened as fd, whose state the open took; it then stands for
    // the document's file as Load's does. Throws XmlParseError.
    HRESULT LoadOpenFile(int fd, const win32::FileStamp& state);
    // Reads the stream to its end and parses what it gave; throws XmlParseError, or
    // XmlCallError when the stream cannot be read.
    HRESULT LoadFromStream(IStream* stream);
    // E_FAIL without a document element (nothing is written); otherwise the document replaces
    // the file at path atomically, and the file's new state is kept. A failure is thrown as
    // XmlCallError.
    HRESULT Save(std::wstring_view path);

    // Reads the file at path again when its state differs from the one this document was read
    // from or saved as; true when the document was replaced by the file's content. Nothing
    // changes when no state is known (a document from a stream, or after ForgetFileState), when
    // the file is unchanged, or when it cannot be read or parsed now (the next save then
    // writes this document).
    bool ReloadIfChanged(std::wstring_view path);
    // From now on the document is taken as the newest content (a document given a new file).
    void ForgetFileState() { fileState_.reset(); }
    // Counts the reloads: a node handed out in an older generation belongs to an older tree.
    unsigned Generation() const noexcept { return generation_; }
    // The node of the current tree at the place that node (of an older tree) had: the same
    // chain of element names and positions among equally named siblings. Null when the current
    // tree has no such place, or for a node outside the element tree (an attribute).
    xml::Node Relocate(const xml::Node& node) const;

    // Null when no load has succeeded.
    xml::Node GetRootNode() const { return root_; }

    // XPath selection with the document element (or the given node) as context; an expression
    // starting with "/" starts at the document. Nothing selected gives a null node or an empty
    // list; an expression that the engine refuses throws XmlSelectionError, and a missing
    // context XmlCallError (E_POINTER).
    xml::Node SelectSingleNode(std::wstring_view xpath) const;
    xml::Node SelectSingleNodeFrom(const xml::Node& context, std::wstring_view xpath) const;
    std::vector<xml::Node> SelectNodes(std::wstring_view xpath) const;
    std::vector<xml::Node> SelectNodesFrom(const xml::Node& context, std::wstring_view xpath) const;

    // A new element of that name, appended as the last child of parent. Throws XmlCallError.
    xml::Node AppendNewElement(const xml::Node& parent, std::wstring_view name) const;

    // The prefixes of the document element are bound for XPath when the document is parsed
    // (the default namespace stays unbound); this only checks that there is a document element.
    HRESULT SetSelectionNamespaces() const;

private:
    void Adopt(xml::DocumentPtr document);

    xml::DocumentPtr document_;
    xml::Node root_;
    std::optional<win32::FileStamp> fileState_;
    unsigned generation_ = 0;
};

}  // namespace ke::configuration
