// The inner loops of Montgomery multiplication on 16-bit limbs.
//
// Operands are n limbs held one per 32-bit word (zero padded to n), so that a limb product is a
// 32 x 32 -> 64 multiply the vector units do four at a time. The product and the reduction
// rows are summed column by column into 64-bit words without carrying: a column collects at most
// 2n products below 2^32 each, far below 2^64 for n <= 262. Only the lowest column of each
// reduction row has to be exact modulo 2^16, and it is, because the columns below it have
// already been carried into it. The digits u_i are therefore the same as in the row-by-row
// method, and so is the result.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ke::crypto::detail {

// Zero words after the modulus, so that loops over four rows at a time never test bounds.
inline constexpr std::size_t kMontPadding = 12;

struct MontModulus {
    const std::uint32_t* m;    // n limbs, odd, followed by kMontPadding zero words
    const std::uint64_t* m64;  // the same limbs as 64-bit words, for the vector kernel
    std::size_t n;
    std::uint32_t nprime;  // -m^-1 mod 2^16
};

// Column scratch for a modulus of n limbs, with room for the last four-row pass.
inline constexpr std::size_t MontColumns(std::size_t n) {
    return 2 * n + 12;
}

struct MontKernel {
    // out := a * b * R^-1 mod m, for a, b < R; out may alias a or b.
    void (*mul)(std::uint32_t* out, const std::uint32_t* a, const std::uint32_t* b,
                const MontModulus& m, std::uint64_t* cols);
    // out := a * a * R^-1 mod m.
    void (*sqr)(std::uint32_t* out, const std::uint32_t* a, const MontModulus& m,
                std::uint64_t* cols);
    // out := x * R^-1 mod m, x given as 2n columns (a single subtraction of m at the end).
    void (*reduce)(std::uint32_t* out, std::uint64_t* cols, const MontModulus& m);
};

// The widest kernel the processor runs (the portable one when PortableOnly()).
const MontKernel& SelectMontKernel();

// The AVX2 kernel (montgomery_avx2.cpp); only called when the processor has AVX2.
extern const MontKernel kMontKernelAvx2;

}  // namespace ke::crypto::detail
