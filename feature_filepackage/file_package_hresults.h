// The file packages' own HRESULTs (facility 0x40E, area 0x20). Their texts, with the inserts
// named here, are in the message catalog.
#pragma once

#include "ke_common/errors/hresults.h"

namespace ke::filepackage {

inline constexpr HRESULT KE_E_FP_INVALID_ARGUMENT = MakeKeHr(0x2000);  // no insert
inline constexpr HRESULT KE_E_FP_DIGEST_MISMATCH = MakeKeHr(0x2001);   // %1 file name
inline constexpr HRESULT KE_E_FP_FILE_ACCESS = MakeKeHr(0x2003);       // %1 path or file name
inline constexpr HRESULT KE_E_FP_BAD_SIGNATURE = MakeKeHr(0x2004);     // %1 manifest path
inline constexpr HRESULT KE_E_FP_EMPTY_FOLDER = MakeKeHr(0x2005);      // no insert

static_assert(KE_E_FP_BAD_SIGNATURE == static_cast<HRESULT>(0x840E2004u));

}  // namespace ke::filepackage
