// The interfaces of data package access: the current package (IKeDataPackageAccess), the
// search path, the selection and the explicit choice of a package (IKeDataPackageControl and
// IKeDataPackageControl2, which repeats the first's slots and appends CompareVersions), the
// package list (IKeDataPackages, 1-based: Item, Count, _NewEnum) and the outgoing events
// _IKeDataPackageEvents. Every interface is dual, directly on IDispatch, its methods in slot
// order from slot 7.
#pragma once

#include "platform/atl/dispatch_table.h"
#include "platform/com/automation.h"
#include "typelib/data_package.h"

struct IKeDataPackageAccess : IDispatch {
    STDMETHOD(get_CurrentDataPackage)(IKeDataPackage** package) PURE;  // 7
};
KE_DECLARE_INTERFACE_ID(IKeDataPackageAccess, "4a1175c9-61ce-46b8-a524-383b455364c2");

struct IKeDataPackages : IDispatch {
    STDMETHOD(get_Item)(LONG index, IKeDataPackage** item) PURE;  // 7
    STDMETHOD(get_Count)(LONG* count) PURE;                       // 8
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) PURE;          // 9
};
KE_DECLARE_INTERFACE_ID(IKeDataPackages, "429ca9e2-1c6f-4308-8188-c4d8f2cef9df");

#define KE_DATA_PACKAGE_CONTROL_METHODS                                                \
    STDMETHOD(put_SearchPath)(BSTR searchPath) PURE;                  /* 7 */          \
    STDMETHOD(get_SearchPath)(BSTR * searchPath) PURE;                /* 8 */          \
    STDMETHOD(put_AutomaticSelection)(VARIANT_BOOL automatic) PURE;   /* 9 */          \
    STDMETHOD(get_AutomaticSelection)(VARIANT_BOOL * automatic) PURE; /* 10 */         \
    STDMETHOD(SelectVariantConfiguration)() PURE;                     /* 11 */         \
    STDMETHOD(SetVariantConfiguration)                                                 \
    (IKeDataPackage * package, IKeVariantConfiguration * configuration) PURE; /* 12 */ \
    STDMETHOD(LoadVariantConfiguration)(BSTR packingListPath) PURE;           /* 13 */ \
    STDMETHOD(GetListOfDataPackages)(IKeDataPackages * *packages) PURE        /* 14 */

struct IKeDataPackageControl : IDispatch {
    KE_DATA_PACKAGE_CONTROL_METHODS;
};
KE_DECLARE_INTERFACE_ID(IKeDataPackageControl, "323b5925-810b-4497-8090-418b017987e2");

struct IKeDataPackageControl2 : IDispatch {
    KE_DATA_PACKAGE_CONTROL_METHODS;
    // -1, 0 or 1 as the cleaned first version text sorts before, with or after the second.
    STDMETHOD(CompareVersions)(BSTR first, BSTR second, LONG* result) PURE;  // 15
};
KE_DECLARE_INTERFACE_ID(IKeDataPackageControl2, "178d4e71-56f1-48af-a559-2bc137b766d4");

#undef KE_DATA_PACKAGE_CONTROL_METHODS

// The outgoing events, fired through IDispatch::Invoke with these DISPIDs:
//   1 DataPackageSelected(IDispatch* package)       the current package, null when dropped
//   2 SeveralDataPackagesFound(IDispatch* packages) an IKeDataPackages of the candidates
//   3 NoDataPackageFound(BSTR typeDesignator, BSTR productCode)
struct _IKeDataPackageEvents : IDispatch {};
KE_DECLARE_INTERFACE_ID(_IKeDataPackageEvents, "548c8e79-72a0-4962-be75-00760f6c01e4");
inline constexpr IID DIID__IKeDataPackageEvents = IID__IKeDataPackageEvents;
inline constexpr DISPID DISPID_DataPackageSelected = 1;
inline constexpr DISPID DISPID_SeveralDataPackagesFound = 2;
inline constexpr DISPID DISPID_NoDataPackageFound = 3;

// Dispatch tables: getters are properties; GetListOfDataPackages and CompareVersions hand their
// result back as the [retval].
KE_DISPATCH_TABLE(IKeDataPackageAccess, KE_DISP_GET(IKeDataPackageAccess, get_CurrentDataPackage));
KE_DISPATCH_TABLE(IKeDataPackages, KE_DISP_GET(IKeDataPackages, get_Item),
                  KE_DISP_GET(IKeDataPackages, get_Count),
                  KE_DISP_GET(IKeDataPackages, get__NewEnum));

#define KE_DATA_PACKAGE_CONTROL_TABLE(I)                                                           \
    KE_DISP_PUT(I, put_SearchPath), KE_DISP_GET(I, get_SearchPath),                                \
        KE_DISP_PUT(I, put_AutomaticSelection), KE_DISP_GET(I, get_AutomaticSelection),            \
        KE_DISP_METHOD(I, SelectVariantConfiguration), KE_DISP_METHOD(I, SetVariantConfiguration), \
        KE_DISP_METHOD(I, LoadVariantConfiguration),                                               \
        KE_DISP_METHOD_RETVAL(I, GetListOfDataPackages)

KE_DISPATCH_TABLE(IKeDataPackageControl, KE_DATA_PACKAGE_CONTROL_TABLE(IKeDataPackageControl));
KE_DISPATCH_TABLE(IKeDataPackageControl2, KE_DATA_PACKAGE_CONTROL_TABLE(IKeDataPackageControl2),
                  KE_DISP_METHOD_RETVAL(IKeDataPackageControl2, CompareVersions));

#undef KE_DATA_PACKAGE_CONTROL_TABLE
