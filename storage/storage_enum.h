// The element enumerator of both storage forms (coclass KeZipStorageEnum): its own copy of the
// records taken when EnumElements ran, and a cursor. The cursor is guarded, so one enumerator
// may be used from several threads.
#pragma once

#include <mutex>
#include <vector>

#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/com_ptr.h"
#include "platform/atl/object_root.h"
#include "platform/com/storage.h"
#include "storage/element_records.h"
#include "typelib/ids.h"

namespace ke::storage {

class CKeZipStorageEnum : public CComObjectRootEx<CComMultiThreadModel>,
                          public ISupportErrorInfoImpl<&IID_IEnumSTATSTG>,
                          public IEnumSTATSTG,
                          public CComCoClass<CKeZipStorageEnum, &CLSID_KeZipStorageEnum> {
public:
    BEGIN_COM_MAP(CKeZipStorageEnum)
    COM_INTERFACE_ENTRY(IEnumSTATSTG)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new enumerator over the records, at the first one.
    static HRESULT Create(std::vector<StorageElementRecord> records, IEnumSTATSTG** out) noexcept;

    // Only pwcsName (task memory), type and cbSize of each element are written.
    STDMETHOD(Next)(ULONG count, STATSTG* elements, ULONG* fetched) override;
    STDMETHOD(Skip)(ULONG count) override;
    STDMETHOD(Reset)() override;
    // The clone starts at the first record.
    STDMETHOD(Clone)(IEnumSTATSTG** out) override;

private:
    std::mutex mutex_;
    std::vector<StorageElementRecord> records_;
    std::size_t cursor_ = 0;
};

}  // namespace ke::storage
