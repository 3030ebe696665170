// Dispatch tables of the framework interfaces.
#pragma once

#include "typelib/dispatch/slot_table.h"
#include "typelib/framework.h"

// Gives each framework interface its own dispatch table; every one starts at DISPID 1 rather than
// going on from the table before.
KE_DISPATCH_TABLE_OF(IKeFramework);
KE_DISPATCH_TABLE_OF(IKeFramework2);
KE_DISPATCH_TABLE_OF(IKeFramework3);
KE_DISPATCH_TABLE_OF(IKeFramework4);
KE_DISPATCH_TABLE_OF(IKeFramework5);
KE_DISPATCH_TABLE_OF(IKeFramework6);
KE_DISPATCH_TABLE_OF(IKeFramework7);
KE_DISPATCH_TABLE_OF(IKeFramework8);
