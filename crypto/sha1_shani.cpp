// SHA-1 compression on the processor's SHA extensions.
//
// ABCD sits in one register with A in the top lane, E in the top lane of another; message words
// are byte-reversed across the whole 16 bytes so that W[t] is in the top lane too. Each group of
// four rounds takes four schedule words; groups 4..19 derive theirs from the previous four.
#include "crypto/sha_blocks.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <utility>

#define KE_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace ke::crypto::detail {

namespace {

struct Sha1Regs {
    __m128i abcd;
    __m128i prev;  // ABCD before the last group, whose A gives the next group's E
    __m128i w[4];
};

template <int G>
KE_SHA_TARGET inline void Group(Sha1Regs& r, __m128i e0) {
    if constexpr (G >= 4) {
        r.w[G % 4] = _mm_sha1msg2_epu32(
            _mm_xor_si128(_mm_sha1msg1_epu32(r.w[G % 4], r.w[(G + 1) % 4]), r.w[(G + 2) % 4]),
            r.w[(G + 3) % 4]);
    }
    __m128i e = G == 0 ? _mm_add_epi32(e0, r.w[0]) : _mm_sha1nexte_epu32(r.prev, r.w[G % 4]);
    r.prev = r.abcd;
    r.abcd = _mm_sha1rnds4_epu32(r.abcd, e, G / 5);
}

template <int... G>
KE_SHA_TARGET inline void AllGroups(Sha1Regs& r, __m128i e0, std::integer_sequence<int, G...>) {
    (Group<G>(r, e0), ...);
}

}  // namespace

KE_SHA_TARGET void Sha1Blocks::ShaNi(std::uint32_t state[5], const std::uint8_t* data,
                                     std::size_t blocks) {
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    Sha1Regs r;
    r.abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abcdSave = r.abcd;
        const __m128i eSave = e0;
        for (int i = 0; i < 4; ++i) {
            r.w[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), reverse);
        }
        AllGroups(r, e0, std::make_integer_sequence<int, 20>{});
        e0 = _mm_sha1nexte_epu32(r.prev, eSave);
        r.abcd = _mm_add_epi32(r.abcd, abcdSave);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(r.abcd, 0x1B));
    state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

}  // namespace ke::crypto::detail

#endif
