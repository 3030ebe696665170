// CKeVariant (coclass KeVariant): one variant of a packing-list package, its name and the paths
// of its packing lists. Its configuration collection is built on the first request, one
// configuration per path in order (a path whose configuration cannot be made is left out),
// and kept for the variant's life. Its type information is that of the module's own library.
//
// Threads: free-threaded. One lock guards name, paths and the collection, so concurrent first
// requests get one collection.
#pragma once

#include <mutex>
#include <string>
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

class CKeVariant
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CKeVariant, &CLSID_KeVariant>,
      public ISupportErrorInfoImpl<&IID_IKeVariant>,
      public COxletFeatureLite<CKeVariant>,
      public IDispatchImpl<IKeVariant, &IID_IKeVariant, &LIBID_ke_framework_implLib, 1, 0> {
public:
    BEGIN_COM_MAP(CKeVariant)
    COM_INTERFACE_ENTRY(IKeVariant)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    // The name as wide text (an empty name gives the empty text, not null).
    STDMETHOD(get_Name)(BSTR* name) override;
    // 0x840E0005 while the variant has no broker and no collection yet.
    STDMETHOD(get_VariantConfigurations)(IKeVariantConfigurations** configurations) override;

    void OnFeatureInitialize() override;

    // Name and paths, replacing the earlier ones; an already built collection stays.
    void Initialize(const std::string& name, const std::vector<std::wstring>& packingLists);

private:
    std::mutex lock_;
    std::string name_;
    std::vector<std::wstring> packingLists_;
    CComPtr<IKeVariantConfigurations> configurations_;
};

}  // namespace ke::datapackage

using ke::datapackage::CKeVariant;
