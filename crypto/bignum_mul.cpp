// Products and limb shifts of big numbers.
#include "crypto/bignum.h"
#include "crypto/bignum_internal.h"

#include <algorithm>

namespace ke::crypto {

namespace {

// acc[0..) += a * k1 + m * k2 over `n` limbs of the longer operand, returning the new length
// or 0 when it would not fit. Each step stays below 2^34, so a 64-bit word holds it.
std::size_t MulAdd2Limbs(std::uint16_t* acc, std::size_t accCount, const BigNum* a,
                         std::uint32_t k1, const BigNum* m, std::uint32_t k2) {
    std::size_t n = std::max<std::size_t>(accCount, std::max(a->count, m->count));
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t v = carry + (i < accCount ? acc[i] : 0u);
        if (i < a->count) {
            v += std::uint64_t{a->limbs[i]} * k1;
        }
        if (i < m->count) {
            v += std::uint64_t{m->limbs[i]} * k2;
        }
        acc[i] = static_cast<std::uint16_t>(v);
        carry = v >> 16;
    }
    while (carry != 0) {
        if (n >= kBigNumLimbs) {
            return 0;
        }
        acc[n++] = static_cast<std::uint16_t>(carry);
        carry >>= 16;
    }
    return n;
}

}  // namespace

int BigNumMulSmall(BigNum* dst, const BigNum* a, std::uint16_t k) {
    if (dst == nullptr || a == nullptr || a->count > 259) {
        return 1;
    }
    BigNum zero;
    std::uint16_t out[kBigNumLimbs];
    std::size_t n = MulAdd2Limbs(out, 0, a, k, &zero, 0);
    detail::StoreLimbs(dst, out, n);
    return 0;
}

int BigNumMulAddSmall(BigNum* acc, const BigNum* a, std::uint16_t k) {
    BigNum zero;
    return BigNumMulAdd2(acc, a, k, &zero, 0);
}

int BigNumMulAdd2(BigNum* acc, const BigNum* a, std::uint16_t k1, const BigNum* m,
                  std::uint16_t k2) {
    if (acc == nullptr || a == nullptr || m == nullptr) {
        return 1;
    }
    std::uint16_t out[kBigNumLimbs];
    std::copy_n(acc->limbs, acc->count, out);
    std::size_t n = MulAdd2Limbs(out, acc->count, a, k1, m, k2);
    if (n == 0 && (acc->count != 0 || a->count != 0 || m->count != 0)) {
        return 1;
    }
    detail::StoreLimbs(acc, out, n);
    return 0;
}

int BigNumShiftLimbs(BigNum* x, std::size_t k) {
    if (x == nullptr) {
        return 1;
    }
    if (x->count == 0 || k == 0) {
        return 0;
    }
    if (x->count + k > kBigNumLimbs) {
        return 1;
    }
    std::copy_backward(x->limbs, x->limbs + x->count, x->limbs + x->count + k);
    std::fill_n(x->limbs, k, std::uint16_t{0});
    x->count = static_cast<std::uint16_t>(x->count + k);
    return 0;
}

int BigNumMul(BigNum* dst, const BigNum* a, const BigNum* b) {
    if (dst == nullptr || a == nullptr || b == nullptr) {
        return 1;
    }
    if (a->count == 0 || b->count == 0) {
        detail::SetZero(dst);
        return 0;
    }
    std::size_t n = std::size_t{a->count} + b->count;
    if (n > kBigNumLimbs) {
        return 1;
    }
    // Row j adds a * b_j shifted up j limbs; the carry out of a row lands in limb j + count(a),
    // which no earlier row has written.
    std::uint16_t out[kBigNumLimbs] = {};
    for (std::size_t j = 0; j < b->count; ++j) {
        std::uint32_t bj = b->limbs[j];
        if (bj == 0) {
            continue;
        }
        std::uint32_t carry = 0;
        for (std::size_t i = 0; i < a->count; ++i) {
            std::uint32_t v = a->limbs[i] * bj + out[i + j] + carry;
            out[i + j] = static_cast<std::uint16_t>(v);
            carry = v >> 16;
        }
        out[j + a->count] = static_cast<std::uint16_t>(carry);
    }
    detail::StoreLimbs(dst, out, n);
    return 0;
}

}  // namespace ke::crypto
