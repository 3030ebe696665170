// The names of data package access's codes, which typelib/error_codes.h declares (made from
// messages.mc.txt beside this file), in this subsystem's namespace.
#pragma once

#include "typelib/error_codes.h"

namespace ke::datapackage {

using ::KE_E_DP_CHECK_BROKEN_OFF;
using ::KE_E_DP_FILE_NOT_OPENED;
using ::KE_E_DP_NO_PACKAGE_FOUND;
using ::KE_E_DP_NO_SEARCH_PATH;
using ::KE_E_DP_NO_SIGNATURE_ENTRY;
using ::KE_E_DP_NO_SIGNATURE_FILE;
using ::KE_E_DP_NO_TYPE_DESIGNATOR;
using ::KE_E_DP_NO_VARIANT_NAME;
using ::KE_E_DP_NO_XML_PARSER;
using ::KE_E_DP_OWN_SIGNATURE_NAME_CASE;
using ::KE_E_DP_PACKING_LIST_UNREADABLE;
using ::KE_E_DP_RAW_SIGNATURE_INVALID;
using ::KE_E_DP_SEVERAL_PACKAGES_FOUND;
using ::KE_E_DP_SIGNATURE_FILE_UNFIT;
using ::KE_E_DP_SIGNATURES_INVALID;
using ::KE_E_DP_SIGNED_FILE_EMPTY;
using ::KE_E_DP_UNEXPECTED;
using ::KE_E_DP_VARIANT_NOT_FOUND;

}  // namespace ke::datapackage
