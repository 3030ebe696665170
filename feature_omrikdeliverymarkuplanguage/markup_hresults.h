// The codes of delivery markup (area 0x30 of the system's facility), and the codes of other
// areas that its objects raise. Their texts are in messages.mc.txt beside this file.
#pragma once

#include "feature_configuration/configuration_hresults.h"
#include "ke_common/errors/hresults.h"

namespace ke::markup {

// No insert: the search was given no folder, or get_Filename no place for its result.
inline constexpr HRESULT KE_E_VELM_MISSING_ARGUMENT = MakeKeHr(0x3000);
// %1 the full name of the listed file: no stored digest of the method, a mismatch, a file that
// cannot be read, or a name that leaves the markup file's folder.
inline constexpr HRESULT KE_E_VELM_DIGEST_FAILED = MakeKeHr(0x3001);
// No insert: a null item given to a list (the code that the file package lists share).
inline constexpr HRESULT KE_E_VELM_NULL_ITEM = MakeKeHr(0x2000);
// No insert: an entry or file loaded, or checked, without its element.
inline constexpr HRESULT KE_E_VELM_NO_ELEMENT = KE_E_CONFIG_PARSE_FAILED;

static_assert(KE_E_VELM_MISSING_ARGUMENT == static_cast<HRESULT>(0x840E3000u));
static_assert(KE_E_VELM_DIGEST_FAILED == static_cast<HRESULT>(0x840E3001u));
static_assert(KE_E_VELM_NULL_ITEM == static_cast<HRESULT>(0x840E2000u));
static_assert(KE_E_VELM_NO_ELEMENT == static_cast<HRESULT>(0x840E0705u));

}  // namespace ke::markup
