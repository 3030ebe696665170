#include "crypto/crc32.h"

#include "crypto/cpu_features.h"
#include "crypto/crc32_internal.h"

#include <bit>
#include <cstring>

namespace ke::crypto {

namespace detail {

namespace {

// table[0] is the byte-wise table: entry i is i shifted right eight times, each shift XORed
// with the polynomial when the bit shifted out was 1. table[k][i] is table[0][i] advanced by k
// further zero bytes, so eight bytes are folded in one step.
struct Crc32Tables {
    std::uint32_t t[8][256];

    Crc32Tables() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1u) != 0 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            }
            t[0][i] = c;
        }
        for (std::uint32_t i = 0; i < 256; ++i) {
            for (int k = 1; k < 8; ++k) {
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
            }
        }
    }
};

// Built on the first CRC computation; a function-local static is safe against concurrent
// first use and read-only afterwards.
const Crc32Tables& Tables() {
    static const Crc32Tables tables;
    return tables;
}

}  // namespace

std::uint32_t Crc32RawPortable(std::uint32_t reg, const std::uint8_t* p, std::size_t length) {
    const auto& t = Tables().t;
    for (; length >= 8; length -= 8, p += 8) {
        std::uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        if constexpr (std::endian::native == std::endian::big) {
            lo = __builtin_bswap32(lo);
            hi = __builtin_bswap32(hi);
        }
        lo ^= reg;
        reg = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    for (; length > 0; --length, ++p) {
        reg = (reg >> 8) ^ t[0][(reg ^ *p) & 0xFFu];
    }
    return reg;
}

}  // namespace detail

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t length) {
    if (data == nullptr) {
        return crc;
    }
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint32_t reg = ~crc;
    if (length >= 64 && detail::UseClmul()) {
        reg = detail::Crc32RawClmul(reg, p, length);
        std::size_t done = length & ~std::size_t{15};
        p += done;
        length -= done;
    }
    return ~detail::Crc32RawPortable(reg, p, length);
}

}  // namespace ke::crypto
