// CFileSystemStorage (coclass KeFileSystemStorage): hands out folders as root storages
// (CKeStorageOnFile). Every Create or Open gives a new, independent tree. It holds no state of
// its own.
#pragma once

#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/ids.h"
#include "typelib/dispatch/storage_factories.h"

namespace ke::storage {

class CFileSystemStorage : public CComObjectRootEx<CComMultiThreadModel>,
                           public CComCoClass<CFileSystemStorage, &CLSID_KeFileSystemStorage>,
                           public ISupportErrorInfoImpl<&IID_IKeFileSystemStorage>,
                           public COxletFeatureLite<CFileSystemStorage>,
                           public IDispatchImpl<IKeFileSystemStorage, &IID_IKeFileSystemStorage,
                                                &LIBID_KeFrameworkLib, 1, 0> {
public:
    BEGIN_COM_MAP(CFileSystemStorage)
    COM_INTERFACE_ENTRY(IKeFileSystemStorage)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    // Without STGM_CREATE an existing path is refused (0x840E0900). A missing folder is made
    // (its parent must exist; otherwise 0x840E0902), so that the storage never stands for
    // another folder than the one named. Nothing on disk is emptied.
    STDMETHOD(Create)(BSTR path, LONG mode, IStorage** storage) override;
    // An existing folder (or file, which then lists nothing); 0x840E0902 otherwise.
    STDMETHOD(Open)(BSTR path, LONG mode, IStorage** storage) override;
};

}  // namespace ke::storage

using ke::storage::CFileSystemStorage;
