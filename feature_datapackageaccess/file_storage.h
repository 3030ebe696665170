// CKeFileStorage (coclass KeFileStorage): one file of a variant, as the File element of the
// VariantConfiguration document and the open storage that holds the file. Filled once right
// after creation; an empty pair hands out null from both getters.
//
// Threads: free-threaded; one lock orders the getters with SetNodeAndStorage.
#pragma once

#include <mutex>

#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/com_ptr.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/data_package.h"
#include "typelib/ids.h"

namespace ke::datapackage {

class CKeFileStorage
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CKeFileStorage, &CLSID_KeFileStorage>,
      public ISupportErrorInfoImpl<&IID_IKeFileStorage>,
      public COxletFeatureLite<CKeFileStorage>,
      public IDispatchImpl<IKeFileStorage, &IID_IKeFileStorage, &LIBID_KeFrameworkLib, 1, 0> {
public:
    BEGIN_COM_MAP(CKeFileStorage)
    COM_INTERFACE_ENTRY(IKeFileStorage)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    STDMETHOD(get_Node)(IKeConfiguration** node) override;
    STDMETHOD(get_Storage)(IStorage** storage) override;

    // Each member keeps its own reference to the new pointer (null taken as it is).
    void SetNodeAndStorage(IKeConfiguration* node, IStorage* storage);

private:
    mutable std::mutex lock_;
    CComPtr<IStorage> storage_;
    CComPtr<IKeConfiguration> node_;
};

}  // namespace ke::datapackage

using ke::datapackage::CKeFileStorage;
