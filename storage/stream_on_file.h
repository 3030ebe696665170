// CKeStreamOnFile (coclass KeStreamOnFile): a disk file, the child of a folder storage or a
// stream of its own opened by path (file packages). It is written back through a temporary
// file renamed over the target, so a failed save leaves the file as it was.
#pragma once

#include "platform/atl/co_class.h"
#include "storage/ke_stream.h"
#include "typelib/ids.h"

namespace ke::storage {

class CKeStreamOnFile : public CKeStream,
                        public CComCoClass<CKeStreamOnFile, &CLSID_KeStreamOnFile> {
public:
    // Loads the file `name` of `parent`, or with a null parent the file at the path `name`
    // (canonicalised). A file that cannot be opened throws Zor::CHrUnhandledException with
    // the full path and 0x840E0916, and so does a file larger than a stream may hold
    // (stream_limit.h), with its size and the limit in the error information; a failed read
    // throws what is no std::exception. On any failure the stream is reset.
    void LoadFromFile(const std::wstring& name, CKeStorage* parent);

    // A stream of its own over the file at `path`, with its error information on failure.
    static HRESULT Open(const std::wstring& path, IStream** out) noexcept;
    // A stream of its own over the file at `path` (canonicalised) whose content the caller has
    // read already: it serves exactly those bytes, and writes back to the path like Open's.
    static HRESULT FromContent(const std::wstring& path, std::vector<std::uint8_t> content,
                               IStream** out) noexcept;

protected:
    void Save() override;

private:
    // A new stream without parent, bound by `bind`; its failure reported through the stream.
    template <class Bind>
    static HRESULT NewStream(IStream** out, Bind&& bind) noexcept;
};

}  // namespace ke::storage

using ke::storage::CKeStreamOnFile;
