// What SHA-1 and SHA-256 share around their compression: the block function the processor
// runs, the start state, the buffering of the partial block and the final padding.
//
// Blocks is Sha1Blocks or Sha256Blocks; Context is the digest's context, with its chaining
// words `state`, the 64-bit `byteCount` of bytes absorbed and the partial `block` of 64 bytes.
#pragma once

#include "crypto/cpu_features.h"
#include "crypto/sha_blocks.h"

#include <cstring>

namespace ke::crypto::detail {

template <class Blocks>
void CompressBlocks(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) {
#if defined(__x86_64__)
    if (UseShaExtensions()) {
        Blocks::ShaNi(state, data, blocks);
        return;
    }
#endif
    Blocks::Portable(state, data, blocks);
}

// The standard initial values, nothing absorbed; a missing context is left alone.
template <class Blocks, class Context>
void StartDigest(Context* ctx) {
    static_assert(sizeof ctx->state == sizeof Blocks::kInitialState);
    if (ctx == nullptr) {
        return;
    }
    std::memcpy(ctx->state, Blocks::kInitialState, sizeof ctx->state);
    ctx->byteCount = 0;
    std::memset(ctx->block, 0, sizeof ctx->block);
}

// Whole blocks go straight from the input; a missing context or byte pointer absorbs nothing.
template <class Blocks, class Context>
void AbsorbBytes(Context* ctx, const void* bytes, std::size_t len) {
    if (ctx == nullptr || bytes == nullptr || len == 0) {
        return;
    }
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::size_t used = static_cast<std::size_t>(ctx->byteCount % 64);
    ctx->byteCount += len;
    if (used != 0) {
        std::size_t take = len < 64 - used ? len : 64 - used;
        std::memcpy(ctx->block + used, p, take);
        p += take;
        len -= take;
        if (used + take < 64) {
            return;
        }
        CompressBlocks<Blocks>(ctx->state, ctx->block, 1);
    }
    if (len >= 64) {
        CompressBlocks<Blocks>(ctx->state, p, len / 64);
        p += len / 64 * 64;
        len %= 64;
    }
    if (len != 0) {
        std::memcpy(ctx->block, p, len);
    }
}

// 0x80, zeros up to 56 modulo 64 (one extra block when fewer than 9 bytes remain), then the
// length in bits as a big-endian 64-bit number. The state then holds the digest.
template <class Blocks, class Context>
void FinishPadding(Context& ctx) {
    std::size_t used = static_cast<std::size_t>(ctx.byteCount % 64);
    ctx.block[used++] = 0x80;
    if (used > 56) {
        std::memset(ctx.block + used, 0, 64 - used);
        CompressBlocks<Blocks>(ctx.state, ctx.block, 1);
        used = 0;
    }
    std::memset(ctx.block + used, 0, 56 - used);
    StoreBe64(ctx.block + 56, ctx.byteCount * 8);
    CompressBlocks<Blocks>(ctx.state, ctx.block, 1);
}

}  // namespace ke::crypto::detail
