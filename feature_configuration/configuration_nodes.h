// The node list (coclass KeConfigurationNodes) that GetNodes hands out: one configuration per
// selected node, in document order. Item is 0-based. The list is filled before it is handed
// out and never changes afterwards, so its getters take no lock.
#pragma once

#include <vector>

#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/co_class.h"
#include "platform/atl/com_ptr.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/configuration.h"
#include "typelib/ids.h"

namespace ke {

class CConfigurationNodes : public CComObjectRootEx<CComMultiThreadModel>,
                            public CComCoClass<CConfigurationNodes, &CLSID_KeConfigurationNodes>,
                            public IDispatchImpl<IKeConfigurationNodes, &IID_IKeConfigurationNodes,
                                                 &LIBID_KeFrameworkLib>,
                            public COxletFeatureLite<CConfigurationNodes> {
public:
    BEGIN_COM_MAP(CConfigurationNodes)
    COM_INTERFACE_ENTRY(IKeConfigurationNodes)
    COM_INTERFACE_ENTRY2(IDispatch, IKeConfigurationNodes)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    void FinalRelease() { ReleaseItems(); }

    // 0x840E0701 ("Index out of bounds") unless 0 <= index < Count.
    STDMETHOD(get_Item)(LONG index, IKeConfiguration** item) override;
    STDMETHOD(get_Count)(LONG* count) override;
    // An IEnumVARIANT over copies of the items (VT_DISPATCH, each with its own reference), so
    // it stays valid after the list is gone.
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) override;

    // Appends an item (a reference is added); only before the list is handed out.
    HRESULT Add(IKeConfiguration* item);
    void ReleaseItems() noexcept { items_.clear(); }

private:
    std::vector<CComPtr<IKeConfiguration>> items_;
};

}  // namespace ke

using ke::CConfigurationNodes;
