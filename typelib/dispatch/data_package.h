// Dispatch tables of the data package interfaces.
#pragma once

#include "typelib/data_package.h"
#include "typelib/dispatch/configuration.h"
#include "typelib/dispatch/delivery_markup.h"
#include "typelib/dispatch/slot_table.h"

// Builds one dispatch table per data package interface, each numbered from 1 even where its slots
// repeat another's.
KE_DISPATCH_TABLE_OF(IKeFileStorage);
KE_DISPATCH_TABLE_OF(IKeFileStorages);
KE_DISPATCH_TABLE_OF(IKeFileStorages2);
KE_DISPATCH_TABLE_OF(IKeVariantConfiguration);
KE_DISPATCH_TABLE_OF(IKeVariantConfiguration2);
KE_DISPATCH_TABLE_OF(IKeVariantConfiguration3);
// FindStorages is DISPID 4 here (slot 10) but 5 in the two tables above (slot 11), so a DISPID
// holds for one interface only.
KE_DISPATCH_TABLE_OF(IKeVariantConfiguration4);
KE_DISPATCH_TABLE_OF(IKeVariantConfigurations);
KE_DISPATCH_TABLE_OF(IKeVariant);
KE_DISPATCH_TABLE_OF(IKeVariants);
KE_DISPATCH_TABLE_OF(IKeDataPackage);
KE_DISPATCH_TABLE_OF(IKeDataPackage2);
