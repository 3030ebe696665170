// CKeVariantConfigurations (coclass KeVariantConfigurations): the variant configurations of one
// variant, one per packing list in the variant's order. A variant fills it before handing it
// out and it never changes afterwards, so Item, Count and _NewEnum take no lock.
#pragma once

#include <string>

#include "ke_common/collections/interface_collection.h"
#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/data_package.h"
#include "typelib/ids.h"

namespace ke::datapackage {

class CKeVariantConfigurations
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CKeVariantConfigurations, &CLSID_KeVariantConfigurations>,
      public ISupportErrorInfoImpl<&IID_IKeVariantConfigurations>,
      public COxletFeatureLite<CKeVariantConfigurations>,
      public IInterfaceCollectionImpl<IKeVariantConfigurations, IKeVariantConfiguration> {
public:
    BEGIN_COM_MAP(CKeVariantConfigurations)
    COM_INTERFACE_ENTRY(IKeVariantConfigurations)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    void OnFeatureInitialize() override;

    // Appends a new configuration (made with the collection's broker) for the packing list;
    // nothing is read yet. A failure is reported and returned, and the collection keeps what
    // it held.
    HRESULT AddPackingList(const std::wstring& path) noexcept;
};

}  // namespace ke::datapackage

using ke::datapackage::CKeVariantConfigurations;
