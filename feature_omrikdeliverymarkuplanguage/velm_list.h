// CVelmList (coclass KeVelmList): delivery entries in insertion order; the search result and
// the nested entries of every entry. Count, Item (1-based) and _NewEnum come from the common
// collection base; FindByType selects entries by type through the whole tree below the list.
// It is filled before it is handed out and never changes afterwards, so it takes no lock.
#pragma once

#include "ke_common/collections/interface_collection.h"
#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/delivery_markup.h"
#include "typelib/ids.h"

namespace ke::markup {

class CVelmList : public CComObjectRootEx<CComMultiThreadModel>,
                  public CComCoClass<CVelmList, &CLSID_KeVelmList>,
                  public ISupportErrorInfoImpl<&IID_IKeVelmList>,
                  public COxletFeatureLite<CVelmList>,
                  public IInterfaceCollectionImpl<IKeVelmList, IKeVelm> {
public:
    BEGIN_COM_MAP(CVelmList)
    COM_INTERFACE_ENTRY(IKeVelmList)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    // A new list of every entry, here and in all nested lists, whose type equals `type` as
    // VarBstrCmp compares (case-sensitive; a missing type equals the empty one), in pre-order:
    // each entry before its nested entries. S_OK also when nothing matches or the list is
    // empty; the new list has this list's broker, if any.
    STDMETHOD(FindByType)(BSTR type, IKeVelmList** list) override;

    // Appends an entry; 0x840E2000 for a null one.
    HRESULT Add(IKeVelm* item);
};

}  // namespace ke::markup

using ke::markup::CVelmList;
