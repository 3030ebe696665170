// Dispatch tables of the diagnostic log interfaces.
#pragma once

#include "typelib/diagnostic_log.h"
#include "typelib/dispatch/slot_table.h"

KE_DISPATCH_TABLE_OF(IKeDiagnosticLog);
KE_DISPATCH_TABLE_OF(IKeDiagnosticLog2);
KE_DISPATCH_TABLE_OF(IKeDiagnosticLog3);
