// Conversion, comparison, addition and subtraction of big numbers.
#include "crypto/bignum.h"
#include "crypto/bignum_internal.h"

#include <algorithm>
#include <bit>

namespace ke::crypto {

using detail::CompareMagnitude;
using detail::Normalise;

int BigNumFromBytes(BigNum* dst, const std::uint8_t* bytes, std::size_t length) {
    if (dst == nullptr || (bytes == nullptr && length != 0)) {
        return 1;
    }
    // Leading zero bytes do not count against the capacity.
    std::size_t skip = 0;
    while (skip < length && bytes[skip] == 0) {
        ++skip;
    }
    const std::uint8_t* p = bytes + skip;
    std::size_t len = length - skip;
    // Rounding up gives an odd length its own limb: 3 bytes need 2. The test comes before the
    // first write, so a refused input leaves dst as it was.
    if ((len + 1) / 2 > kBigNumLimbs) {
        return 1;
    }
    // Byte i counted from the end fills limb i / 2: even i the low half, odd i the high half.
    std::size_t n = (len + 1) / 2;
    for (std::size_t limb = 0; limb < n; ++limb) {
        // Bytes 01 02 03 give limb 0 = 0x0203 (lo = 2) and limb 1 = 0x0001 (lo = 0). At lo = 0
        // there is no higher byte to read, hence the guard below.
        std::size_t lo = len - 1 - 2 * limb;
        std::uint16_t v = p[lo];
        if (lo > 0) {
            v = static_cast<std::uint16_t>(v | (p[lo - 1] << 8));
        }
        dst->limbs[limb] = v;
    }
    dst->count = static_cast<std::uint16_t>(n);
    Normalise(dst);
    return 0;
}

void BigNumToBytes(std::uint8_t* out, const BigNum* x, std::size_t length) {
    if (out == nullptr || x == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < length; ++i) {
        std::size_t limb = i / 2;
        // Limbs past the count may hold leftovers of an earlier value, so they are read as zero.
        // The number 0x010203 written to 4 bytes gives 00 01 02 03, to 2 bytes 02 03.
        std::uint16_t v = limb < x->count ? x->limbs[limb] : 0;
        out[length - 1 - i] = static_cast<std::uint8_t>(i % 2 == 0 ? v : v >> 8);
    }
}

int BigNumCompare(const BigNum* a, const BigNum* b) {
    if (a == nullptr || b == nullptr) {
        return 0;
    }
    return CompareMagnitude(a, b) >= 0 ? 1 : 0;
}

std::uint32_t BigNumBitLength(const BigNum* x) {
    if (x == nullptr || x->count == 0) {
        return 0;
    }
    // For 0x10000 the count is 2 and the top limb 1, giving 16 + 1 = 17.
    return 16u * (x->count - 1u) +
           static_cast<std::uint32_t>(std::bit_width(x->limbs[x->count - 1]));
}

void BigNumCopy(BigNum* dst, const BigNum* src) {
    if (dst != nullptr && src != nullptr) {
        detail::CopyLimbs(dst, src);
    }
}

int BigNumAdd(BigNum* a, const BigNum* b) {
    if (a == nullptr || b == nullptr) {
        return 1;
    }
    std::size_t n = std::max(a->count, b->count);
    std::uint32_t carry = 0;
    // One limb more than a number can hold, so a final carry has a place before the capacity test.
    // Summing here keeps a unchanged when the result is refused.
    std::uint16_t sum[kBigNumLimbs + 1];
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t v =
            carry + (i < a->count ? a->limbs[i] : 0u) + (i < b->count ? b->limbs[i] : 0u);
        sum[i] = static_cast<std::uint16_t>(v);
        // At most 1, since 0xFFFF + 0xFFFF + 1 = 0x1FFFF.
        carry = v >> 16;
    }
    if (carry != 0) {
        sum[n++] = static_cast<std::uint16_t>(carry);
    }
    if (n > kBigNumLimbs) {
        return 1;
    }
    detail::StoreLimbs(a, sum, n);
    return 0;
}

int BigNumSubInPlace(BigNum* a, const BigNum* b) {
    if (a == nullptr || b == nullptr || CompareMagnitude(a, b) < 0) {
        return 1;
    }
    // Each limb is read before it is overwritten, so working in place is sound, even with b == a.
    // The top may become zero: 0x10000 - 1 leaves limbs FFFF, 0000, and normalising cuts the count
    // to 1.
    detail::SubLimbs(a->limbs, a->limbs, a->count, b->limbs, b->count);
    Normalise(a);
    return 0;
}

int BigNumSubAbs(BigNum* dst, const BigNum* a, const BigNum* b) {
    if (dst == nullptr || a == nullptr || b == nullptr) {
        return 2;
    }
    // SubLimbs drops a final borrow, so the larger number must come first. Equal inputs count as a
    // >= b and give zero with return value 1.
    const bool aLarger = CompareMagnitude(a, b) >= 0;
    const BigNum* big = aLarger ? a : b;
    const BigNum* small = aLarger ? b : a;
    std::uint16_t diff[kBigNumLimbs];
    detail::SubLimbs(diff, big->limbs, big->count, small->limbs, small->count);
    detail::StoreLimbs(dst, diff, big->count);
    return aLarger ? 1 : -1;
}

}  // namespace ke::crypto
