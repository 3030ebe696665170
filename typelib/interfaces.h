// Every interface declaration and identity of the type library in one include: what a host
// compiles against.
#pragma once

#include "typelib/configuration.h"
#include "typelib/data_package.h"
#include "typelib/data_package_access.h"
#include "typelib/data_package_selection.h"
#include "typelib/delivery_markup.h"
#include "typelib/diagnostic_log.h"
#include "typelib/diagnostics.h"
#include "typelib/file_package.h"
#include "typelib/framework.h"
#include "typelib/hesk.h"
#include "typelib/host_features.h"
#include "typelib/ids.h"
#include "typelib/storage_factories.h"
#include "typelib/subsystem_access.h"
