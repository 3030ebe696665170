// Reduction steps shared by the portable and the vector Montgomery kernels.
#pragma once

#include "crypto/montgomery_kernel.h"

namespace ke::crypto::detail {

#define KE_ALWAYS_INLINE inline __attribute__((always_inline))

// The digits of four reduction rows from the four lowest columns c[0..3] of the rows (c[0]
// plus `carry`, the carry still owed to it). The rows depend on each other only through these
// columns, which are worked out here in registers: each digit makes its column zero modulo
// 2^16, whose high part carries into the next column. Returns the carry out of c[3], owed to
// the column after it; what the rows add from there on is left to the caller's bulk pass.
KE_ALWAYS_INLINE std::uint64_t FourRowDigits(const std::uint64_t* c, std::uint64_t carry,
                                             const std::uint32_t* m, std::uint32_t np,
                                             std::uint64_t u[4]) {
    std::uint64_t c0 = c[0] + carry, c1 = c[1], c2 = c[2], c3 = c[3];
    u[0] = (static_cast<std::uint32_t>(c0) * np) & 0xFFFFu;
    c0 += u[0] * m[0];
    c1 += u[0] * m[1] + (c0 >> 16);
    c2 += u[0] * m[2];
    c3 += u[0] * m[3];
    u[1] = (static_cast<std::uint32_t>(c1) * np) & 0xFFFFu;
    c1 += u[1] * m[0];
    c2 += u[1] * m[1] + (c1 >> 16);
    c3 += u[1] * m[2];
    u[2] = (static_cast<std::uint32_t>(c2) * np) & 0xFFFFu;
    c2 += u[2] * m[0];
    c3 += u[2] * m[1] + (c2 >> 16);
    u[3] = (static_cast<std::uint32_t>(c3) * np) & 0xFFFFu;
    c3 += u[3] * m[0];
    return c3 >> 16;
}

// One reduction row: u = column i times n' mod 2^16, then u * m into the columns from i.
KE_ALWAYS_INLINE void ReduceRow(std::uint64_t* cols, std::size_t i, const MontModulus& mod) {
    const std::uint64_t u = (static_cast<std::uint32_t>(cols[i]) * mod.nprime) & 0xFFFFu;
    std::uint64_t* row = cols + i;
    for (std::size_t j = 0; j < mod.n; ++j) {
        row[j] += u * mod.m[j];
    }
    cols[i + 1] += cols[i] >> 16;  // the low 16 bits of column i are now zero
}

// Carries the upper n columns into limbs and subtracts m once when the value is not below it
// (it is below 2m, so at most one bit is left over the n limbs).
KE_ALWAYS_INLINE void FinishReduction(std::uint32_t* out, const std::uint64_t* cols,
                                      const MontModulus& mod) {
    const std::size_t n = mod.n;
    const std::uint32_t* m = mod.m;
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < n; ++j) {
        std::uint64_t v = cols[n + j] + carry;
        out[j] = static_cast<std::uint32_t>(v & 0xFFFFu);
        carry = v >> 16;
    }
    bool subtract = carry != 0;
    if (!subtract) {
        subtract = true;  // equal to m also subtracts
        for (std::size_t j = n; j-- > 0;) {
            if (out[j] != m[j]) {
                subtract = out[j] > m[j];
                break;
            }
        }
    }
    if (subtract) {
        std::uint32_t borrow = 0;
        for (std::size_t j = 0; j < n; ++j) {
            std::uint32_t sub = m[j] + borrow;
            borrow = out[j] < sub ? 1u : 0u;
            out[j] = (out[j] - sub) & 0xFFFFu;
        }
    }
}

}  // namespace ke::crypto::detail
