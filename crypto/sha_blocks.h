// Block functions of the two digests: the portable ones and those on the SHA extensions.
// Each compresses `blocks` consecutive 64-byte blocks into the state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ke::crypto::detail {

void Sha1BlocksPortable(std::uint32_t state[5], const std::uint8_t* data, std::size_t blocks);
void Sha1BlocksShaNi(std::uint32_t state[5], const std::uint8_t* data, std::size_t blocks);
void Sha256BlocksPortable(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks);
void Sha256BlocksShaNi(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks);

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

// The buffering both digests share: `count` bytes absorbed so far, the partial block in
// `block`, and `compress(data, blocks)` for whole blocks, which go straight from the input.
template <class Compress>
void AbsorbBytes(std::uint8_t (&block)[64], std::uint64_t& count, const std::uint8_t* p,
                 std::size_t len, Compress compress) {
    std::size_t used = static_cast<std::size_t>(count % 64);
    count += len;
    if (used != 0) {
        std::size_t take = len < 64 - used ? len : 64 - used;
        std::memcpy(block + used, p, take);
        p += take;
        len -= take;
        if (used + take < 64) {
            return;
        }
        compress(block, 1);
    }
    if (len >= 64) {
        compress(p, len / 64);
        p += len / 64 * 64;
        len %= 64;
    }
    if (len != 0) {
        std::memcpy(block, p, len);
    }
}

// 0x80, zeros up to 56 modulo 64 (one extra block when fewer than 9 bytes remain), then the
// length in bits as a big-endian 64-bit number.
template <class Compress>
void FinishPadding(std::uint8_t (&block)[64], std::uint64_t count, Compress compress) {
    std::size_t used = static_cast<std::size_t>(count % 64);
    block[used++] = 0x80;
    if (used > 56) {
        std::memset(block + used, 0, 64 - used);
        compress(block, 1);
        used = 0;
    }
    std::memset(block + used, 0, 56 - used);
    StoreBe64(block + 56, count * 8);
    compress(block, 1);
}

}  // namespace ke::crypto::detail
