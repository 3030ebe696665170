// The SHA-256 text as a BSTR, for the interfaces that hand it out.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/com/types.h"

namespace ke::crypto {

// The SHA-256 text of the input as a new BSTR that the caller frees. E_POINTER for a null out
// argument, E_OUTOFMEMORY when the string cannot be allocated (the out value is then null).
HRESULT Sha256HexText(const std::vector<std::uint8_t>& input, BSTR* text);

}  // namespace ke::crypto
