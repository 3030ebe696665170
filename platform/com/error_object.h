// The error object of CreateErrorInfo (internal).
#pragma once

#include "platform/com/automation.h"

namespace ke::com_detail {

// A new, empty error object holding one reference, or null when memory runs out. It is
// free-threaded: its fields may be set and read from several threads at once.
ICreateErrorInfo* NewErrorObject();

}  // namespace ke::com_detail
