// The interfaces of data package access: the current package (IKeDataPackageAccess), the
// search path, the selection and the explicit choice of a package (IKeDataPackageControl and
// IKeDataPackageControl2, which repeats the first's slots and appends CompareVersions), the
// package list (IKeDataPackages, 1-based: Item, Count, _NewEnum) and the outgoing events
// _IKeDataPackageEvents. Every interface is dual, directly on IDispatch, its methods in slot
// order from slot 7. Getters and setters are properties; GetListOfDataPackages and
// CompareVersions hand their result back as the [retval].
#pragma once

#include "platform/com/automation.h"
#include "typelib/data_package.h"
#include "typelib/slots.h"

struct IKeDataPackages;

// clang-format off

#define KE_SLOTS_IKeDataPackageAccess(X) \
    X(Get, get_CurrentDataPackage, (IKeDataPackage** package))  /* 7 */

#define KE_SLOTS_IKeDataPackages(X)                             \
    X(Get, get_Item,     (LONG index, IKeDataPackage** item))   \
    X(Get, get_Count,    (LONG* count))                         \
    X(Get, get__NewEnum, (IUnknown** enumerator))  /* 9 */

#define KE_SLOTS_IKeDataPackageControl(X)                                                 \
    X(Put,          put_SearchPath,             (BSTR searchPath))                        \
    X(Get,          get_SearchPath,             (BSTR* searchPath))                       \
    X(Put,          put_AutomaticSelection,     (VARIANT_BOOL automatic))                 \
    X(Get,          get_AutomaticSelection,     (VARIANT_BOOL* automatic))                \
    X(Method,       SelectVariantConfiguration, ())                                       \
    X(Method,       SetVariantConfiguration,    (IKeDataPackage* package,                 \
                                                 IKeVariantConfiguration* configuration)) \
    X(Method,       LoadVariantConfiguration,   (BSTR packingListPath))                   \
    X(MethodRetval, GetListOfDataPackages,      (IKeDataPackages** packages))  /* 14 */

#define KE_SLOTS_IKeDataPackageControl2(X)                                                \
    KE_SLOTS_IKeDataPackageControl(X)                                                     \
    /* -1, 0 or 1 as the cleaned first version text sorts before, with or after the second. */ \
    X(MethodRetval, CompareVersions, (BSTR first, BSTR second, LONG* result))  /* 15 */

// The outgoing events, fired through IDispatch::Invoke with these DISPIDs:
//   1 DataPackageSelected(IDispatch* package)       the current package, null when dropped
//   2 SeveralDataPackagesFound(IDispatch* packages) an IKeDataPackages of the candidates
//   3 NoDataPackageFound(BSTR typeDesignator, BSTR productCode)
#define KE_SLOTS__IKeDataPackageEvents(X)

// clang-format on

KE_INTERFACE(IKeDataPackageAccess, IDispatch, "4a1175c9-61ce-46b8-a524-383b455364c2");
KE_INTERFACE(IKeDataPackages, IDispatch, "429ca9e2-1c6f-4308-8188-c4d8f2cef9df");
KE_INTERFACE(IKeDataPackageControl, IDispatch, "323b5925-810b-4497-8090-418b017987e2");
KE_INTERFACE(IKeDataPackageControl2, IDispatch, "178d4e71-56f1-48af-a559-2bc137b766d4");
KE_INTERFACE(_IKeDataPackageEvents, IDispatch, "548c8e79-72a0-4962-be75-00760f6c01e4");
inline constexpr IID DIID__IKeDataPackageEvents = IID__IKeDataPackageEvents;
inline constexpr DISPID DISPID_DataPackageSelected = 1;
inline constexpr DISPID DISPID_SeveralDataPackagesFound = 2;
inline constexpr DISPID DISPID_NoDataPackageFound = 3;
