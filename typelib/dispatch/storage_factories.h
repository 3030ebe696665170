// Dispatch tables of the storage factories.
#pragma once

#include "typelib/dispatch/slot_table.h"
#include "typelib/storage_factories.h"

KE_DISPATCH_TABLE_OF(IKeZipStorage);
KE_DISPATCH_TABLE_OF(IKeFileSystemStorage);
