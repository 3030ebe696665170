// The delivery markup interfaces: the search over a folder tree (IKeVelmAccess with narrow
// texts, IKeVelmAccess2 with BSTRs), one delivery entry (IKeVelm) and the lists of entries
// (IKeVelmList), one listed file with its digest checks (IKeVelmFile) and the list of files
// (IKeVelmFileList). Every interface is dual; IKeVelmAccess2 derives from IKeVelmAccess, every
// other one stands directly on IDispatch. Methods are in slot order from slot 7. The two lists
// put Count before Item; Item is 1-based.
#pragma once

#include "platform/atl/dispatch_table.h"
#include "platform/atl/interface_base.h"
#include "platform/com/automation.h"
#include "typelib/configuration.h"

struct IKeVelm;
struct IKeVelmList;

struct IKeVelmFile : IDispatch {
    STDMETHOD(get_Name)(BSTR* name) PURE;                                 // 7
    STDMETHOD(get_Configuration)(IKeConfiguration** configuration) PURE;  // 8
    // The folder of the root markup file followed by the Name text, as they stand.
    STDMETHOD(get_Filename)(BSTR* filename) PURE;      // 9
    STDMETHOD(CheckDigest)() PURE;                     // 10
    STDMETHOD(CheckDigestByMethod)(BSTR method) PURE;  // 11
};
KE_DECLARE_INTERFACE_ID(IKeVelmFile, "31cf40f2-0378-4dce-a3f0-5f8bb1c3017e");

struct IKeVelmFileList : IDispatch {
    STDMETHOD(get_Count)(LONG* count) PURE;                    // 7
    STDMETHOD(get_Item)(LONG index, IKeVelmFile** item) PURE;  // 8
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) PURE;       // 9
};
KE_DECLARE_INTERFACE_ID(IKeVelmFileList, "3542ba2f-7521-4fe5-a5d2-331309224e50");

struct IKeVelm : IDispatch {
    STDMETHOD(get_Name)(BSTR* name) PURE;                                 // 7
    STDMETHOD(get_TypeStr)(BSTR* type) PURE;                              // 8
    STDMETHOD(get_Configuration)(IKeConfiguration** configuration) PURE;  // 9
    // S_FALSE, out untouched, while the entry has no list.
    STDMETHOD(get_VelmList)(IKeVelmList** list) PURE;      // 10
    STDMETHOD(get_FileList)(IKeVelmFileList** list) PURE;  // 11
};
KE_DECLARE_INTERFACE_ID(IKeVelm, "3de457f0-ae3c-4936-95b0-90dc3c012379");

struct IKeVelmList : IDispatch {
    STDMETHOD(get_Count)(LONG* count) PURE;                // 7
    STDMETHOD(get_Item)(LONG index, IKeVelm** item) PURE;  // 8
    // Every entry of this list and of all nested lists whose type equals `type`, depth first.
    STDMETHOD(FindByType)(BSTR type, IKeVelmList** list) PURE;  // 9
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) PURE;        // 10
};
KE_DECLARE_INTERFACE_ID(IKeVelmList, "bc36b394-9fc5-493a-b0c3-94103f9f7fab");

struct IKeVelmAccess : IDispatch {
    // Narrow (ANSI) texts; a null filter is the empty filter.
    STDMETHOD(GetVelmList)(LPCSTR folder, LPCSTR filter, IKeVelmList** list) PURE;  // 7
};
KE_DECLARE_INTERFACE_ID(IKeVelmAccess, "a2f5a26d-6da1-4ffe-9f80-233f7ce6844b");

struct IKeVelmAccess2 : IKeVelmAccess {
    STDMETHOD(GetVelmList2)(BSTR folder, BSTR filter, IKeVelmList** list) PURE;  // 8
};
KE_DECLARE_INTERFACE_ID(IKeVelmAccess2, "89ed53c4-2d9a-4483-8b6c-fba0c3c3407d");
KE_DECLARE_INTERFACE_BASE(IKeVelmAccess2, IKeVelmAccess);

// Dispatch tables. Narrow texts cannot travel in a VARIANT, so scripts reach the search through
// GetVelmList2 only; its DISPID is that of its slot, as if GetVelmList stood before it.
KE_DISPATCH_TABLE(IKeVelmFile, KE_DISP_GET(IKeVelmFile, get_Name),
                  KE_DISP_GET(IKeVelmFile, get_Configuration),
                  KE_DISP_GET(IKeVelmFile, get_Filename), KE_DISP_METHOD(IKeVelmFile, CheckDigest),
                  KE_DISP_METHOD(IKeVelmFile, CheckDigestByMethod));
KE_DISPATCH_TABLE(IKeVelmFileList, KE_DISP_GET(IKeVelmFileList, get_Count),
                  KE_DISP_GET(IKeVelmFileList, get_Item),
                  KE_DISP_GET(IKeVelmFileList, get__NewEnum));
KE_DISPATCH_TABLE(IKeVelm, KE_DISP_GET(IKeVelm, get_Name), KE_DISP_GET(IKeVelm, get_TypeStr),
                  KE_DISP_GET(IKeVelm, get_Configuration), KE_DISP_GET(IKeVelm, get_VelmList),
                  KE_DISP_GET(IKeVelm, get_FileList));
KE_DISPATCH_TABLE(IKeVelmList, KE_DISP_GET(IKeVelmList, get_Count),
                  KE_DISP_GET(IKeVelmList, get_Item),
                  KE_DISP_METHOD_RETVAL(IKeVelmList, FindByType),
                  KE_DISP_GET(IKeVelmList, get__NewEnum));
KE_DISPATCH_TABLE(IKeVelmAccess2,
                  KE_DISP_WITH_ID(2, KE_DISP_METHOD_RETVAL(IKeVelmAccess2, GetVelmList2)));
