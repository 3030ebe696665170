// CKeStreamOnZip (coclass KeStreamOnZip): an entry of a zip archive, the child of a zip
// storage. Its entry name is the storage's full name and the stream's name.
#pragma once

#include "platform/atl/co_class.h"
#include "storage/ke_stream.h"
#include "typelib/ids.h"

namespace ke::storage {

class CKeStreamOnZip : public CKeStream, public CComCoClass<CKeStreamOnZip, &CLSID_KeStreamOnZip> {
public:
    // Loads the entry `name` of `parent`; on any failure the stream is reset and the failure
    // goes on to the caller. An entry larger than a stream may hold (stream_limit.h) fails
    // with STG_E_INSUFFICIENTMEMORY, its size and the limit in the error information.
    void LoadFromZip(const std::wstring& name, CKeStorage* parent);

protected:
    void Save() override;
};

}  // namespace ke::storage

using ke::storage::CKeStreamOnZip;
