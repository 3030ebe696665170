// SHA-1 (FIPS 180-4).
//
// The context counts absorbed bytes in 64 bits, so messages of 4 GiB and more are digested over
// their whole length. The digest is 20 bytes, H0's most significant byte first. The processor's
// SHA extensions are used where present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ke::crypto {

inline constexpr std::size_t kSha1DigestSize = 20;

struct Sha1Context {
    std::uint32_t state[5];
    std::uint64_t byteCount;
    std::uint8_t block[64];
};

// State set to the standard initial values, byte count 0.
void Sha1Init(Sha1Context* ctx);
// Absorbs the bytes; a missing context or byte pointer absorbs nothing.
void Sha1Update(Sha1Context* ctx, const void* bytes, std::size_t length);
// Pads, writes the digest, then clears state, count and block.
void Sha1Final(Sha1Context* ctx, std::uint8_t digest[kSha1DigestSize]);
// One-shot SHA-1; a missing byte pointer gives the digest of the empty message.
void Sha1OfBuffer(std::uint8_t digest[kSha1DigestSize], const void* bytes, std::size_t length);

// 40 lower-case hexadecimal digits, two per byte.
std::string Sha1HexText(const std::uint8_t digest[kSha1DigestSize]);

}  // namespace ke::crypto
