// Extended Euclid and modular inverses of machine words, for the Montgomery constant.
#include "crypto/bignum.h"

#include <utility>

namespace ke::crypto {

namespace {

struct Bezout {
    std::int64_t g, x, y;  // x * a + y * b = g
};

// Iterative extended Euclid on non-negative a >= b.
Bezout Euclid(std::int64_t a, std::int64_t b) {
    std::int64_t x0 = 1, y0 = 0, x1 = 0, y1 = 1;
    while (b != 0) {
        std::int64_t q = a / b;
        a = std::exchange(b, a - q * b);
        x0 = std::exchange(x1, x0 - q * x1);
        y0 = std::exchange(y1, y0 - q * y1);
    }
    return {a, x0, y0};
}

}  // namespace

std::int32_t ExtendedEuclid(std::int32_t* x, std::int32_t* y, std::int32_t a, std::int32_t b) {
    if (x == nullptr || y == nullptr) {
        return 0;
    }
    if (a < 0 || b < 0) {
        *x = *y = 0;
        return 0;
    }
    auto [big, small] = a >= b ? std::pair{a, b} : std::pair{b, a};
    Bezout r = Euclid(big, small);
    // |x| <= small and |y| <= big, so both fit 32 bits.
    *x = static_cast<std::int32_t>(r.x);
    *y = static_cast<std::int32_t>(r.y);
    return static_cast<std::int32_t>(r.g);
}

std::uint32_t InverseMod(std::uint32_t x, std::uint32_t m) {
    if (x <= 1) {
        return x;
    }
    if (m == 0) {
        return 0;
    }
    std::int64_t xr = x % m;
    if (xr == 0) {
        return 0;
    }
    Bezout r = Euclid(m, xr);
    if (r.g != 1) {
        return 0;
    }
    std::int64_t inv = r.y % static_cast<std::int64_t>(m);
    return static_cast<std::uint32_t>(inv < 0 ? inv + m : inv);
}

}  // namespace ke::crypto
