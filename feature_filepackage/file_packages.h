// CFilePackages (coclass FilePackages): the packages of one search, in the order the folder
// listed their manifests. Item is slot 7 (1-based) and Count slot 8.
#pragma once

#include "feature_filepackage/guarded_collection.h"
#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/file_package.h"
#include "typelib/ids.h"

namespace ke::filepackage {

class CFilePackages : public CComObjectRootEx<CComMultiThreadModel>,
                      public CComCoClass<CFilePackages, &CLSID_FilePackages>,
                      public ISupportErrorInfoImpl<&IID_IFilePackages>,
                      public COxletFeatureLite<CFilePackages>,
                      public GuardedCollection<CFilePackages, IFilePackages, IFilePackage> {
public:
    BEGIN_COM_MAP(CFilePackages)
    COM_INTERFACE_ENTRY(IFilePackages)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    void FinalRelease() { ReleaseItems(); }
};

}  // namespace ke::filepackage
