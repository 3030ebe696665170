/*
 * Computes SHA-1 over data fed in pieces or at once, by applying the shared block-digest templates
 * to Sha1Blocks. A context goes through Sha1Init, zero or more Sha1Update calls, then Sha1Final;
 * Sha1OfBuffer runs that sequence on a local context.
 */
#include "crypto/sha1.h"

#include "crypto/block_digest.h"
#include "crypto/hex_digits.h"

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
    // Zeros are not the SHA-1 starting state, so reuse needs Sha1Init first.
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
    return detail::LowerHexOfBytes(digest, kSha1DigestSize);
}

}  // namespace ke::crypto
