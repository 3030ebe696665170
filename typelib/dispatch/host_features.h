// Dispatch tables of the host's outside features, for the hosts and doubles that serve them.
#pragma once

#include "typelib/dispatch/slot_table.h"
#include "typelib/host_features.h"

KE_DISPATCH_TABLE_OF(IProductInformation);
KE_DISPATCH_TABLE_OF(IProductDetectionControl);
KE_DISPATCH_TABLE_OF(IProductDetection);
KE_DISPATCH_TABLE_OF(IProductInformationFeature);
KE_DISPATCH_TABLE_OF(IConnectionFeature);
KE_DISPATCH_TABLE_OF(IGlobalConnectionProvider);
KE_DISPATCH_TABLE_OF(IGlobalConnection);
