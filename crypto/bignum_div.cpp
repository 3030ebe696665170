// Remainders of big numbers: by a small divisor and by a big modulus.
#include "crypto/bignum.h"
#include "crypto/bignum_internal.h"

#include <bit>

namespace ke::crypto {

namespace {

constexpr std::uint64_t kDigitBase = 1ull << 32;

std::size_t ToDigits(std::uint32_t* d, const BigNum* x) {
    const std::size_t n = (x->count + 1u) / 2;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t hi = 2 * i + 1 < x->count ? x->limbs[2 * i + 1] : 0u;
        d[i] = x->limbs[2 * i] | (hi << 16);
    }
    return n;
}

void FromDigits(BigNum* x, const std::uint32_t* d, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        x->limbs[2 * i] = static_cast<std::uint16_t>(d[i]);
        x->limbs[2 * i + 1] = static_cast<std::uint16_t>(d[i] >> 16);
    }
    x->count = static_cast<std::uint16_t>(2 * n);
    detail::Normalise(x);
}

// Schoolbook division of u (nu digits, nu >= nv) by v (nv >= 2 digits, top digit non-zero),
// leaving the remainder in u[0 .. nv). Both are first shifted so that v's top bit is set; then
// the quotient digit estimated from the top two digits of the partial remainder, corrected
// with v's second digit, is exact or one too large, and a negative partial remainder after the
// subtraction adds v back once.
void DivideDigits(std::uint32_t* u, std::size_t nu, std::uint32_t* v, std::size_t nv) {
    const int s = std::countl_zero(v[nv - 1]);
    if (s != 0) {
        for (std::size_t i = nv - 1; i > 0; --i) {
            v[i] = (v[i] << s) | (v[i - 1] >> (32 - s));
        }
        v[0] <<= s;
        u[nu] = u[nu - 1] >> (32 - s);
        for (std::size_t i = nu - 1; i > 0; --i) {
            u[i] = (u[i] << s) | (u[i - 1] >> (32 - s));
        }
        u[0] <<= s;
    } else {
        u[nu] = 0;
    }

    for (std::size_t j = nu - nv + 1; j-- > 0;) {
        const std::uint64_t top = (std::uint64_t{u[j + nv]} << 32) | u[j + nv - 1];
        std::uint64_t qhat = top / v[nv - 1];
        std::uint64_t rhat = top % v[nv - 1];
        while (qhat >= kDigitBase || qhat * v[nv - 2] > ((rhat << 32) | u[j + nv - 2])) {
            --qhat;
            rhat += v[nv - 1];
            if (rhat >= kDigitBase) {
                break;
            }
        }
        // u[j .. j+nv] -= qhat * v, with k the running borrow (product high half plus borrow).
        std::int64_t k = 0;
        std::int64_t t = 0;
        for (std::size_t i = 0; i < nv; ++i) {
            const std::uint64_t p = qhat * v[i];
            t = static_cast<std::int64_t>(u[i + j]) - k -
                static_cast<std::int64_t>(p & 0xFFFFFFFFu);
            u[i + j] = static_cast<std::uint32_t>(t);
            k = static_cast<std::int64_t>(p >> 32) - (t >> 32);
        }
        t = static_cast<std::int64_t>(u[j + nv]) - k;
        u[j + nv] = static_cast<std::uint32_t>(t);
        if (t < 0) {
            std::uint64_t c = 0;
            for (std::size_t i = 0; i < nv; ++i) {
                const std::uint64_t sum = std::uint64_t{u[i + j]} + v[i] + c;
                u[i + j] = static_cast<std::uint32_t>(sum);
                c = sum >> 32;
            }
            u[j + nv] = static_cast<std::uint32_t>(u[j + nv] + c);
        }
    }

    if (s != 0) {
        for (std::size_t i = 0; i + 1 < nv; ++i) {
            u[i] = (u[i] >> s) | (u[i + 1] << (32 - s));
        }
        u[nv - 1] >>= s;
    }
}

}  // namespace

std::uint32_t BigNumModSmall(const BigNum* a, std::uint32_t d) {
    if (a == nullptr || d == 0) {
        return 0xFFFFFFFFu;
    }
    // From the top limb down: r < d, so r * 2^16 + limb fits 64 bits for any 32-bit d.
    std::uint64_t r = 0;
    for (std::size_t i = a->count; i-- > 0;) {
        r = ((r << 16) | a->limbs[i]) % d;
    }
    return static_cast<std::uint32_t>(r);
}

int BigNumMod(BigNum* dst, const BigNum* a, const BigNum* m) {
    if (dst == nullptr || a == nullptr || m == nullptr || m->count == 0) {
        return 1;
    }
    if (detail::CompareMagnitude(a, m) < 0) {
        detail::CopyLimbs(dst, a);
        return 0;
    }
    const std::size_t nm = m->count;
    if (nm == 1) {
        std::uint16_t r = static_cast<std::uint16_t>(BigNumModSmall(a, m->limbs[0]));
        dst->limbs[0] = r;
        dst->count = 1;
        detail::Normalise(dst);
        return 0;
    }

    // Long division on 32-bit digits (two limbs each): a quarter of the digit steps of 16-bit
    // ones, and the remainder is the same number.
    std::uint32_t u[kBigNumLimbs / 2 + 2];
    std::uint32_t v[kBigNumLimbs / 2 + 1];
    const std::size_t nu = ToDigits(u, a);
    const std::size_t nv = ToDigits(v, m);
    if (nv == 1) {
        std::uint64_t r = 0;
        for (std::size_t i = nu; i-- > 0;) {
            r = ((r << 32) | u[i]) % v[0];
        }
        u[0] = static_cast<std::uint32_t>(r);
    } else {
        DivideDigits(u, nu, v, nv);
    }
    FromDigits(dst, u, nv);
    return 0;
}

}  // namespace ke::crypto
