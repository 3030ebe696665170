// The codes of memory diagnostics (area 0x11 of the system's facility). Their texts are in
// messages.mc.txt beside this file.
#pragma once

#include "ke_common/errors/hresults.h"

namespace ke::diagnostics {

// A getter of the memory monitor was given a null out pointer; no insert.
inline constexpr HRESULT KE_E_DIAG_NULL_OUT = MakeKeHr(0x1101);

static_assert(KE_E_DIAG_NULL_OUT == static_cast<HRESULT>(0x840E1101u));

}  // namespace ke::diagnostics
