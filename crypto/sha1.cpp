#include "crypto/sha1.h"

#include "crypto/block_digest.h"

#include <cstring>

namespace ke::crypto {

void Sha1Init(Sha1Context* ctx) {
    detail::StartDigest<detail::Sha1Blocks>(ctx);
}

void Sha1Update(Sha1Context* ctx, const void* bytes, std::size_t length) {
    detail::AbsorbBytes<detail::Sha1Blocks>(ctx, bytes, length);
}

void Sha1Final(Sha1Context* ctx, std::uint8_t digest[kSha1DigestSize]) {
    if (ctx == nullptr || digest == nullptr) {
        return;
    }
    detail::FinishPadding<detail::Sha1Blocks>(*ctx);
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
