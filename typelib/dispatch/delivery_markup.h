// Dispatch tables of the delivery markup interfaces.
#pragma once

#include "typelib/delivery_markup.h"
#include "typelib/dispatch/configuration.h"
#include "typelib/dispatch/slot_table.h"

KE_DISPATCH_TABLE_OF(IKeVelmFile);
KE_DISPATCH_TABLE_OF(IKeVelmFileList);
KE_DISPATCH_TABLE_OF(IKeVelm);
KE_DISPATCH_TABLE_OF(IKeVelmList);
KE_DERIVED_DISPATCH_TABLE_OF(IKeVelmAccess2, IKeVelmAccess);
