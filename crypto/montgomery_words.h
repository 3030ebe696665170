// Conversion between big numbers and the word form of the Montgomery kernel.
#pragma once

#include "crypto/bignum.h"
#include "crypto/bignum_internal.h"
#include "crypto/montgomery_kernel.h"

namespace ke::crypto::detail {

// x's limbs as n words, zero padded; x has at most n limbs.
inline void ToWords(std::uint32_t* w, const BigNum* x, std::size_t n) {
    std::size_t i = 0;
    for (; i < x->count; ++i) {
        w[i] = x->limbs[i];
    }
    for (; i < n; ++i) {
        w[i] = 0;
    }
}

inline void FromWords(BigNum* x, const std::uint32_t* w, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        x->limbs[i] = static_cast<std::uint16_t>(w[i]);
    }
    x->count = static_cast<std::uint16_t>(n);
    Normalise(x);
}

// A modulus of at most kMaxModulusLimbs limbs in word form, zero padded for the kernel.
class MontWords {
public:
    MontWords(const BigNum* m, std::uint16_t nprime) : mod_{words_, words64_, m->count, nprime} {
        ToWords(words_, m, m->count + kMontPadding);
        for (std::size_t i = 0; i < m->count + kMontPadding; ++i) {
            words64_[i] = words_[i];
        }
    }
    MontWords(const MontWords&) = delete;
    MontWords& operator=(const MontWords&) = delete;

    const MontModulus& modulus() const { return mod_; }

private:
    std::uint32_t words_[kMaxModulusLimbs + kMontPadding];
    std::uint64_t words64_[kMaxModulusLimbs + kMontPadding];
    MontModulus mod_;
};

}  // namespace ke::crypto::detail
