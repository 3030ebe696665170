// An item and a collection of items, for the tests of collections: dual interfaces with the slot
// order of the system's collections (Item, Count, _NewEnum).
#pragma once

#include "platform/atl/atl.h"

struct ITestItem : IDispatch {
    STDMETHOD(get_Value)(LONG* value) PURE;
};
KE_DECLARE_INTERFACE_ID(ITestItem, "5d0f7e21-3c4b-4a9e-8f16-2b7c9d0e1a33");
KE_DISPATCH_TABLE(ITestItem, KE_DISP_GET(ITestItem, get_Value));

struct ITestItems : IDispatch {
    STDMETHOD(get_Item)(LONG index, ITestItem** item) PURE;
    STDMETHOD(get_Count)(LONG* count) PURE;
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) PURE;
};
KE_DECLARE_INTERFACE_ID(ITestItems, "8e2c6b14-7f0a-4d35-9b21-c4e5f6a7b8c9");
KE_DISPATCH_TABLE(ITestItems, KE_DISP_GET(ITestItems, get_Item), KE_DISP_GET(ITestItems, get_Count),
                  KE_DISP_GET(ITestItems, get__NewEnum));
