// Dispatch tables of the data package access interfaces.
#pragma once

#include "typelib/data_package_selection.h"
#include "typelib/dispatch/data_package.h"
#include "typelib/dispatch/slot_table.h"

KE_DISPATCH_TABLE_OF(IKeDataPackageAccess);
KE_DISPATCH_TABLE_OF(IKeDataPackages);
KE_DISPATCH_TABLE_OF(IKeDataPackageControl);
KE_DISPATCH_TABLE_OF(IKeDataPackageControl2);
