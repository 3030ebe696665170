// The text form both digests compare by: two lower-case hexadecimal digits a byte, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ke::crypto::detail {

inline std::string LowerHexOfBytes(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(2 * count, '0');
    for (std::size_t i = 0; i < count; ++i) {
        text[2 * i] = kHex[bytes[i] >> 4];
        text[2 * i + 1] = kHex[bytes[i] & 0xF];
    }
    return text;
}

}  // namespace ke::crypto::detail
