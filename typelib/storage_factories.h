// The zip and folder storage factories that the framework hands out. Each call returns a new
// root storage; `mode` takes STGM_ flags, of which only STGM_CREATE is read (by Create).
#pragma once

#include "platform/com/automation.h"
#include "platform/com/storage.h"
#include "typelib/slots.h"

// clang-format off

#define KE_SLOTS_IKeFileSystemStorage(X)                                      \
    X(MethodRetval, Create, (BSTR path, LONG mode, IStorage** storage))       \
    X(MethodRetval, Open,   (BSTR path, LONG mode, IStorage** storage))  /* 8 */

#define KE_SLOTS_IKeZipStorage(X)                                             \
    KE_SLOTS_IKeFileSystemStorage(X)                                          \
    /* Adds the disk file `file` under its file name; an empty file adds nothing. */ \
    X(Method, AddFile, (BSTR archive, BSTR file))  /* 9 */

// clang-format on

KE_INTERFACE(IKeZipStorage, IDispatch, "e03af0f2-7c34-4f54-b306-202de2ee56a3");
KE_INTERFACE(IKeFileSystemStorage, IDispatch, "eba88d93-8df3-4b32-a771-ec1dc7eb3acf");
