// The Montgomery kernel on AVX2: four 32 x 32 -> 64 products per instruction.
//
// Both passes take four rows at a time, so that each column is loaded and stored once per four
// rows: the product pass adds a_i b_t + a_(i+1) b_(t-1) + a_(i+2) b_(t-2) + a_(i+3) b_(t-3) to
// column i + t, the reduction pass the same with the digits u and the modulus. The operands are
// copied into zero-padded 64-bit words so that the shifted reads need no bounds.
#include "crypto/bignum.h"
#include "crypto/montgomery_kernel.h"
#include "crypto/montgomery_rows.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstring>

#define KE_AVX2_TARGET __attribute__((target("avx2")))

namespace ke::crypto::detail {

namespace {

constexpr std::size_t kFront = 3;  // zero words before the operand in the product pass

KE_AVX2_TARGET inline __m256i Load(const std::uint64_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

KE_AVX2_TARGET inline void Store(std::uint64_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// cols[0 .. 2n + 8) := a * b by columns.
KE_AVX2_TARGET void ProductColumns(std::uint64_t* cols, const std::uint32_t* a,
                                   const std::uint32_t* b, std::size_t n) {
    std::uint64_t bz[kFront + kMaxModulusLimbs + kMontPadding];
    std::memset(bz, 0, kFront * sizeof(std::uint64_t));
    for (std::size_t j = 0; j < n; ++j) {
        bz[kFront + j] = b[j];
    }
    std::memset(bz + kFront + n, 0, kMontPadding * sizeof(std::uint64_t));
    std::memset(cols, 0, (2 * n + 8) * sizeof(std::uint64_t));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256i a0 = _mm256_set1_epi64x(a[i]), a1 = _mm256_set1_epi64x(a[i + 1]);
        const __m256i a2 = _mm256_set1_epi64x(a[i + 2]), a3 = _mm256_set1_epi64x(a[i + 3]);
        std::uint64_t* col = cols + i;
        // Column i + t collects rows i .. i+3; the last one lands in column i + n + 2.
        for (std::size_t t = 0; t < n + 3; t += 4) {
            __m256i s = _mm256_add_epi64(_mm256_mul_epu32(a0, Load(bz + kFront + t)),
                                         _mm256_mul_epu32(a1, Load(bz + kFront - 1 + t)));
            s = _mm256_add_epi64(s, _mm256_mul_epu32(a2, Load(bz + kFront - 2 + t)));
            s = _mm256_add_epi64(s, _mm256_mul_epu32(a3, Load(bz + t)));
            Store(col + t, _mm256_add_epi64(Load(col + t), s));
        }
    }
    for (; i < n; ++i) {
        const std::uint64_t ai = a[i];
        for (std::size_t j = 0; j < n; ++j) {
            cols[i + j] += ai * b[j];
        }
    }
}

// Four reduction rows with digits u times m, added to the four columns at col + t.
KE_AVX2_TARGET inline void AddRows(std::uint64_t* col, const __m256i (&u)[4],
                                   const std::uint64_t* m64, std::size_t t) {
    __m256i s = _mm256_add_epi64(_mm256_mul_epu32(u[0], Load(m64 + t + 4)),
                                 _mm256_mul_epu32(u[1], Load(m64 + t + 3)));
    s = _mm256_add_epi64(s, _mm256_mul_epu32(u[2], Load(m64 + t + 2)));
    s = _mm256_add_epi64(s, _mm256_mul_epu32(u[3], Load(m64 + t + 1)));
    Store(col + t, _mm256_add_epi64(Load(col + t), s));
}

// The digits of the next four rows depend only on the first four columns of this block's
// pass, so they are worked out right after those, while the rest of the pass runs beside them.
KE_AVX2_TARGET void ReduceColumnsAvx2(std::uint32_t* out, std::uint64_t* cols,
                                      const MontModulus& mod) {
    const std::size_t n = mod.n;
    const std::uint64_t* m64 = mod.m64;
    std::size_t i = 0;
    if (n >= 4) {
        std::uint64_t u[4];
        std::uint64_t carry = FourRowDigits(cols, 0, mod.m, mod.nprime, u);
        for (;;) {
            const __m256i uv[4] = {_mm256_set1_epi64x(static_cast<long long>(u[0])),
                                   _mm256_set1_epi64x(static_cast<long long>(u[1])),
                                   _mm256_set1_epi64x(static_cast<long long>(u[2])),
                                   _mm256_set1_epi64x(static_cast<long long>(u[3]))};
            std::uint64_t* col = cols + i + 4;
            AddRows(col, uv, m64, 0);
            const bool more = i + 8 <= n;
            if (more) {
                carry = FourRowDigits(col, carry, mod.m, mod.nprime, u);
            } else {
                col[0] += carry;
            }
            for (std::size_t t = 4; t + 1 < n; t += 4) {
                AddRows(col, uv, m64, t);
            }
            i += 4;
            if (!more) {
                break;
            }
        }
    }
    for (; i < n; ++i) {
        ReduceRow(cols, i, mod);
    }
    FinishReduction(out, cols, mod);
}

KE_AVX2_TARGET void MulAvx2(std::uint32_t* out, const std::uint32_t* a, const std::uint32_t* b,
                            const MontModulus& m, std::uint64_t* cols) {
    ProductColumns(cols, a, b, m.n);
    ReduceColumnsAvx2(out, cols, m);
}

KE_AVX2_TARGET void SqrAvx2(std::uint32_t* out, const std::uint32_t* a, const MontModulus& m,
                            std::uint64_t* cols) {
    // A full product: on these widths, taking the cross products once costs more in the
    // bookkeeping around the vector loop than it saves.
    ProductColumns(cols, a, a, m.n);
    ReduceColumnsAvx2(out, cols, m);
}

}  // namespace

const MontKernel kMontKernelAvx2{&MulAvx2, &SqrAvx2, &ReduceColumnsAvx2};

}  // namespace ke::crypto::detail

#endif
