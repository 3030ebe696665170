// The whole type library as the server sees it: every declaration with its dispatch table.
#pragma once

#include "typelib/dispatch/configuration.h"
#include "typelib/dispatch/data_package.h"
#include "typelib/dispatch/data_package_selection.h"
#include "typelib/dispatch/delivery_markup.h"
#include "typelib/dispatch/diagnostic_log.h"
#include "typelib/dispatch/diagnostics.h"
#include "typelib/dispatch/file_package.h"
#include "typelib/dispatch/framework.h"
#include "typelib/dispatch/host_features.h"
#include "typelib/dispatch/storage_factories.h"
#include "typelib/interfaces.h"
