#include "crypto/sha256.h"

#include "crypto/block_digest.h"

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
    std::memcpy(words, ctx->state, sizeof ctx->state);
    std::memset(ctx, 0, sizeof *ctx);
}

void Sha256OfBytes(const std::vector<std::uint8_t>& input, std::vector<std::uint32_t>& output) {
    Sha256Context ctx;
    Sha256Init(&ctx);
    Sha256Update(&ctx, input.data(), input.size());
    std::uint32_t words[8];
    Sha256Final(&ctx, words);
    output.assign(words, words + 8);
}

std::string Sha256WordsHexText(const std::uint32_t words[8]) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(64, '0');
    for (int i = 0; i < 8; ++i) {
        for (int d = 0; d < 8; ++d) {
            text[8 * i + d] = kHex[(words[i] >> (28 - 4 * d)) & 0xF];
        }
    }
    return text;
}

}  // namespace ke::crypto
