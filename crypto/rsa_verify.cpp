/*
 * Checks an RSA signature by raising it to the public exponent and comparing the result with the
 * block expected for the SHA-1 digest. RsaVerifySha1Signature hashes the data and hands the digest
 * to RsaPkcs1VerifyDigest, which loads the signature, calls RsaPublicOperation and lets
 * Pkcs1CompareBlock decide.
 */
#include "crypto/rsa_verify.h"

#include "crypto/sha1.h"

#include <cstring>

namespace ke::crypto {

int RsaPublicOperation(BigNum* result, const BigNum* signature, const RsaPublicKeyRecord* key) {
    if (result == nullptr || signature == nullptr || key == nullptr ||
        BigNumCompare(signature, &key->modulus) == 1) {
        return 0;
    }
    BigNum e;
    e.limbs[0] = key->exponentLow;
    e.limbs[1] = key->exponentHigh;
    // The count leaves out a zero high limb: 65537 gives limbs 1, 1 and count 2, while 3 gives
    // count 1.
    e.count = key->exponentHigh != 0 ? 2 : (key->exponentLow != 0 ? 1 : 0);
    return BigNumModExp(result, signature, &e, &key->modulus) == 0 ? 1 : 0;
}

int RsaPkcs1VerifyDigest(const std::uint8_t* signature, std::size_t signatureLength,
                         const std::uint8_t* digest, const RsaPublicKeyRecord* key) {
    if (signature == nullptr || digest == nullptr || key == nullptr) {
        return 0;
    }
    const std::uint32_t bits = BigNumBitLength(&key->modulus);
    // The upper bound keeps k within the 512-byte stack buffers of Pkcs1CompareBlock.
    if (bits < 1 || bits > 8 * kRsaMaxModulusBytes) {
        return 0;
    }
    // Rounds up to whole bytes: 1023 bits give k = 128.
    const std::size_t k = (bits + 7) / 8;
    // Only the first k bytes are the signature; a shorter buffer would be read past its end.
    if (signatureLength < k) {
        return 0;
    }
    BigNum s;
    BigNum m;
    if (BigNumFromBytes(&s, signature, k) != 0 || RsaPublicOperation(&m, &s, key) != 1) {
        return 0;
    }
    return Pkcs1CompareBlock(&m, digest, k) == 0 ? 1 : 0;
}

int RsaVerifySha1Signature(const std::uint8_t* signature, std::size_t signatureLength,
                           const std::uint8_t* data, std::size_t dataLength,
                           std::uint8_t* digestOut, const RsaPublicKeyRecord* key) {
    std::uint8_t digest[kSha1DigestSize];
    Sha1OfBuffer(digest, data, data != nullptr ? dataLength : 0);
    if (RsaPkcs1VerifyDigest(signature, signatureLength, digest, key) != 1) {
        return 0;
    }
    if (digestOut != nullptr) {
        std::memcpy(digestOut, digest, sizeof digest);
    }
    return 1;
}

}  // namespace ke::crypto
