// The names of file packages's codes, which typelib/error_codes.h declares (made from
// messages.mc.txt beside this file), in this subsystem's namespace.
#pragma once

#include "typelib/error_codes.h"

namespace ke::filepackage {

using ::KE_E_FP_BAD_SIGNATURE;
using ::KE_E_FP_DIGEST_MISMATCH;
using ::KE_E_FP_EMPTY_FOLDER;
using ::KE_E_FP_FILE_ACCESS;
using ::KE_E_FP_INVALID_ARGUMENT;

}  // namespace ke::filepackage
