// Reading a stored CRC-32 text as the Windows C library's strtoul(text, nullptr, 16) reads it.
#pragma once

#include <cstdint>
#include <string_view>

namespace ke::crypto {

// Leading white space, an optional sign and an optional 0x/0X prefix, then hexadecimal digits
// up to the first other character (or a zero character). No digits give 0. The value is 32-bit
// as on Windows: above 0xFFFFFFFF it saturates to 0xFFFFFFFF (whatever the sign); a '-' negates
// modulo 2^32.
std::uint32_t ParseCrcText(std::string_view text);

}  // namespace ke::crypto
