// The diagnostics object that the framework hands out. The memory diagnostics subsystem
// completes its methods here.
#pragma once

#include "platform/com/automation.h"

struct IKeDiagnostics : IDispatch {};
KE_DECLARE_INTERFACE_ID(IKeDiagnostics, "9f1629f0-bd83-49de-afa7-4f50962df2ba");
