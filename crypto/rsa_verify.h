// RSA signature verification, PKCS#1 v1.5 with the SHA-1 DigestInfo (RFC 8017, RSASSA-PKCS1-v1_5).
//
// A signature is valid when s < n and s^e mod n, written as k big-endian bytes (k the modulus
// length in bytes), equals the expected block byte for byte:
//
//   00 01 | FF x (k - 38), at least 8 | 00 | 30 21 30 09 06 05 2B 0E 03 02 1A 05 00 04 14 | H (20)
//
// The block is built and compared whole, never parsed. Keys have moduli of 46 to 512 bytes.
// Every failure is the result 0; nothing allocates, nothing throws.
#pragma once

#include "crypto/bignum.h"

#include <cstddef>
#include <cstdint>

namespace ke::crypto {

struct RsaPublicKeyRecord {
    std::uint16_t exponentLow = 0;
    std::uint16_t exponentHigh = 0;
    std::uint16_t reserved = 0;  // not read by the verifier
    BigNum modulus;              // normalised, 1 to 4096 bits
};

inline constexpr std::size_t kRsaMaxModulusBytes = 512;

// 1 when `signature` is a valid signature of the data under the key, 0 otherwise. The signature
// is the first k bytes of a buffer of `signatureLength` bytes; a shorter buffer is invalid. On 1
// the SHA-1 digest of the data is copied to digestOut when it is not null; on 0 it is untouched.
int RsaVerifySha1Signature(const std::uint8_t* signature, std::size_t signatureLength,
                           const std::uint8_t* data, std::size_t dataLength,
                           std::uint8_t* digestOut, const RsaPublicKeyRecord* key);

// The same for a SHA-1 digest computed by the caller.
int RsaPkcs1VerifyDigest(const std::uint8_t* signature, std::size_t signatureLength,
                         const std::uint8_t* digest, const RsaPublicKeyRecord* key);

// result := signature^e mod n: 1 on success, 0 for a missing argument or a signature value not
// below the modulus.
int RsaPublicOperation(BigNum* result, const BigNum* signature, const RsaPublicKeyRecord* key);

// Writes the expected block without its leading 00 (L = k - 1 bytes: 01, L - 37 bytes FF, 00,
// DigestInfo prefix, digest) and returns 1; returns -1, writing nothing, when L < 45 or an
// argument is missing.
int Pkcs1BuildSha1Block(std::uint8_t* block, const std::uint8_t* digest, std::size_t length);

// 0 when the k-byte big-endian form of result equals the expected block, non-zero otherwise.
int Pkcs1CompareBlock(const BigNum* result, const std::uint8_t* digest, std::size_t k);

}  // namespace ke::crypto
