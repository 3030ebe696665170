// File package access as the framework hands it out. The file package subsystem completes its
// methods here.
#pragma once

#include "platform/com/automation.h"

struct IKeFilePackageAccess : IDispatch {};
KE_DECLARE_INTERFACE_ID(IKeFilePackageAccess, "caf92255-1630-47ac-92f3-f888688c3351");
