// CRC-32 by carry-less multiplication: four 128-bit accumulators fold the input forward 64
// bytes at a time, are folded into one, which takes the remaining 16-byte blocks; the last
// 128 bits are finished by the table.
//
// Folding a 128-bit value forward by D bits multiplies the half that comes first in the message
// (the low quadword: the register is bit-reflected) by x^(D+32) mod P and the other half by
// x^(D-32) mod P, and adds the block D bits later: the CRC of the whole is unchanged. The
// constants are those residues, bit-reflected, for D = 512 and D = 128.
#include "crypto/crc32_internal.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstring>

#define KE_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

namespace ke::crypto::detail {

namespace {

KE_CLMUL_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

KE_CLMUL_TARGET inline __m128i Load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

KE_CLMUL_TARGET std::uint32_t Crc32RawClmul(std::uint32_t reg, const std::uint8_t* p,
                                            std::size_t length) {
    const __m128i k512 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
    const __m128i k128 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);

    // The register enters as the XOR of its value into the first four message bytes.
    __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
    __m128i x1 = Load(p + 16);
    __m128i x2 = Load(p + 32);
    __m128i x3 = Load(p + 48);
    p += 64;
    length -= 64;
    for (; length >= 64; length -= 64, p += 64) {
        x0 = Fold(x0, k512, Load(p));
        x1 = Fold(x1, k512, Load(p + 16));
        x2 = Fold(x2, k512, Load(p + 32));
        x3 = Fold(x3, k512, Load(p + 48));
    }
    __m128i x = Fold(x0, k128, x1);
    x = Fold(x, k128, x2);
    x = Fold(x, k128, x3);
    for (; length >= 16; length -= 16, p += 16) {
        x = Fold(x, k128, Load(p));
    }
    std::uint8_t last[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), x);
    return Crc32RawPortable(0, last, sizeof last);
}

}  // namespace ke::crypto::detail

#else

namespace ke::crypto::detail {
std::uint32_t Crc32RawClmul(std::uint32_t reg, const std::uint8_t* p, std::size_t length) {
    return Crc32RawPortable(reg, p, length & ~std::size_t{15});
}
}  // namespace ke::crypto::detail

#endif
