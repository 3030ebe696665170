// Block functions of the two digests: the portable ones and those on the SHA extensions.
// Each compresses `blocks` consecutive 64-byte blocks into the state. The SHA-extension ones
// are built for x86-64 only; elsewhere the portable ones serve alone (see CompressBlocks).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ke::crypto::detail {

struct Sha1Blocks {
    static constexpr std::uint32_t kInitialState[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu,
                                                       0x10325476u, 0xC3D2E1F0u};
    static void Portable(std::uint32_t state[5], const std::uint8_t* data, std::size_t blocks);
#if defined(__x86_64__)
    static void ShaNi(std::uint32_t state[5], const std::uint8_t* data, std::size_t blocks);
#endif
};

struct Sha256Blocks {
    static constexpr std::uint32_t kInitialState[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u,
                                                       0xa54ff53au, 0x510e527fu, 0x9b05688cu,
                                                       0x1f83d9abu, 0x5be0cd19u};
    static void Portable(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks);
#if defined(__x86_64__)
    static void ShaNi(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks);
#endif
};

// The 64 round constants of SHA-256.
extern const std::uint32_t kSha256K[64];

inline std::uint32_t LoadBe32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

inline void StoreBe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

inline void StoreBe64(std::uint8_t* p, std::uint64_t v) {
    StoreBe32(p, static_cast<std::uint32_t>(v >> 32));
    StoreBe32(p + 4, static_cast<std::uint32_t>(v));
}

}  // namespace ke::crypto::detail
