// The eight framework interfaces. Each is a dual interface directly on IDispatch; a newer one
// repeats the slots of the one before and appends its own, and from IKeFramework5 on some
// repeated slots hand out a newer interface of the same child. Every method is a property
// getter with one out argument, a property named after its getter without get_.
#pragma once

#include "platform/com/automation.h"
#include "typelib/configuration.h"
#include "typelib/data_package_access.h"
#include "typelib/diagnostic_log.h"
#include "typelib/diagnostics.h"
#include "typelib/file_package.h"
#include "typelib/slots.h"
#include "typelib/storage_factories.h"

// clang-format off

#define KE_SLOTS_IKeFramework(X)                                            \
    X(Get, get_KeConfigurationAccess, (IKeConfigurationAccess** out))       \
    X(Get, get_KeDiagnosticLog,       (IKeDiagnosticLog** out))  /* 8 */

// X is handed on to the nested list, so the older entries expand first, through the same macro,
// and keep slots 7 and 8; the two entries added here land on 9 and 10. Inserting or reordering an
// entry in a nested list would shift the slots of every list built on it, while callers compiled
// against the published IID still call by the old index.
#define KE_SLOTS_IKeFramework2(X)                                           \
    KE_SLOTS_IKeFramework(X)                                                \
    X(Get, get_KeDataPackageAccess,   (IKeDataPackageAccess** out))         \
    X(Get, get_OxletConfiguration,    (IKeConfiguration** out))  /* 10 */

#define KE_SLOTS_IKeFramework3(X)                                           \
    KE_SLOTS_IKeFramework2(X)                                               \
    X(Get, get_KeZipStorage,          (IKeZipStorage** out))  /* 11 */

// Last link of the nesting that starts at KE_SLOTS_IKeFramework: 2 + 2 + 1 + 1 entries fill slots
// 7 to 12.
#define KE_SLOTS_IKeFramework4(X)                                           \
    KE_SLOTS_IKeFramework3(X)                                               \
    X(Get, get_KeFileSystemStorage,   (IKeFileSystemStorage** out))  /* 12 */

// Written out rather than nested, because slots 7, 8 and 10 change both name and out type, and
// nesting the older list would bring the old getters back. Slots 9, 11 and 12 must be kept in step
// with KE_SLOTS_IKeFramework4 by hand; only slot 13 is new.
#define KE_SLOTS_IKeFramework5(X)                                           \
    X(Get, get_KeConfigurationAccess2, (IKeConfigurationAccess2** out))     \
    X(Get, get_KeDiagnosticLog2,       (IKeDiagnosticLog2** out))           \
    X(Get, get_KeDataPackageAccess,    (IKeDataPackageAccess** out))        \
    X(Get, get_OxletConfiguration2,    (IKeConfiguration2** out))           \
    X(Get, get_KeZipStorage,           (IKeZipStorage** out))               \
    X(Get, get_KeFileSystemStorage,    (IKeFileSystemStorage** out))        \
    X(Get, get_KeDataPackageControl,   (IKeDataPackageControl** out))  /* 13 */

#define KE_SLOTS_IKeFramework6(X)                                           \
    KE_SLOTS_IKeFramework5(X)                                               \
    X(Get, get_KeDiagnostics,          (IKeDiagnostics** out))  /* 14 */

#define KE_SLOTS_IKeFramework7(X)                                           \
    KE_SLOTS_IKeFramework6(X)                                               \
    X(Get, get_KeFilePackageAccess,    (IKeFilePackageAccess** out))  /* 15 */

// Adds no slot: like KE_SLOTS_IKeFramework7 it ends at 15, but slots 8 and 13 hand out newer
// interfaces under new names, so the list is again spelled out in full.
#define KE_SLOTS_IKeFramework8(X)                                           \
    X(Get, get_KeConfigurationAccess2, (IKeConfigurationAccess2** out))     \
    X(Get, get_KeDiagnosticLog3,       (IKeDiagnosticLog3** out))           \
    X(Get, get_KeDataPackageAccess,    (IKeDataPackageAccess** out))        \
    X(Get, get_OxletConfiguration2,    (IKeConfiguration2** out))           \
    X(Get, get_KeZipStorage,           (IKeZipStorage** out))               \
    X(Get, get_KeFileSystemStorage,    (IKeFileSystemStorage** out))        \
    X(Get, get_KeDataPackageControl2,  (IKeDataPackageControl2** out))      \
    X(Get, get_KeDiagnostics,          (IKeDiagnostics** out))              \
    X(Get, get_KeFilePackageAccess,    (IKeFilePackageAccess** out))  /* 15 */

// clang-format on

KE_INTERFACE(IKeFramework, IDispatch, "ad29f186-89af-4dde-ab6e-9d89f9bd956f");
// The base is IDispatch, not IKeFramework, so the versions are unrelated C++ types despite their
// common leading slots. A pointer to one does not convert implicitly to another; a caller moves
// between versions with QueryInterface and the IID wanted.
KE_INTERFACE(IKeFramework2, IDispatch, "5806ed4b-6e30-4343-917b-3f4434046dc4");
KE_INTERFACE(IKeFramework3, IDispatch, "280c52e1-c258-419b-86e7-303bf2e3a455");
KE_INTERFACE(IKeFramework4, IDispatch, "c369c21b-0a58-43f4-9e4f-b269f7acbb24");
KE_INTERFACE(IKeFramework5, IDispatch, "8b85911c-a5bb-46bd-af37-9c27cb285e59");
KE_INTERFACE(IKeFramework6, IDispatch, "9a2aa1b5-4426-4f67-b3f8-90ec1b1388ba");
KE_INTERFACE(IKeFramework7, IDispatch, "6cd12bff-fbc0-4301-8ab1-e4dafb02469b");
// Needs its own IID although its slot count equals that of IKeFramework7, since the out types of
// slots 8 and 13 differ.
KE_INTERFACE(IKeFramework8, IDispatch, "609facea-df34-4f21-aa9c-968866af2d96");
