// CFilePackageFiles (coclass FilePackageFiles): the flat file collection of one package, in
// the order the package loaded them, with the manifest's FileList element as its
// configuration. Count is slot 7 and Item slot 8 (1-based).
#pragma once

#include <mutex>

#include "feature_filepackage/guarded_collection.h"
#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/file_package.h"
#include "typelib/ids.h"

namespace ke::filepackage {

class CFilePackageFiles
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CFilePackageFiles, &CLSID_FilePackageFiles>,
      public ISupportErrorInfoImpl<&IID_IFilePackageFiles>,
      public COxletFeatureLite<CFilePackageFiles>,
      public GuardedCollection<CFilePackageFiles, IFilePackageFiles, IFilePackageFile> {
public:
    BEGIN_COM_MAP(CFilePackageFiles)
    COM_INTERFACE_ENTRY(IFilePackageFiles)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    void FinalRelease() { ReleaseItems(); }

    // The FileList element; 0x840E0003 for a collection that was never given one.
    STDMETHOD(get_Configuration)(IKeConfiguration** node) override;

    // 0x840E2000 for a null node.
    HRESULT SetConfiguration(IKeConfiguration* node);

private:
    std::mutex lock_;
    CComPtr<IKeConfiguration> node_;
};

}  // namespace ke::filepackage
