// Dispatch tables of the memory diagnostics interfaces.
#pragma once

#include "typelib/diagnostics.h"
#include "typelib/dispatch/slot_table.h"

KE_DISPATCH_TABLE_OF(IKeMemoryMonitor);
KE_DISPATCH_TABLE_OF(IKeDiagnostics);
