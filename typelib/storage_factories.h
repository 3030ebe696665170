// The zip and folder storage factories that the framework hands out. Each call returns a new
// root storage; `mode` takes STGM_ flags, of which only STGM_CREATE is read (by Create).
#pragma once

#include "platform/atl/dispatch_table.h"
#include "platform/com/automation.h"
#include "platform/com/storage.h"

struct IKeZipStorage : IDispatch {
    STDMETHOD(Create)(BSTR path, LONG mode, IStorage** storage) PURE;  // slot 7
    STDMETHOD(Open)(BSTR path, LONG mode, IStorage** storage) PURE;    // slot 8
    // Adds the disk file `file` under its file name; an empty file adds nothing.
    STDMETHOD(AddFile)(BSTR archive, BSTR file) PURE;  // slot 9
};
KE_DECLARE_INTERFACE_ID(IKeZipStorage, "e03af0f2-7c34-4f54-b306-202de2ee56a3");

struct IKeFileSystemStorage : IDispatch {
    STDMETHOD(Create)(BSTR path, LONG mode, IStorage** storage) PURE;  // slot 7
    STDMETHOD(Open)(BSTR path, LONG mode, IStorage** storage) PURE;    // slot 8
};
KE_DECLARE_INTERFACE_ID(IKeFileSystemStorage, "eba88d93-8df3-4b32-a771-ec1dc7eb3acf");

KE_DISPATCH_TABLE(IKeZipStorage, KE_DISP_METHOD_RETVAL(IKeZipStorage, Create),
                  KE_DISP_METHOD_RETVAL(IKeZipStorage, Open),
                  KE_DISP_METHOD(IKeZipStorage, AddFile));
KE_DISPATCH_TABLE(IKeFileSystemStorage, KE_DISP_METHOD_RETVAL(IKeFileSystemStorage, Create),
                  KE_DISP_METHOD_RETVAL(IKeFileSystemStorage, Open));
