// The delivery markup interfaces: the search over a folder tree (IKeVelmAccess with narrow
// texts, IKeVelmAccess2 with BSTRs), one delivery entry (IKeVelm) and the lists of entries
// (IKeVelmList), one listed file with its digest checks (IKeVelmFile) and the list of files
// (IKeVelmFileList). Every interface is dual; IKeVelmAccess2 derives from IKeVelmAccess, every
// other one stands directly on IDispatch. Methods are in slot order from slot 7. The two lists
// put Count before Item; Item is 1-based.
#pragma once

#include "platform/com/automation.h"
#include "typelib/configuration.h"
#include "typelib/slots.h"

struct IKeVelm;
struct IKeVelmList;

// clang-format off

#define KE_SLOTS_IKeVelmFile(X)                                               \
    X(Get,    get_Name,            (BSTR* name))                              \
    X(Get,    get_Configuration,   (IKeConfiguration** configuration))        \
    /* The folder of the root markup file followed by the Name text, as they stand. */ \
    X(Get,    get_Filename,        (BSTR* filename))                          \
    X(Method, CheckDigest,         ())                                        \
    X(Method, CheckDigestByMethod, (BSTR method))  /* 11 */

#define KE_SLOTS_IKeVelmFileList(X)                         \
    X(Get, get_Count,    (LONG* count))                     \
    X(Get, get_Item,     (LONG index, IKeVelmFile** item))  \
    X(Get, get__NewEnum, (IUnknown** enumerator))

#define KE_SLOTS_IKeVelm(X)                                                   \
    X(Get, get_Name,          (BSTR* name))                                   \
    X(Get, get_TypeStr,       (BSTR* type))                                   \
    X(Get, get_Configuration, (IKeConfiguration** configuration))             \
    /* S_FALSE, out untouched, while the entry has no list. */                \
    X(Get, get_VelmList,      (IKeVelmList** list))                           \
    X(Get, get_FileList,      (IKeVelmFileList** list))  /* 11 */

#define KE_SLOTS_IKeVelmList(X)                                               \
    X(Get,          get_Count,    (LONG* count))                              \
    X(Get,          get_Item,     (LONG index, IKeVelm** item))               \
    /* Every entry of this list and of all nested lists whose type equals `type`, depth first. */ \
    X(MethodRetval, FindByType,   (BSTR type, IKeVelmList** list))            \
    X(Get,          get__NewEnum, (IUnknown** enumerator))  /* 10 */

// Narrow (ANSI) texts, which cannot travel in a VARIANT; a null filter is the empty filter.
#define KE_SLOTS_IKeVelmAccess(X) \
    X(Hidden, GetVelmList, (LPCSTR folder, LPCSTR filter, IKeVelmList** list))

// Scripts reach the search through GetVelmList2 only; its DISPID is that of its slot, as if
// GetVelmList stood before it.
#define KE_SLOTS_IKeVelmAccess2(X) \
    X(MethodRetval, GetVelmList2, (BSTR folder, BSTR filter, IKeVelmList** list))  /* 8 */

// clang-format on

KE_INTERFACE(IKeVelmFile, IDispatch, "31cf40f2-0378-4dce-a3f0-5f8bb1c3017e");
KE_INTERFACE(IKeVelmFileList, IDispatch, "3542ba2f-7521-4fe5-a5d2-331309224e50");
KE_INTERFACE(IKeVelm, IDispatch, "3de457f0-ae3c-4936-95b0-90dc3c012379");
KE_INTERFACE(IKeVelmList, IDispatch, "bc36b394-9fc5-493a-b0c3-94103f9f7fab");
KE_INTERFACE(IKeVelmAccess, IDispatch, "a2f5a26d-6da1-4ffe-9f80-233f7ce6844b");
KE_INTERFACE(IKeVelmAccess2, IKeVelmAccess, "89ed53c4-2d9a-4483-8b6c-fba0c3c3407d");
