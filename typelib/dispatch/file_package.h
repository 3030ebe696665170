// Dispatch tables of the file package interfaces.
#pragma once

#include "typelib/dispatch/configuration.h"
#include "typelib/dispatch/slot_table.h"
#include "typelib/file_package.h"

KE_DISPATCH_TABLE_OF(IFilePackageFile);
KE_DISPATCH_TABLE_OF(IFilePackageFiles);
KE_DISPATCH_TABLE_OF(IFilePackage);
KE_DISPATCH_TABLE_OF(IFilePackages);
KE_DISPATCH_TABLE_OF(IKeFilePackageAccess);
