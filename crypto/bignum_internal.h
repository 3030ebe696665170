// Helpers shared by the big-number sources.
#pragma once

#include "crypto/bignum.h"

#include <cstring>

namespace ke::crypto::detail {

// Strips zero limbs from the top.
inline void Normalise(BigNum* x) {
    std::size_t n = x->count;
    while (n > 0 && x->limbs[n - 1] == 0) {
        --n;
    }
    x->count = static_cast<std::uint16_t>(n);
}

inline void SetZero(BigNum* x) {
    x->count = 0;
}

// Copies only the live limbs: numbers are large and mostly empty.
inline void CopyLimbs(BigNum* dst, const BigNum* src) {
    if (dst != src) {
        std::memcpy(dst->limbs, src->limbs, src->count * sizeof(std::uint16_t));
        dst->count = src->count;
    }
}

// Copies n limbs into x and normalises; the caller guarantees n <= kBigNumLimbs.
inline void StoreLimbs(BigNum* x, const std::uint16_t* limbs, std::size_t n) {
    std::memcpy(x->limbs, limbs, n * sizeof(std::uint16_t));
    x->count = static_cast<std::uint16_t>(n);
    Normalise(x);
}

// Compares the magnitudes of two normalised numbers: -1, 0 or 1.
inline int CompareMagnitude(const BigNum* a, const BigNum* b) {
    if (a->count != b->count) {
        return a->count < b->count ? -1 : 1;
    }
    for (std::size_t i = a->count; i-- > 0;) {
        if (a->limbs[i] != b->limbs[i]) {
            return a->limbs[i] < b->limbs[i] ? -1 : 1;
        }
    }
    return 0;
}

// a - b over `n` limbs where a >= b (b has at most n limbs); writes n limbs to out.
inline void SubLimbs(std::uint16_t* out, const std::uint16_t* a, std::size_t n,
                     const std::uint16_t* b, std::size_t nb) {
    std::uint32_t borrow = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t sub = (i < nb ? b[i] : 0u) + borrow;
        std::uint32_t ai = a[i];
        out[i] = static_cast<std::uint16_t>(ai - sub);
        borrow = ai < sub ? 1u : 0u;
    }
}

}  // namespace ke::crypto::detail
