// The names of memory diagnostics's codes, which typelib/error_codes.h declares (made from
// messages.mc.txt beside this file), in this subsystem's namespace.
#pragma once

#include "typelib/error_codes.h"

namespace ke::diagnostics {

using ::KE_E_DIAG_NULL_OUT;

}  // namespace ke::diagnostics
