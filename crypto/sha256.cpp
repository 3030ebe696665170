#include "crypto/sha256.h"

#include "crypto/cpu_features.h"
#include "crypto/sha_blocks.h"

#include <cstring>

namespace ke::crypto {

namespace {

void Compress(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) {
    if (detail::UseShaExtensions()) {
        detail::Sha256BlocksShaNi(state, data, blocks);
    } else {
        detail::Sha256BlocksPortable(state, data, blocks);
    }
}

}  // namespace

void Sha256Init(Sha256Context* ctx) {
    if (ctx == nullptr) {
        return;
    }
    static constexpr std::uint32_t kInit[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                               0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
    std::memcpy(ctx->state, kInit, sizeof kInit);
    ctx->byteCount = 0;
    std::memset(ctx->block, 0, sizeof ctx->block);
}

void Sha256Update(Sha256Context* ctx, const void* bytes, std::size_t length) {
    if (ctx == nullptr || bytes == nullptr || length == 0) {
        return;
    }
    detail::AbsorbBytes(
        ctx->block, ctx->byteCount, static_cast<const std::uint8_t*>(bytes), length,
        [ctx](const std::uint8_t* p, std::size_t n) { Compress(ctx->state, p, n); });
}

void Sha256Final(Sha256Context* ctx, std::uint32_t words[8]) {
    if (ctx == nullptr || words == nullptr) {
        return;
    }
    detail::FinishPadding(ctx->block, ctx->byteCount, [ctx](const std::uint8_t* p, std::size_t n) {
        Compress(ctx->state, p, n);
    });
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
