// Rules about VARTYPEs shared by the VARIANT and SAFEARRAY code of the runtime (internal).
#pragma once

#include "platform/com/automation.h"

namespace ke::com_detail {

// True when a VARIANT may carry `vt`: a plain value type, or VT_ARRAY and/or VT_BYREF over a
// type that may be an array element or referenced.
bool IsValidVariantType(VARTYPE vt);

// Size of one SAFEARRAY element of type `vt`, or 0 when a SAFEARRAY cannot hold that type.
ULONG ElementSize(VARTYPE vt);

// The FADF_ bit that marks elements the array owns (BSTR, interfaces, VARIANTs), or 0.
USHORT OwnershipFeature(VARTYPE vt);

// Deep copy keeping the exact byte length (odd byte lengths and embedded zeros survive).
// A null BSTR copies to null.
HRESULT CopyBstr(BSTR source, BSTR* copy);

// Clears *dest and moves `value` (a VARIANT built aside, already owned) into it. When dest
// cannot be cleared, value is cleared instead and dest stays as it was.
HRESULT ReplaceVariant(VARIANT* dest, VARIANT* value);

}  // namespace ke::com_detail
