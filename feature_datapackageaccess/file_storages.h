// CKeFileStorages (coclass KeFileStorages): the file storages that FindStorages found, or an
// empty collection that the client fills with Add, Remove and Clear (IKeFileStorages2).
// Item is 1-based (below 1 E_INVALIDARG, past the end E_FAIL); _NewEnum enumerates a copy of
// the elements taken at the call.
//
// Threads: free-threaded. One lock guards the elements, so clients may fill and read one
// collection from several threads.
#pragma once

#include <mutex>
#include <vector>

#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/com_ptr.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/data_package.h"
#include "typelib/ids.h"

namespace ke::datapackage {

class CKeFileStorages
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CKeFileStorages, &CLSID_KeFileStorages>,
      public ISupportErrorInfoImpl<&IID_IKeFileStorages, &IID_IKeFileStorages2>,
      public COxletFeatureLite<CKeFileStorages>,
      public IDispatchImpl<IKeFileStorages, &IID_IKeFileStorages, &LIBID_KeFrameworkLib, 1, 0>,
      public IDispatchImpl<IKeFileStorages2, &IID_IKeFileStorages2, &LIBID_KeFrameworkLib, 1, 0> {
public:
    BEGIN_COM_MAP(CKeFileStorages)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IKeFileStorages)
    COM_INTERFACE_ENTRY2(IDispatch, IKeFileStorages)
    COM_INTERFACE_ENTRY(IKeFileStorages2)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    STDMETHOD(get_Item)(LONG index, IKeFileStorage** item) override;
    STDMETHOD(get_Count)(LONG* count) override;
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) override;
    // A new pair (made with the collection's broker: 0x840E0005 without) of the two pointers.
    STDMETHOD(Add)(IStorage* storage, IKeConfiguration* node) override;
    // E_INVALIDARG unless 1 <= index <= Count; later elements move up by one.
    STDMETHOD(Remove)(LONG index) override;
    STDMETHOD(Clear)() override;

    // Appends with a reference added.
    HRESULT AddFileStorage(IKeFileStorage* storage);

private:
    std::mutex lock_;
    std::vector<CComPtr<IKeFileStorage>> items_;
};

}  // namespace ke::datapackage

using ke::datapackage::CKeFileStorages;
