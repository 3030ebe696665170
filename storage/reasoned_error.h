// Failures whose code has a fixed text but whose cause the client needs to know: the error
// information is the catalog's description of the code, a blank, and the reason.
#pragma once

#include <string>

#include "platform/com/hresult.h"

namespace ke::storage {

// Sets the thread's error information as above and throws Zor::CHrException(reason, hr), which
// the method boundary returns unchanged.
[[noreturn]] void ThrowWithReason(HRESULT hr, const std::string& reason);

}  // namespace ke::storage
