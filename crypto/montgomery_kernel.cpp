// The portable Montgomery kernel: plain loops the compiler may vectorise for the baseline
// instruction set.
#include "crypto/montgomery_kernel.h"

#include "crypto/cpu_features.h"
#include "crypto/montgomery_rows.h"

#include <cstring>

namespace ke::crypto::detail {

namespace {

// Schoolbook product left as column sums: a[i] * b[j] goes to column i + j uncarried. For n = 2
// the columns are a0*b0, a0*b1 + a1*b0 and a1*b1.
KE_ALWAYS_INLINE void MulColumns(std::uint64_t* cols, const std::uint32_t* a,
                                 const std::uint32_t* b, std::size_t n) {
    std::memset(cols, 0, (2 * n + 2) * sizeof(std::uint64_t));
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t ai = a[i];
        std::uint64_t* row = cols + i;
        for (std::size_t j = 0; j < n; ++j) {
            row[j] += ai * b[j];
        }
    }
}

// a^2: each cross product once, doubled, then the squares on the even columns.
KE_ALWAYS_INLINE void SqrColumns(std::uint64_t* cols, const std::uint32_t* a, std::size_t n) {
    // The scratch may arrive unset or still holding the columns of an earlier call.
    std::memset(cols, 0, (2 * n + 2) * sizeof(std::uint64_t));
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const std::uint64_t ai = a[i];
        // The first cross product of row i is a[i] * a[i + 1], which belongs to column 2i + 1.
        std::uint64_t* row = cols + 2 * i + 1;
        const std::uint32_t* rest = a + i + 1;
        const std::size_t len = n - i - 1;
        for (std::size_t j = 0; j < len; ++j) {
            row[j] += ai * rest[j];
        }
    }
    // Doubling has to come before the squares are added, since those count once. For limbs 3 and
    // 5, column 1 goes from 15 to 30, then columns 0 and 2 get 9 and 25.
    for (std::size_t k = 0; k < 2 * n; ++k) {
        cols[k] <<= 1;
    }
    for (std::size_t i = 0; i < n; ++i) {
        cols[2 * i] += std::uint64_t{a[i]} * a[i];
    }
}

KE_ALWAYS_INLINE void ReduceColumns(std::uint32_t* out, std::uint64_t* cols,
                                    const MontModulus& mod) {
    const std::size_t n = mod.n;
    const std::uint32_t* m = mod.m;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint64_t u[4];
        // The returned carry belongs to column i + 4. It is added there at once, so the next block
        // starts with a carry of 0.
        cols[i + 4] += FourRowDigits(cols + i, 0, m, mod.nprime, u);
        // The rest of the four rows; m's zero padding covers the indices past its top.
        std::uint64_t* col = cols + i + 4;
        // Every term of column i + 4 + t pairs row i + k with limb t + 4 - k. The last column
        // needed is t = n - 2, where u[3] meets the top limb m[n - 1].
        for (std::size_t t = 0; t + 1 < n; ++t) {
            col[t] += u[0] * m[t + 4] + u[1] * m[t + 3] + u[2] * m[t + 2] + u[3] * m[t + 1];
        }
    }
    // Takes the rows left when n is not a multiple of four: for n = 6, rows 4 and 5.
    for (; i < n; ++i) {
        ReduceRow(cols, i, mod);
    }
    // Only here is out written, after the operands have been used up, which is why it may alias
    // them.
    FinishReduction(out, cols, mod);
}

void MulPortable(std::uint32_t* out, const std::uint32_t* a, const std::uint32_t* b,
                 const MontModulus& m, std::uint64_t* cols) {
    MulColumns(cols, a, b, m.n);
    ReduceColumns(out, cols, m);
}

void SqrPortable(std::uint32_t* out, const std::uint32_t* a, const MontModulus& m,
                 std::uint64_t* cols) {
    SqrColumns(cols, a, m.n);
    ReduceColumns(out, cols, m);
}

void ReducePortable(std::uint32_t* out, std::uint64_t* cols, const MontModulus& m) {
    ReduceColumns(out, cols, m);
}

constexpr MontKernel kPortable{&MulPortable, &SqrPortable, &ReducePortable};

}  // namespace

const MontKernel& SelectMontKernel() {
#if defined(__x86_64__)
    // The AVX2 kernel is defined only in x86-64 builds, so this reference must stay inside the
    // same condition.
    if (UseAvx2()) {
        return kMontKernelAvx2;
    }
#endif
    return kPortable;
}

}  // namespace ke::crypto::detail
