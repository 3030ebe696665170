// SHA-256 (FIPS 180-4).
//
// The digest is given as the eight words H0..H7 (numbers, not bytes). The context counts bytes
// in 64 bits. The processor's SHA extensions are used where present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ke::crypto {

struct Sha256Context {
    std::uint32_t state[8];
    std::uint64_t byteCount;
    std::uint8_t block[64];
};

void Sha256Init(Sha256Context* ctx);
// Absorbs the bytes; a missing context or byte pointer absorbs nothing.
void Sha256Update(Sha256Context* ctx, const void* bytes, std::size_t length);
// Pads, writes the eight words, then clears the context.
void Sha256Final(Sha256Context* ctx, std::uint32_t words[8]);

// The output is emptied and receives the eight digest words.
void Sha256OfBytes(const std::vector<std::uint8_t>& input, std::vector<std::uint32_t>& output);

// The eight words, H0 first, each as eight lower-case hexadecimal digits: 64 characters.
std::string Sha256WordsHexText(const std::uint32_t words[8]);

}  // namespace ke::crypto
