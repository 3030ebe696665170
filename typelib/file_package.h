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

#include "platform/com/automation.h"
#include "platform/com/storage.h"
#include "typelib/configuration.h"
#include "typelib/slots.h"

struct IFilePackage;
struct IFilePackageFile;
struct IFilePackageFiles;
struct IFilePackages;

// clang-format off

#define KE_SLOTS_IFilePackageFile(X)                           \
    X(Get, get_Name,          (BSTR* name))                    \
    X(Get, get_Stream,        (IStream** stream))              \
    X(Get, get_Configuration, (IKeConfiguration** node))       \
    X(Get, get_ParentFile,    (IFilePackageFile** parent))     \
    X(Get, get_IsListed,      (VARIANT_BOOL* listed))  /* 11 */

#define KE_SLOTS_IFilePackageFiles(X)                          \
    X(Get, get_Count,         (LONG* count))                   \
    X(Get, get_Item,          (LONG index, IFilePackageFile** item)) \
    X(Get, get__NewEnum,      (IUnknown** enumerator))         \
    X(Get, get_Configuration, (IKeConfiguration** node))  /* 10 */

#define KE_SLOTS_IFilePackage(X)                               \
    X(Get, get_Files,         (IFilePackageFiles** files))     \
    X(Get, get_Configuration, (IKeConfiguration** root))       \
    X(Get, get_Filename,      (BSTR* name))                    \
    X(Get, get_PackageType,   (BSTR* type))  /* 10 */

#define KE_SLOTS_IFilePackages(X)                              \
    X(Get, get_Item,     (LONG index, IFilePackage** item))    \
    X(Get, get_Count,    (LONG* count))                        \
    X(Get, get__NewEnum, (IUnknown** enumerator))  /* 9 */

// The packages whose manifests lie directly in `folder`, in listing order.
#define KE_SLOTS_IKeFilePackageAccess(X) \
    X(MethodRetval, GetFilePackages, (BSTR folder, IFilePackages** packages))  /* 7 */

// clang-format on

KE_INTERFACE(IFilePackageFile, IDispatch, "5b6a952d-f960-45df-b386-e61a910b94c8");
KE_INTERFACE(IFilePackageFiles, IDispatch, "efe8d60b-818c-4216-aa09-87ea3aa0e30e");
KE_INTERFACE(IFilePackage, IDispatch, "c6a714db-ba37-43ec-9ed5-999b5bd8d37d");
KE_INTERFACE(IFilePackages, IDispatch, "cb7d0e48-bc9b-42db-ad23-d1fec60418bb");
KE_INTERFACE(IKeFilePackageAccess, IDispatch, "caf92255-1630-47ac-92f3-f888688c3351");
