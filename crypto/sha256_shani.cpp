// SHA-256 compression on the processor's SHA extensions.
//
// The eight words live in two registers as ABEF and CDGH; each group of four rounds adds the
// round constants to four schedule words and runs two double rounds. Groups 4..15 derive their
// words from the previous four with the message instructions.
#include "crypto/sha_blocks.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <utility>

#define KE_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace ke::crypto::detail {

namespace {

struct Sha256Regs {
    __m128i abef;
    __m128i cdgh;
    __m128i w[4];
};

template <int G>
KE_SHA_TARGET inline void Group(Sha256Regs& r) {
    if constexpr (G >= 4) {
        __m128i t = _mm_add_epi32(_mm_sha256msg1_epu32(r.w[G % 4], r.w[(G + 1) % 4]),
                                  _mm_alignr_epi8(r.w[(G + 3) % 4], r.w[(G + 2) % 4], 4));
        r.w[G % 4] = _mm_sha256msg2_epu32(t, r.w[(G + 3) % 4]);
    }
    __m128i msg = _mm_add_epi32(
        r.w[G % 4], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha256K + 4 * G)));
    r.cdgh = _mm_sha256rnds2_epu32(r.cdgh, r.abef, msg);
    r.abef = _mm_sha256rnds2_epu32(r.abef, r.cdgh, _mm_shuffle_epi32(msg, 0x0E));
}

template <int... G>
KE_SHA_TARGET inline void AllGroups(Sha256Regs& r, std::integer_sequence<int, G...>) {
    (Group<G>(r), ...);
}

}  // namespace

KE_SHA_TARGET void Sha256Blocks::ShaNi(std::uint32_t state[8], const std::uint8_t* data,
                                       std::size_t blocks) {
    const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    // state words 0..3 = ABCD and 4..7 = EFGH to the ABEF / CDGH pair.
    __m128i abcd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i efgh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    __m128i badc = _mm_shuffle_epi32(abcd, 0xB1);
    __m128i hgfe = _mm_shuffle_epi32(efgh, 0x1B);
    Sha256Regs r;
    r.abef = _mm_alignr_epi8(badc, hgfe, 8);
    r.cdgh = _mm_blend_epi16(hgfe, badc, 0xF0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefSave = r.abef;
        const __m128i cdghSave = r.cdgh;
        for (int i = 0; i < 4; ++i) {
            r.w[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), swap);
        }
        AllGroups(r, std::make_integer_sequence<int, 16>{});
        r.abef = _mm_add_epi32(r.abef, abefSave);
        r.cdgh = _mm_add_epi32(r.cdgh, cdghSave);
    }
    __m128i feba = _mm_shuffle_epi32(r.abef, 0x1B);
    __m128i dchg = _mm_shuffle_epi32(r.cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

}  // namespace ke::crypto::detail

#endif
