// Montgomery constant, multiplication and reduction on big numbers.
#include "crypto/bignum.h"
#include "crypto/bignum_internal.h"
#include "crypto/montgomery_kernel.h"
#include "crypto/montgomery_words.h"

namespace ke::crypto {

// The lowest limb is enough because the constant is needed modulo 2^16 only. For an odd modulus
// the result is odd, so 0 can only mean that there is no constant.
std::uint16_t BigNumMontConstant(const BigNum* m) {
    if (m == nullptr || m->count == 0 || (m->limbs[0] & 1u) == 0) {
        return 0;
    }
    // n' = 2^16 - m0^-1 mod 2^16, that is -m^-1 mod 2^16.
    std::uint32_t inv = InverseMod(m->limbs[0], 0x10000u);
    // For a lowest limb of 3 the inverse is 43691 (3 * 43691 = 2 * 65536 + 1), which gives 21845,
    // and 3 * 21845 = 65535 = -1 mod 2^16.
    return static_cast<std::uint16_t>(0x10000u - inv);
}

int BigNumMontMul(BigNum* dst, const BigNum* a, const BigNum* b, const BigNum* m,
                  std::uint16_t nprime) {
    if (dst == nullptr || a == nullptr || b == nullptr || m == nullptr || m->count == 0 ||
        m->count > kMaxModulusLimbs || (m->limbs[0] & 1u) == 0 || a->count > m->count ||
        b->count > m->count) {
        return 1;
    }
    const std::size_t n = m->count;
    detail::MontWords w(m, nprime);
    std::uint32_t aw[kMaxModulusLimbs], bw[kMaxModulusLimbs];
    detail::ToWords(aw, a, n);
    detail::ToWords(bw, b, n);
    // Left unset because the kernels' mul clears the columns itself.
    std::uint64_t cols[detail::MontColumns(kMaxModulusLimbs)];
    detail::SelectMontKernel().mul(aw, aw, bw, w.modulus(), cols);
    // Written last, so dst may be the same number as a or b.
    detail::FromWords(dst, aw, n);
    return 0;
}

int BigNumMontReduce(BigNum* x, const BigNum* m, std::uint16_t nprime) {
    if (x == nullptr || m == nullptr || m->count == 0 || m->count > kMaxModulusLimbs ||
        (m->limbs[0] & 1u) == 0 || x->count > 2 * std::size_t{m->count}) {
        return 1;
    }
    const std::size_t n = m->count;
    detail::MontWords w(m, nprime);
    // Unlike mul, reduce takes the columns as input, so those above x's top limb have to be zero.
    std::uint64_t cols[detail::MontColumns(kMaxModulusLimbs)] = {};
    for (std::size_t i = 0; i < x->count; ++i) {
        cols[i] = x->limbs[i];
    }
    std::uint32_t out[kMaxModulusLimbs];
    detail::SelectMontKernel().reduce(out, cols, w.modulus());
    detail::FromWords(x, out, n);
    return 0;
}

}  // namespace ke::crypto
