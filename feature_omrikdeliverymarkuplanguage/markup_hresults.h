// The names of delivery markup's codes, which typelib/error_codes.h declares (made from
// messages.mc.txt beside this file), in this subsystem's namespace.
#pragma once

#include "typelib/error_codes.h"

namespace ke::markup {

using ::KE_E_VELM_DIGEST_FAILED;
using ::KE_E_VELM_MISSING_ARGUMENT;
// Codes of other areas that the markup objects raise. No insert: a null item given to a list
// (the code that the file package lists share).
inline constexpr HRESULT KE_E_VELM_NULL_ITEM = KE_E_FP_INVALID_ARGUMENT;
// No insert: an entry or file loaded, or checked, without its element.
inline constexpr HRESULT KE_E_VELM_NO_ELEMENT = KE_E_CONFIG_PARSE_FAILED;

}  // namespace ke::markup
