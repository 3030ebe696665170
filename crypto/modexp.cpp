// Modular exponentiation: left-to-right binary square-and-multiply in Montgomery form.
#include "crypto/bignum.h"
#include "crypto/bignum_internal.h"
#include "crypto/montgomery_kernel.h"
#include "crypto/montgomery_words.h"

#include <algorithm>

namespace ke::crypto {

namespace {

bool TestBit(const BigNum* e, std::uint32_t bit) {
    return (e->limbs[bit / 16] >> (bit % 16)) & 1u;
}

// No Montgomery constant exists for an even modulus: multiply and reduce plainly.
int PlainModExp(BigNum* result, const BigNum* base, const BigNum* e, const BigNum* m) {
    BigNum b, acc, one;
    one.count = 1;
    one.limbs[0] = 1;
    BigNumMod(&b, base, m);
    BigNumMod(&acc, &one, m);
    for (std::uint32_t bit = BigNumBitLength(e); bit-- > 0;) {
        BigNumMul(&acc, &acc, &acc);
        BigNumMod(&acc, &acc, m);
        if (TestBit(e, bit)) {
            BigNumMul(&acc, &acc, &b);
            BigNumMod(&acc, &acc, m);
        }
    }
    BigNumCopy(result, &acc);
    return 0;
}

}  // namespace

int BigNumModExp(BigNum* result, const BigNum* base, const BigNum* e, const BigNum* m) {
    if (result == nullptr || base == nullptr || e == nullptr || m == nullptr || m->count == 0 ||
        m->count > kMaxModulusLimbs) {
        return 1;
    }
    if ((m->limbs[0] & 1u) == 0) {
        return PlainModExp(result, base, e, m);
    }
    const std::size_t n = m->count;
    detail::MontWords mod(m, BigNumMontConstant(m));
    const detail::MontKernel& kernel = detail::SelectMontKernel();

    // base' = base * R mod m, and R mod m (one in Montgomery form), with R = 2^(16n).
    BigNum t;
    BigNumMod(&t, base, m);
    BigNumShiftLimbs(&t, n);
    BigNumMod(&t, &t, m);
    std::uint32_t baseMont[kMaxModulusLimbs];
    detail::ToWords(baseMont, &t, n);
    BigNum r;
    r.count = static_cast<std::uint16_t>(n + 1);
    std::fill_n(r.limbs, n, std::uint16_t{0});
    r.limbs[n] = 1;
    BigNumMod(&t, &r, m);
    std::uint32_t acc[kMaxModulusLimbs];
    detail::ToWords(acc, &t, n);

    // Square-and-multiply from the top bit; the top bit itself only moves base' into acc,
    // which is what squaring one and multiplying by base' gives.
    std::uint64_t cols[detail::MontColumns(kMaxModulusLimbs)];
    std::uint32_t bits = BigNumBitLength(e);
    if (bits > 0) {
        std::copy_n(baseMont, n, acc);
        for (std::uint32_t bit = bits - 1; bit-- > 0;) {
            kernel.sqr(acc, acc, mod.modulus(), cols);
            if (TestBit(e, bit)) {
                kernel.mul(acc, acc, baseMont, mod.modulus(), cols);
            }
        }
    }

    // Out of Montgomery form: acc * R^-1 mod m.
    std::fill_n(cols, detail::MontColumns(n), std::uint64_t{0});
    std::copy_n(acc, n, cols);
    kernel.reduce(acc, cols, mod.modulus());
    detail::FromWords(result, acc, n);
    return 0;
}

}  // namespace ke::crypto
