// SHA-1 compression in plain C++: 80 rounds over a 16-word rolling schedule.
#include "crypto/sha_blocks.h"

#include <bit>

namespace ke::crypto::detail {

// Folds each 64-byte block into the state in turn; zero blocks leave it unchanged. Padding is done
// beforehand, since only whole blocks are read here.
void Sha1Blocks::Portable(std::uint32_t state[5], const std::uint8_t* data, std::size_t blocks) {
    for (; blocks > 0; --blocks, data += 64) {
        std::uint32_t w[16];
        for (int t = 0; t < 16; ++t) {
            w[t] = LoadBe32(data + 4 * t);
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        for (int t = 0; t < 80; ++t) {
            if (t >= 16) {
                // Slot t % 16 still holds word t - 16, so sixteen slots serve all 80 rounds. Round
                // 16 combines slots 13, 8, 2 and 0 and overwrites slot 0.
                w[t % 16] =
                    std::rotl(w[(t - 3) % 16] ^ w[(t - 8) % 16] ^ w[(t - 14) % 16] ^ w[t % 16], 1);
            }
            std::uint32_t f, k;
            if (t < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999u;
            } else if (t < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1u;
            } else if (t < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDCu;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6u;
            }
            std::uint32_t tmp = std::rotl(a, 5) + f + e + k + w[t % 16];
            e = d;
            d = c;
            c = std::rotl(b, 30);
            b = a;
            a = tmp;
        }
        // Adding to the old state, not replacing it, chains the blocks: the next one starts from
        // these sums modulo 2^32.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

}  // namespace ke::crypto::detail
