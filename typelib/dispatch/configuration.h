// Dispatch tables of the configuration interfaces.
#pragma once

#include "typelib/configuration.h"
#include "typelib/dispatch/slot_table.h"

// Numbers the members of each configuration interface from 1 in slot order, so GetNodeName in slot
// 18 gets DISPID 12.
KE_DISPATCH_TABLE_OF(IKeConfigurationNodes);
KE_DISPATCH_TABLE_OF(IKeConfiguration);
KE_DISPATCH_TABLE_OF(IKeConfiguration2);
KE_DISPATCH_TABLE_OF(IKeConfigurationModify);
KE_DISPATCH_TABLE_OF(IKeConfigurationAccess);
KE_DISPATCH_TABLE_OF(IKeConfigurationAccess2);
