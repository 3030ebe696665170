// CFilePackageAccess (coclass KeFilePackageAccess): finds the file packages of a folder. Each
// GetFilePackages lists the manifests (*.fpl) directly in the folder, in listing order, loads
// each into a new package and returns them as a new collection; one manifest that fails its
// load fails the whole call. The collection handed out before stays valid for its holder.
//
// The collection of the last search (kept alive until the next one) is guarded by the object's
// own lock; searches on several threads each build and return their own collection.
#pragma once

#include <mutex>
#include <string>

#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/com_ptr.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/file_package.h"
#include "typelib/ids.h"

namespace ke::filepackage {

class CFilePackageAccess
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CFilePackageAccess, &CLSID_KeFilePackageAccess>,
      public ISupportErrorInfoImpl<&IID_IKeFilePackageAccess>,
      public COxletFeatureLite<CFilePackageAccess>,
      public IDispatchImpl<IKeFilePackageAccess, &IID_IKeFilePackageAccess, &LIBID_KeFrameworkLib> {
public:
    BEGIN_COM_MAP(CFilePackageAccess)
    COM_INTERFACE_ENTRY(IKeFilePackageAccess)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    CFilePackageAccess();

    // 0x840E2000 for a null folder or out argument, 0x840E2005 for an empty folder; a folder
    // without manifests (or that does not exist) gives an empty collection.
    STDMETHOD(GetFilePackages)(BSTR folder, IFilePackages** packages) override;

private:
    // Searches and loads into a new collection, which becomes the held one at once.
    HRESULT LoadFilePackages(const std::wstring& folder, CComPtr<IFilePackages>& loaded);

    std::mutex lock_;
    CComPtr<IFilePackages> packages_;
};

}  // namespace ke::filepackage

using ke::filepackage::CFilePackageAccess;
