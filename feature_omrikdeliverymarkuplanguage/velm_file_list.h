// CVelmFileList (coclass KeVelmFileList): the listed files of one delivery entry, in document
// order. Count, Item (1-based) and _NewEnum come from the common collection base. It is filled
// before it is handed out and never changes afterwards, so it takes no lock.
#pragma once

#include "ke_common/collections/interface_collection.h"
#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/delivery_markup.h"
#include "typelib/ids.h"

namespace ke::markup {

class CVelmFileList : public CComObjectRootEx<CComMultiThreadModel>,
                      public CComCoClass<CVelmFileList, &CLSID_KeVelmFileList>,
                      public ISupportErrorInfoImpl<&IID_IKeVelmFileList>,
                      public COxletFeatureLite<CVelmFileList>,
                      public IInterfaceCollectionImpl<IKeVelmFileList, IKeVelmFile> {
public:
    BEGIN_COM_MAP(CVelmFileList)
    COM_INTERFACE_ENTRY(IKeVelmFileList)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    CVelmFileList();

    // Appends a file; 0x840E2000 for a null one.
    HRESULT Add(IKeVelmFile* item);
};

}  // namespace ke::markup

using ke::markup::CVelmFileList;
