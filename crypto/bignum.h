// Unsigned big numbers on 16-bit limbs for the RSA public-key operation.
//
// A number is a limb count and the digits in base 2^16, least significant limb first. The
// normalised form has a non-zero top limb; zero has no limbs. Every operation that can shrink a
// number normalises its result, and comparison and bit length expect normalised inputs.
//
// The library has no state: every operation works on numbers its caller owns, on fixed buffers,
// without allocation. A null argument makes an operation do nothing and return its failure value.
// Results may alias inputs. Nothing here is constant-time: it serves public-key verification,
// whose inputs are public.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ke::crypto {

// Moduli have at most 262 limbs (4192 bits; the signature check accepts 4096). A working number
// holds the product of two such numbers plus a carry limb.
inline constexpr std::size_t kMaxModulusLimbs = 262;
inline constexpr std::size_t kBigNumLimbs = 2 * kMaxModulusLimbs + 6;

struct BigNum {
    std::uint16_t count = 0;
    std::uint16_t limbs[kBigNumLimbs] = {};
};

// Big-endian bytes (most significant first) to a normalised number; leading zero bytes vanish,
// length 0 gives zero. Returns 0, or 1 (nothing done) when the bytes do not fit.
int BigNumFromBytes(BigNum* dst, const std::uint8_t* bytes, std::size_t length);
// The number as exactly `length` big-endian bytes with leading zeros; limbs that do not fit are
// dropped, limbs beyond the count are zero.
void BigNumToBytes(std::uint8_t* out, const BigNum* x, std::size_t length);
// 1 when a >= b, 0 when a < b or an argument is missing.
int BigNumCompare(const BigNum* a, const BigNum* b);
// 0 for zero, else 16 * (count - 1) plus the bit length of the top limb.
std::uint32_t BigNumBitLength(const BigNum* x);
void BigNumCopy(BigNum* dst, const BigNum* src);

// The operations below return 0 when done and 1 when they did nothing: a missing argument, or
// a result that would not fit in kBigNumLimbs.
int BigNumAdd(BigNum* a, const BigNum* b);                             // a := a + b
int BigNumSubInPlace(BigNum* a, const BigNum* b);                      // a := a - b; refuses a < b
int BigNumMulSmall(BigNum* dst, const BigNum* a, std::uint16_t k);     // refuses a of > 259 limbs
int BigNumMulAddSmall(BigNum* acc, const BigNum* a, std::uint16_t k);  // acc += a * k
// acc += a * k1 + m * k2: the row step of Montgomery multiplication.
int BigNumMulAdd2(BigNum* acc, const BigNum* a, std::uint16_t k1, const BigNum* m,
                  std::uint16_t k2);
int BigNumShiftLimbs(BigNum* x, std::size_t k);                // x := x * 2^(16k)
int BigNumMul(BigNum* dst, const BigNum* a, const BigNum* b);  // schoolbook product
// dst := a mod m; refuses a zero modulus.
int BigNumMod(BigNum* dst, const BigNum* a, const BigNum* m);

// dst := |a - b|; returns 1 when a >= b, -1 when a < b, 2 when an argument is missing.
int BigNumSubAbs(BigNum* dst, const BigNum* a, const BigNum* b);
// a mod d for 0 < d (d = 2^16 gives the lowest limb); all ones when a is missing or d is 0.
std::uint32_t BigNumModSmall(const BigNum* a, std::uint32_t d);

// g = gcd(a, b) with x * max(a, b) + y * min(a, b) = g, for a, b >= 0. When the smaller is 0:
// x = 1, y = 0, g = the larger. Negative arguments give 0 with x = y = 0.
std::int32_t ExtendedEuclid(std::int32_t* x, std::int32_t* y, std::int32_t a, std::int32_t b);
// x^-1 mod m in 0..m-1; 0 when none exists; x = 0 or 1 gives x.
std::uint32_t InverseMod(std::uint32_t x, std::uint32_t m);

// Montgomery arithmetic modulo an odd m of n limbs, with R = 2^(16n). The limb size is part of
// the results: R follows the 16-bit limb count, not the bit length.
//
// n' = -m^-1 mod 2^16 from the lowest limb; 0 for a missing or even modulus (none exists).
std::uint16_t BigNumMontConstant(const BigNum* m);
// dst := a * b * R^-1 mod m for a, b < m. Refuses (1) a missing or even modulus and factors with
// more limbs than m.
int BigNumMontMul(BigNum* dst, const BigNum* a, const BigNum* b, const BigNum* m,
                  std::uint16_t nprime);
// x := x * R^-1 mod m for x < m * R. Refuses (1) a missing or even modulus and x >= 2^(32n).
int BigNumMontReduce(BigNum* x, const BigNum* m, std::uint16_t nprime);
// result := base^e mod m by left-to-right square-and-multiply in Montgomery form. An even
// modulus is served by plain multiplication and reduction. Refuses (1) a missing argument, a
// zero modulus and a modulus of more than kMaxModulusLimbs limbs.
int BigNumModExp(BigNum* result, const BigNum* base, const BigNum* e, const BigNum* m);

}  // namespace ke::crypto
