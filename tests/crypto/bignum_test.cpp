// The big-number library against OpenSSL's BN, and its Montgomery arithmetic against the
// identity that fixes R = 2^(16n).
#include "crypto/bignum.h"
#include "tests/crypto/crypto_test_util.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <bit>
#include <memory>

#include "platform/com/owner.h"

namespace ke::crypto::test {
namespace {

using Bn = ke::Owner<BIGNUM, BN_free>;
using BnContext = ke::Owner<BN_CTX, BN_CTX_free>;

// Feeds the same numbers to the big-number routines and to OpenSSL's BN and compares the results.
// Numbers cross over as big-endian bytes: ToBn and FromBn convert, and ExpectEqual checks a
// result's value and that it has no zero top limb. The random operands come from generators with
// fixed seeds, so a failure repeats on the next run. Plain arithmetic and the Euclid routines are
// tested once, while the modular power and Montgomery tests run on both code paths through a
// parameterised fixture. Fixed cases cover refusals and rare division steps.
std::string BnHex(const BIGNUM* b) {
    char* text = BN_bn2hex(b);
    std::string s = text;
    OPENSSL_free(text);
    return s;
}

// The spare byte keeps the buffer non-empty for zero, whose count is 0. BigNumToBytes pads on the
// left, and BN_bin2bn ignores leading zeros, so the value is unchanged.
Bn ToBn(const BigNum& x) {
    std::vector<std::uint8_t> bytes(2 * x.count + 1);
    BigNumToBytes(bytes.data(), &x, bytes.size());
    return Bn(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

BigNum FromBn(const BIGNUM* b) {
    std::vector<std::uint8_t> bytes(BN_num_bytes(b));
    BN_bn2bin(b, bytes.data());
    BigNum x;
    EXPECT_EQ(BigNumFromBytes(&x, bytes.data(), bytes.size()), 0);
    return x;
}

// BN_hex2bn allocates the number because b is null; owner frees it after FromBn has copied the
// value out.
BigNum FromHexText(const char* hex) {
    BIGNUM* b = nullptr;
    BN_hex2bn(&b, hex);
    Bn owner(b);
    return FromBn(b);
}

// A number of exactly `limbs` limbs (top limb non-zero), odd when asked.
BigNum RandomNumber(std::mt19937_64& rng, std::size_t limbs, bool odd = false) {
    BigNum x;
    x.count = static_cast<std::uint16_t>(limbs);
    for (std::size_t i = 0; i < limbs; ++i) {
        x.limbs[i] = static_cast<std::uint16_t>(rng());
    }
    if (limbs > 0) {
        // A random zero in the top limb would leave the number with fewer significant limbs than
        // count says.
        if (x.limbs[limbs - 1] == 0) {
            x.limbs[limbs - 1] = 1;
        }
        if (odd) {
            x.limbs[0] |= 1;
        }
    }
    return x;
}

// A random number below m.
BigNum RandomBelow(std::mt19937_64& rng, const BigNum& m) {
    BigNum x = RandomNumber(rng, m.count);
    BigNum r;
    BigNumMod(&r, &x, &m);
    return r;
}

// BN drops leading zeros, so comparing values alone would not show a zero top limb; that is
// checked on the limbs. BN_cmp respects the sign, so ref has to be non-negative.
void ExpectEqual(const BigNum& mine, const BIGNUM* ref) {
    Bn m = ToBn(mine);
    EXPECT_EQ(BN_cmp(m.get(), ref), 0) << "mine " << BnHex(m.get());
    // Normalised: no zero limb at the top.
    if (mine.count > 0) {
        EXPECT_NE(mine.limbs[mine.count - 1], 0);
    }
}

TEST(BigNumBytes, ConversionsAndMeasures) {
    BigNum x;
    const std::uint8_t b1[] = {0x01, 0x00};
    ASSERT_EQ(BigNumFromBytes(&x, b1, 2), 0);
    EXPECT_EQ(x.count, 1);
    EXPECT_EQ(x.limbs[0], 0x0100);
    const std::uint8_t b2[] = {0x00, 0x00, 0x01};
    // Two leading zero bytes must not add a limb: three bytes would fill two limbs, but count is
    // 1.
    BigNumFromBytes(&x, b2, 3);
    EXPECT_EQ(x.count, 1);
    EXPECT_EQ(x.limbs[0], 1);
    BigNumFromBytes(&x, nullptr, 0);
    EXPECT_EQ(x.count, 0);

    BigNum one = FromHexText("1");
    std::uint8_t out[4] = {9, 9, 9, 9};
    BigNumToBytes(out, &one, 4);
    EXPECT_EQ(Hex(out, 4), "00000001");

    std::mt19937_64 rng(6);
    for (std::size_t n : {1, 2, 3, 63, 64, 65, 511, 512}) {
        auto bytes = RandomBytes(rng, n);
        // Makes the first byte non-zero, so the bit length is known: for n = 3 and a first byte of
        // 0x05 it is 8 * 2 + 3 = 19.
        bytes[0] |= 1;
        BigNumFromBytes(&x, bytes.data(), n);
        std::vector<std::uint8_t> back(n);
        BigNumToBytes(back.data(), &x, n);
        EXPECT_EQ(back, bytes) << n;
        EXPECT_EQ(BigNumBitLength(&x), 8 * (n - 1) + std::bit_width(bytes[0]));
    }

    struct BitCase {
        const char* hex;
        std::uint32_t bits;
    };
    for (const BitCase& c :
         {BitCase{"0", 0}, {"1", 1}, {"8000", 16}, {"10001", 17}, {"ffffffff", 32}}) {
        BigNum v = FromHexText(c.hex);
        EXPECT_EQ(BigNumBitLength(&v), c.bits) << c.hex;
    }

    BigNum zero, a = FromHexText("10000"), b = FromHexText("ffff");
    // BigNumCompare answers whether the first number is at least the second, so equality needs the
    // call in both orders, as later tests do. A null second argument gives 0.
    EXPECT_EQ(BigNumCompare(&zero, &zero), 1);
    EXPECT_EQ(BigNumCompare(&a, &a), 1);
    EXPECT_EQ(BigNumCompare(&a, &b), 1);
    EXPECT_EQ(BigNumCompare(&b, &a), 0);
    EXPECT_EQ(BigNumCompare(&a, nullptr), 0);
}

TEST(BigNumArithmetic, MatchesOpenSsl) {
    std::mt19937_64 rng(7);
    BnContext ctx(BN_CTX_new());
    for (int round = 0; round < 400; ++round) {
        BigNum a = RandomNumber(rng, 1 + rng() % 200);
        BigNum b = RandomNumber(rng, 1 + rng() % 200);
        Bn ra = ToBn(a), rb = ToBn(b), ref(BN_new());
        SCOPED_TRACE(BnHex(ra.get()));

        BigNum sum = a;
        ASSERT_EQ(BigNumAdd(&sum, &b), 0);
        BN_add(ref.get(), ra.get(), rb.get());
        ExpectEqual(sum, ref.get());

        BigNum diff;
        // The sign is the return value and diff holds the magnitude; equal numbers count as 1. BN
        // keeps the sign inside ref, so it is cleared before the comparison.
        int sign = BigNumSubAbs(&diff, &a, &b);
        BN_sub(ref.get(), ra.get(), rb.get());
        EXPECT_EQ(sign, BN_is_negative(ref.get()) ? -1 : 1);
        BN_set_negative(ref.get(), 0);
        ExpectEqual(diff, ref.get());

        // The larger operand goes first, since an in-place subtraction may not go below zero. ref
        // still holds |a - b| from the step above.
        BigNum big = BigNumCompare(&a, &b) ? a : b;
        const BigNum& small = BigNumCompare(&a, &b) ? b : a;
        ASSERT_EQ(BigNumSubInPlace(&big, &small), 0);
        ExpectEqual(big, ref.get());

        BigNum prod;
        ASSERT_EQ(BigNumMul(&prod, &a, &b), 0);
        BN_mul(ref.get(), ra.get(), rb.get(), ctx.get());
        ExpectEqual(prod, ref.get());

        const std::uint16_t k1 = static_cast<std::uint16_t>(rng()),
                            k2 = static_cast<std::uint16_t>(rng());
        BigNum acc = RandomNumber(rng, rng() % 210);
        Bn racc = ToBn(acc);
        ASSERT_EQ(BigNumMulAdd2(&acc, &a, k1, &b, k2), 0);
        // These calls overwrite ra and rb, so steps that need the original a and b in BN form must
        // come earlier.
        BN_mul_word(ra.get(), k1);
        BN_mul_word(rb.get(), k2);
        BN_add(ref.get(), ra.get(), rb.get());
        BN_add(ref.get(), ref.get(), racc.get());
        ExpectEqual(acc, ref.get());

        // Remainders by divisors of every shape: one limb, small top limbs, longer than a.
        BigNum m = RandomNumber(rng, 1 + rng() % 120);
        if (round % 4 == 0) {
            m.limbs[m.count - 1] = 1;
        }
        BigNum r;
        ASSERT_EQ(BigNumMod(&r, &prod, &m), 0);
        Bn rm = ToBn(m), rp = ToBn(prod);
        BN_mod(ref.get(), rp.get(), rm.get(), ctx.get());
        ExpectEqual(r, ref.get());

        // Ranges from 1 to 0x10000, so it includes the one divisor that does not fit in 16 bits.
        const std::uint32_t d = 1 + static_cast<std::uint32_t>(rng() % 0x10000);
        EXPECT_EQ(BigNumModSmall(&prod, d), BN_mod_word(rp.get(), d));
    }
}

TEST(BigNumArithmetic, SmallOperationsAndRefusals) {
    BigNum a = FromHexText("123456789abcdef"), out;
    ASSERT_EQ(BigNumMulSmall(&out, &a, 0), 0);
    EXPECT_EQ(out.count, 0);
    ASSERT_EQ(BigNumMulSmall(&out, &a, 1), 0);
    EXPECT_EQ(BigNumCompare(&out, &a) && BigNumCompare(&a, &out), 1);
    BigNum big;
    big.count = 260;
    std::fill_n(big.limbs, 260, std::uint16_t{1});
    EXPECT_EQ(BigNumMulSmall(&out, &big, 3), 1);

    BigNum s = a;
    ASSERT_EQ(BigNumShiftLimbs(&s, 3), 0);
    BigNum expect = FromHexText("123456789abcdef000000000000");
    EXPECT_EQ(BigNumCompare(&s, &expect) && BigNumCompare(&expect, &s), 1);

    EXPECT_EQ(BigNumModSmall(&a, 0x10000), 0xcdef);
    // 0xFFFFFFFF marks an error and cannot be mistaken for a remainder, which is smaller than its
    // 32-bit divisor.
    EXPECT_EQ(BigNumModSmall(&a, 0), 0xFFFFFFFFu);
    EXPECT_EQ(BigNumModSmall(nullptr, 7), 0xFFFFFFFFu);
    BigNum zero;
    EXPECT_EQ(BigNumModSmall(&zero, 7), 0u);
    EXPECT_EQ(BigNumMod(&out, &a, &zero), 1);

    BigNum smaller = FromHexText("5");
    EXPECT_EQ(BigNumSubInPlace(&smaller, &a), 1);  // would go negative
    EXPECT_EQ(BigNumSubAbs(&out, &a, nullptr), 2);
    EXPECT_EQ(BigNumSubAbs(&out, &a, &zero), 1);
    EXPECT_EQ(BigNumSubAbs(&out, &zero, &a), -1);
    EXPECT_EQ(BigNumCompare(&out, &a) && BigNumCompare(&a, &out), 1);

    // A product that would not fit is refused, not truncated.
    BigNum wide;
    // With all limbs at 0xFFFF the square fills twice this count, which is at least kBigNumLimbs +
    // 1.
    wide.count = static_cast<std::uint16_t>(kBigNumLimbs / 2 + 1);
    std::fill_n(wide.limbs, wide.count, std::uint16_t{0xFFFF});
    out.count = 0;
    EXPECT_EQ(BigNumMul(&out, &wide, &wide), 1);
}

// Divisions whose first quotient estimate is one too large even after the two-digit
// correction, so the remainder step must add the divisor back.
TEST(BigNumArithmetic, ModAddBackCases) {
    struct Case {
        const char *a, *m, *r;
    };
    // The last row by hand: a = 2^95 + 2 and m = 2^65 + 2. A quotient of 2^30 would give 2^95 +
    // 2^31, which is more than a, so the quotient is 2^30 - 1 and the remainder 2^65 - 2^31 + 4,
    // the value in r.
    const Case cases[] = {
        {"2fffffffefffffffe8000000080000000", "20000000200000002", "18000000680000002"},
        {"7fffffff800000018000000000000000", "8000000000000001ffffffff",
         "7fffffff80000004fffffffe"},
        {"800000000000000000000002", "20000000000000002", "1ffffffff80000004"},
    };
    for (const Case& c : cases) {
        BigNum a = FromHexText(c.a), m = FromHexText(c.m), r;
        ASSERT_EQ(BigNumMod(&r, &a, &m), 0);
        BigNum expect = FromHexText(c.r);
        EXPECT_TRUE(BigNumCompare(&r, &expect) && BigNumCompare(&expect, &r)) << c.a;
    }
}

TEST(Euclid, InversesAndBezout) {
    struct Case {
        std::int32_t a, b, g;
    };
    for (const Case& c : {Case{65536, 12345, 1},
                          {12, 18, 6},
                          {0, 7, 7},
                          {7, 0, 7},
                          {1, 1, 1},
                          {2147483647, 2147483646, 1}}) {
        std::int32_t x = 0, y = 0;
        EXPECT_EQ(ExtendedEuclid(&x, &y, c.a, c.b), c.g);
        // The coefficients belong to the larger and the smaller argument, not to a and b by
        // position: for 12 and 18 the sum is x * 18 + y * 12 = 6, as with x = 1 and y = -1. The
        // 64-bit type keeps products of values near 2^31 from overflowing.
        std::int64_t big = std::max(c.a, c.b), small = std::min(c.a, c.b);
        EXPECT_EQ(x * big + y * small, c.g) << c.a << "," << c.b;
    }
    // 3 * 5 = 15 = 2 * 7 + 1. A result of 0 means that no inverse exists.
    EXPECT_EQ(InverseMod(3, 7), 5u);
    EXPECT_EQ(InverseMod(4, 8), 0u);  // gcd 4
    EXPECT_EQ(InverseMod(0, 9), 0u);
    EXPECT_EQ(InverseMod(1, 9), 1u);
    for (std::uint32_t odd = 1; odd < 0x10000; odd += 2) {
        ASSERT_EQ((odd * InverseMod(odd, 0x10000)) & 0xFFFF, 1u) << odd;
    }
}

// path_ switches to the portable code when the parameter is true and switches back in its
// destructor. GoogleTest builds a new fixture for each test, so the setting does not reach the
// next one.
class ModExpPaths : public ::testing::TestWithParam<bool> {
protected:
    CodePath path_{GetParam()};
    BnContext ctx_{BN_CTX_new()};
};

TEST_P(ModExpPaths, MatchesOpenSslForOddModuli) {
    std::mt19937_64 rng(8);
    for (std::size_t limbs : {1, 2, 3, 64, 65, 255, 256}) {
        SCOPED_TRACE(limbs);
        const int rounds = limbs <= 3 ? 50 : 3;
        for (int round = 0; round < rounds; ++round) {
            BigNum m = RandomNumber(rng, limbs, true);
            BigNum base = RandomBelow(rng, m);
            BigNum e17 = FromHexText("11"), e65537 = FromHexText("10001");
            BigNum eLong = RandomNumber(rng, limbs <= 3 ? limbs : 4);
            Bn rm = ToBn(m), rb = ToBn(base), ref(BN_new());
            for (const BigNum* e : {&e17, &e65537, &eLong}) {
                BigNum result;
                ASSERT_EQ(BigNumModExp(&result, &base, e, &m), 0);
                Bn re = ToBn(*e);
                BN_mod_exp(ref.get(), rb.get(), re.get(), rm.get(), ctx_.get());
                ExpectEqual(result, ref.get());
            }
        }
    }
}

TEST_P(ModExpPaths, EdgeValues) {
    std::mt19937_64 rng(9);
    BigNum m = RandomNumber(rng, 64, true);
    BigNum zero, one = FromHexText("1"), e = FromHexText("10001");
    BigNum base = RandomNumber(rng, 64);  // may be above m: reduced first
    BigNum huge = RandomNumber(rng, 100);
    BigNum r;
    Bn rm = ToBn(m), ref(BN_new());

    BigNumModExp(&r, &zero, &e, &m);
    EXPECT_EQ(r.count, 0);
    BigNumModExp(&r, &one, &e, &m);
    ExpectEqual(r, BN_value_one());
    BigNumModExp(&r, &base, &zero, &m);
    ExpectEqual(r, BN_value_one());
    // With exponent 1 the result is simply huge mod m, which shows that a 100-limb base is reduced
    // by the 64-limb modulus.
    BigNumModExp(&r, &huge, &one, &m);
    Bn rh = ToBn(huge);
    BN_mod(ref.get(), rh.get(), rm.get(), ctx_.get());
    ExpectEqual(r, ref.get());

    // An even modulus has no Montgomery form but still gives the right power.
    BigNum even = RandomNumber(rng, 20);
    even.limbs[0] &= 0xFFFE;
    Bn re = ToBn(even), rb = ToBn(base), rexp = ToBn(e);
    ASSERT_EQ(BigNumModExp(&r, &base, &e, &even), 0);
    BN_mod_exp(ref.get(), rb.get(), rexp.get(), re.get(), ctx_.get());
    ExpectEqual(r, ref.get());

    EXPECT_EQ(BigNumModExp(&r, &base, &e, &zero), 1);
    EXPECT_EQ(BigNumModExp(&r, &base, nullptr, &m), 1);
}

// MontMul(a, b) * R = a * b (mod m) and MontReduce(x) * R = x (mod m) with R = 2^(16n) for
// the 16-bit limb count n: for limb counts that are not a multiple of four, R differs from
// what wider limbs would give, so this pins the limb size.
TEST_P(ModExpPaths, MontgomeryIdentityPinsR) {
    std::mt19937_64 rng(10);
    for (std::size_t limbs : {1, 2, 3, 5, 64, 65, 255, 256}) {
        SCOPED_TRACE(limbs);
        BigNum m = RandomNumber(rng, limbs, true);
        const std::uint16_t nprime = BigNumMontConstant(&m);
        // For a low limb of 3 the constant is 0x5555, as 3 * 0x5555 = 0xFFFF. The 32-bit unsigned
        // factor avoids signed overflow in the product.
        EXPECT_EQ(static_cast<std::uint16_t>(std::uint32_t{m.limbs[0]} * nprime),
                  0xFFFF);  // n' = -m^-1
        Bn rm = ToBn(m), R(BN_new()), lhs(BN_new()), rhs(BN_new());
        // For 5 limbs R is 2^80; with 64-bit limbs it would be 2^128, and a routine using that R
        // would fail the checks below.
        BN_set_bit(R.get(), static_cast<int>(16 * limbs));
        for (int round = 0; round < 10; ++round) {
            BigNum a = RandomBelow(rng, m), b = RandomBelow(rng, m), out;
            ASSERT_EQ(BigNumMontMul(&out, &a, &b, &m, nprime), 0);
            Bn ro = ToBn(out), ra = ToBn(a), rb = ToBn(b);
            EXPECT_LT(BN_cmp(ro.get(), rm.get()), 0);
            BN_mod_mul(lhs.get(), ro.get(), R.get(), rm.get(), ctx_.get());
            BN_mod_mul(rhs.get(), ra.get(), rb.get(), rm.get(), ctx_.get());
            EXPECT_EQ(BN_cmp(lhs.get(), rhs.get()), 0);

            BigNum x;
            BigNumMul(&x, &a, &b);  // below m * m < m * R
            // Taken before the reduction, which overwrites x.
            Bn rx = ToBn(x);
            ASSERT_EQ(BigNumMontReduce(&x, &m, nprime), 0);
            Bn rred = ToBn(x);
            BN_mod_mul(lhs.get(), rred.get(), R.get(), rm.get(), ctx_.get());
            BN_mod(rhs.get(), rx.get(), rm.get(), ctx_.get());
            EXPECT_EQ(BN_cmp(lhs.get(), rhs.get()), 0);
        }
        BigNum zero, out;
        BigNum a = RandomBelow(rng, m);
        BigNumMontMul(&out, &zero, &a, &m, nprime);
        EXPECT_EQ(out.count, 0);
    }
    BigNum even = FromHexText("10"), a = FromHexText("3"), out;
    // The constant of an odd modulus is itself odd, so 0 is free to mean that there is none.
    EXPECT_EQ(BigNumMontConstant(&even), 0);
    EXPECT_EQ(BigNumMontMul(&out, &a, &a, &even, 1), 1);
}

INSTANTIATE_TEST_SUITE_P(Crypto, ModExpPaths, ::testing::Bool(),
                         [](const auto& info) { return PathName(info.param); });

}  // namespace
}  // namespace ke::crypto::test
