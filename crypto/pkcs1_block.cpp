// The expected PKCS#1 v1.5 block for a SHA-1 digest, and its comparison with a decrypted value.
#include "crypto/rsa_verify.h"
#include "crypto/sha1.h"

#include <cstring>

namespace ke::crypto {

namespace {

// DER of DigestInfo { AlgorithmIdentifier { sha1, NULL }, OCTET STRING (20) }, before the digest.
constexpr std::uint8_t kSha1DigestInfo[15] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                              0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
// 01, eight FF at least, 00, prefix and digest.
constexpr std::size_t kMinBlockLength = 1 + 8 + 1 + sizeof kSha1DigestInfo + kSha1DigestSize;
static_assert(kMinBlockLength == 45);

}  // namespace

int Pkcs1BuildSha1Block(std::uint8_t* block, const std::uint8_t* digest, std::size_t length) {
    if (block == nullptr || digest == nullptr || length < kMinBlockLength) {
        return -1;
    }
    const std::size_t pad = length - 1 - 1 - sizeof kSha1DigestInfo - kSha1DigestSize;
    std::uint8_t* p = block;
    *p++ = 0x01;
    std::memset(p, 0xFF, pad);
    p += pad;
    *p++ = 0x00;
    std::memcpy(p, kSha1DigestInfo, sizeof kSha1DigestInfo);
    p += sizeof kSha1DigestInfo;
    std::memcpy(p, digest, kSha1DigestSize);
    return 1;
}

int Pkcs1CompareBlock(const BigNum* result, const std::uint8_t* digest, std::size_t k) {
    if (result == nullptr || digest == nullptr || k == 0 || k > kRsaMaxModulusBytes ||
        BigNumBitLength(result) > 8 * k) {
        return 1;
    }
    std::uint8_t expected[kRsaMaxModulusBytes];
    expected[0] = 0x00;
    if (Pkcs1BuildSha1Block(expected + 1, digest, k - 1) != 1) {
        return 1;
    }
    std::uint8_t actual[kRsaMaxModulusBytes];
    BigNumToBytes(actual, result, k);
    // Every byte is looked at, so the answer does not depend on where a difference lies.
    std::uint8_t diff = 0;
    for (std::size_t i = 0; i < k; ++i) {
        diff |= static_cast<std::uint8_t>(actual[i] ^ expected[i]);
    }
    return diff != 0 ? 1 : 0;
}

}  // namespace ke::crypto
