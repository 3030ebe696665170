// Data package access interfaces that the framework hands out; declared with the package list
// and the events of data package access.
#pragma once

#include "typelib/data_package_selection.h"
