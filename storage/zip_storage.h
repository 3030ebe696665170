// CZipStorage (coclass KeZipStorage): hands out zip archives as root storages
// (CKeStorageOnZip) and adds disk files to archives. Every Create or Open gives a new,
// independent tree. It holds no state of its own.
#pragma once

#include "ke_common/objects/oxlet_feature.h"
#include "platform/com/storage.h"
#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/ids.h"
#include "storage/archive_pin.h"
#include "typelib/dispatch/storage_factories.h"

namespace ke::storage {

class CZipStorage
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CZipStorage, &CLSID_KeZipStorage>,
      public ISupportErrorInfoImpl<&IID_IKeZipStorage>,
      public COxletFeatureLite<CZipStorage>,
      public IDispatchImpl<IKeZipStorage, &IID_IKeZipStorage, &LIBID_KeFrameworkLib, 1, 0> {
public:
    BEGIN_COM_MAP(CZipStorage)
    COM_INTERFACE_ENTRY(IKeZipStorage)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    // A new archive holding only the placeholder entry "Ignore". Without STGM_CREATE an
    // existing path is refused (0x840E0900); with it an existing archive is emptied.
    STDMETHOD(Create)(BSTR path, LONG mode, IStorage** storage) override;
    // An existing file as an archive (0x840E0902 when it does not exist); the file is read
    // only when its elements are used.
    STDMETHOD(Open)(BSTR path, LONG mode, IStorage** storage) override;
    // Sets no error information: a failure writes "ZIP: Cannot open file <path>" or the zip
    // layer's message to the standard output and returns E_FAIL.
    STDMETHOD(AddFile)(BSTR archive, BSTR file) override;
};

// A root zip storage over the archive at `path` (canonicalised; a path that names no file
// below the file system's root gives 0x840E0902 with `path`). Failures that reach no caller
// go to `log` when one is given.
HRESULT OpenZipRoot(const std::wstring& path, bool written, IStorage** out,
                    IKeDiagnosticLogWrite* log = nullptr);

// Holds the root zip storage `root`, as a factory's Open has just handed it out, and every
// storage and stream opened below it to the archive file of `pin` (archive_pin.h). False, and
// nothing held, for a storage that is no root zip storage of this system.
bool PinArchive(IStorage* root, ArchivePin pin);

}  // namespace ke::storage
