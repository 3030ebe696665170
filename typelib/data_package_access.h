// Data package access interfaces that the framework hands out. The data package subsystem
// completes their methods here.
#pragma once

#include "platform/com/automation.h"

struct IKeDataPackageAccess : IDispatch {};
KE_DECLARE_INTERFACE_ID(IKeDataPackageAccess, "4a1175c9-61ce-46b8-a524-383b455364c2");

struct IKeDataPackageControl : IDispatch {};
KE_DECLARE_INTERFACE_ID(IKeDataPackageControl, "323b5925-810b-4497-8090-418b017987e2");

struct IKeDataPackageControl2 : IDispatch {};
KE_DECLARE_INTERFACE_ID(IKeDataPackageControl2, "178d4e71-56f1-48af-a559-2bc137b766d4");
