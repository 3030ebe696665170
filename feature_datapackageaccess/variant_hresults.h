// The names of data packages, variants and version texts's codes, which typelib/error_codes.h
// declares (made from messages.mc.txt beside this file), in this subsystem's namespace.
#pragma once

#include "typelib/error_codes.h"

namespace ke::datapackage {

using ::KE_E_DP_NO_DCP_FILES;
using ::KE_E_DP_NO_PRODUCT_CONFIGURATION;
using ::KE_E_DP_NO_PRODUCT_DOCUMENTS;
using ::KE_E_DP_NO_VARIANT_CONFIGURATION;
using ::KE_E_DP_NO_VARIANT_DOCUMENTS;
using ::KE_E_DP_NO_VARIANTS;
using ::KE_E_DP_PLAIN_PACKAGE;
using ::KE_E_VERSION_FIRST_BAD_CHARACTER;
using ::KE_E_VERSION_FIRST_EMPTY;
using ::KE_E_VERSION_FIRST_UNPAIRED_MARK;
using ::KE_E_VERSION_SECOND_BAD_CHARACTER;
using ::KE_E_VERSION_SECOND_EMPTY;
using ::KE_E_VERSION_SECOND_UNPAIRED_MARK;

}  // namespace ke::datapackage
