// File packages: the access object that finds the signed manifests (*.fpl) of a folder, the
// collection of packages it returns, each package with its flat file collection, and the files
// with their content. Every interface is a dual interface directly on IDispatch, its methods in
// slot order from slot 7.
//
// The two collections differ in their slot order: IFilePackages puts Item before Count, as the
// data package collections do; IFilePackageFiles puts Count first. Both are 1-based.
//
// IFilePackage and IFilePackageFile share their identities with the coclasses FilePackage and
// FilePackageFile (typelib/ids.h): an IID and a CLSID of the same value name different things.
#pragma once

#include "platform/atl/dispatch_table.h"
#include "platform/com/automation.h"
#include "platform/com/storage.h"
#include "typelib/configuration.h"

struct IFilePackage;
struct IFilePackageFile;

struct IFilePackageFile : IDispatch {
    STDMETHOD(get_Name)(BSTR* name) PURE;                        // 7
    STDMETHOD(get_Stream)(IStream** stream) PURE;                // 8
    STDMETHOD(get_Configuration)(IKeConfiguration** node) PURE;  // 9
    STDMETHOD(get_ParentFile)(IFilePackageFile** parent) PURE;   // 10
    STDMETHOD(get_IsListed)(VARIANT_BOOL* listed) PURE;          // 11
};
KE_DECLARE_INTERFACE_ID(IFilePackageFile, "5b6a952d-f960-45df-b386-e61a910b94c8");

struct IFilePackageFiles : IDispatch {
    STDMETHOD(get_Count)(LONG* count) PURE;                         // 7
    STDMETHOD(get_Item)(LONG index, IFilePackageFile** item) PURE;  // 8
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) PURE;            // 9
    STDMETHOD(get_Configuration)(IKeConfiguration** node) PURE;     // 10
};
KE_DECLARE_INTERFACE_ID(IFilePackageFiles, "efe8d60b-818c-4216-aa09-87ea3aa0e30e");

struct IFilePackage : IDispatch {
    STDMETHOD(get_Files)(IFilePackageFiles** files) PURE;        // 7
    STDMETHOD(get_Configuration)(IKeConfiguration** root) PURE;  // 8
    STDMETHOD(get_Filename)(BSTR* name) PURE;                    // 9
    STDMETHOD(get_PackageType)(BSTR* type) PURE;                 // 10
};
KE_DECLARE_INTERFACE_ID(IFilePackage, "c6a714db-ba37-43ec-9ed5-999b5bd8d37d");

struct IFilePackages : IDispatch {
    STDMETHOD(get_Item)(LONG index, IFilePackage** item) PURE;  // 7
    STDMETHOD(get_Count)(LONG* count) PURE;                     // 8
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) PURE;        // 9
};
KE_DECLARE_INTERFACE_ID(IFilePackages, "cb7d0e48-bc9b-42db-ad23-d1fec60418bb");

struct IKeFilePackageAccess : IDispatch {
    // The packages whose manifests lie directly in `folder`, in listing order.
    STDMETHOD(GetFilePackages)(BSTR folder, IFilePackages** packages) PURE;  // 7
};
KE_DECLARE_INTERFACE_ID(IKeFilePackageAccess, "caf92255-1630-47ac-92f3-f888688c3351");

KE_DISPATCH_TABLE(IFilePackageFile, KE_DISP_GET(IFilePackageFile, get_Name),
                  KE_DISP_GET(IFilePackageFile, get_Stream),
                  KE_DISP_GET(IFilePackageFile, get_Configuration),
                  KE_DISP_GET(IFilePackageFile, get_ParentFile),
                  KE_DISP_GET(IFilePackageFile, get_IsListed));
KE_DISPATCH_TABLE(IFilePackageFiles, KE_DISP_GET(IFilePackageFiles, get_Count),
                  KE_DISP_GET(IFilePackageFiles, get_Item),
                  KE_DISP_GET(IFilePackageFiles, get__NewEnum),
                  KE_DISP_GET(IFilePackageFiles, get_Configuration));
KE_DISPATCH_TABLE(IFilePackage, KE_DISP_GET(IFilePackage, get_Files),
                  KE_DISP_GET(IFilePackage, get_Configuration),
                  KE_DISP_GET(IFilePackage, get_Filename),
                  KE_DISP_GET(IFilePackage, get_PackageType));
KE_DISPATCH_TABLE(IFilePackages, KE_DISP_GET(IFilePackages, get_Item),
                  KE_DISP_GET(IFilePackages, get_Count), KE_DISP_GET(IFilePackages, get__NewEnum));
KE_DISPATCH_TABLE(IKeFilePackageAccess,
                  KE_DISP_METHOD_RETVAL(IKeFilePackageAccess, GetFilePackages));
