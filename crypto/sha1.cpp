#include "crypto/sha1.h"

#include "crypto/cpu_features.h"
#include "crypto/sha_blocks.h"

#include <cstring>

namespace ke::crypto {

namespace {

void Compress(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) {
    if (detail::UseShaExtensions()) {
        detail::Sha1BlocksShaNi(state, data, blocks);
    } else {
        detail::Sha1BlocksPortable(state, data, blocks);
    }
}

}  // namespace

void Sha1Init(Sha1Context* ctx) {
    if (ctx == nullptr) {
        return;
    }
    static constexpr std::uint32_t kInit[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                               0xC3D2E1F0u};
    std::memcpy(ctx->state, kInit, sizeof kInit);
    ctx->byteCount = 0;
    std::memset(ctx->block, 0, sizeof ctx->block);
}

void Sha1Update(Sha1Context* ctx, const void* bytes, std::size_t length) {
    if (ctx == nullptr || bytes == nullptr || length == 0) {
        return;
    }
    detail::AbsorbBytes(
        ctx->block, ctx->byteCount, static_cast<const std::uint8_t*>(bytes), length,
        [ctx](const std::uint8_t* p, std::size_t n) { Compress(ctx->state, p, n); });
}

void Sha1Final(Sha1Context* ctx, std::uint8_t digest[kSha1DigestSize]) {
    if (ctx == nullptr || digest == nullptr) {
        return;
    }
    detail::FinishPadding(ctx->block, ctx->byteCount, [ctx](const std::uint8_t* p, std::size_t n) {
        Compress(ctx->state, p, n);
    });
    for (int i = 0; i < 5; ++i) {
        detail::StoreBe32(digest + 4 * i, ctx->state[i]);
    }
    std::memset(ctx, 0, sizeof *ctx);
}

void Sha1OfBuffer(std::uint8_t digest[kSha1DigestSize], const void* bytes, std::size_t length) {
    Sha1Context ctx;
    Sha1Init(&ctx);
    if (bytes != nullptr) {
        Sha1Update(&ctx, bytes, length);
    }
    Sha1Final(&ctx, digest);
}

std::string Sha1HexText(const std::uint8_t digest[kSha1DigestSize]) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(2 * kSha1DigestSize, '0');
    for (std::size_t i = 0; i < kSha1DigestSize; ++i) {
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 0xF];
    }
    return text;
}

}  // namespace ke::crypto
