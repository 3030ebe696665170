// The zip and folder storage factories that the framework hands out. The storage subsystem
// completes their methods here.
#pragma once

#include "platform/com/automation.h"

struct IKeZipStorage : IDispatch {};
KE_DECLARE_INTERFACE_ID(IKeZipStorage, "e03af0f2-7c34-4f54-b306-202de2ee56a3");

struct IKeFileSystemStorage : IDispatch {};
KE_DECLARE_INTERFACE_ID(IKeFileSystemStorage, "eba88d93-8df3-4b32-a771-ec1dc7eb3acf");
