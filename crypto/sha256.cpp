/*
 * Computes SHA-256 through the shared block-digest templates and yields the digest as words or
 * hexadecimal text. The order is Sha256Init, Sha256Update as often as needed, then Sha256Final,
 * which Sha256OfBytes wraps for a whole vector.
 */
#include "crypto/sha256.h"

#include "crypto/block_digest.h"
#include "crypto/hex_digits.h"

#include <cstring>

namespace ke::crypto {

void Sha256Init(Sha256Context* ctx) {
    detail::StartDigest<detail::Sha256Blocks>(ctx);
}

void Sha256Update(Sha256Context* ctx, const void* bytes, std::size_t length) {
    detail::AbsorbBytes<detail::Sha256Blocks>(ctx, bytes, length);
}

void Sha256Final(Sha256Context* ctx, std::uint32_t words[8]) {
    if (ctx == nullptr || words == nullptr) {
        return;
    }
    detail::FinishPadding<detail::Sha256Blocks>(*ctx);
    // Copied as numbers with no byte swap; Sha256WordsHexText puts them in big-endian order for
    // text.
    std::memcpy(words, ctx->state, sizeof ctx->state);
    std::memset(ctx, 0, sizeof *ctx);
}

void Sha256OfBytes(const std::vector<std::uint8_t>& input, std::vector<std::uint32_t>& output) {
    Sha256Context ctx;
    Sha256Init(&ctx);
    // For an empty vector this absorbs nothing, giving the digest of the empty message.
    Sha256Update(&ctx, input.data(), input.size());
    std::uint32_t words[8];
    Sha256Final(&ctx, words);
    output.assign(words, words + 8);
}

std::string Sha256WordsHexText(const std::uint32_t words[8]) {
    // Each word's digits, most significant first, are those of its big-endian bytes.
    std::uint8_t bytes[32];
    for (int i = 0; i < 8; ++i) {
        detail::StoreBe32(bytes + 4 * i, words[i]);
    }
    return detail::LowerHexOfBytes(bytes, sizeof bytes);
}

}  // namespace ke::crypto
