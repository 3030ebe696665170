// SHA-1 and SHA-256 against the published example vectors and against OpenSSL, on the
// accelerated and the portable path.
// The low-level contexts expose their bit counts, which the 64-bit count test sets.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "crypto/sha1.h"
#include "crypto/sha256.h"
#include "tests/crypto/crypto_test_util.h"

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <cstring>

namespace ke::crypto::test {
namespace {

std::string Sha1Text(const std::vector<std::uint8_t>& data) {
    std::uint8_t d[kSha1DigestSize];
    Sha1OfBuffer(d, data.data(), data.size());
    return Sha1HexText(d);
}

std::string Sha256Text(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint32_t> words;
    Sha256OfBytes(data, words);
    EXPECT_EQ(words.size(), 8u);
    return Sha256WordsHexText(words.data());
}

// A context's digest as text; the context is finished.
std::string FinalHex(Sha1Context* ctx) {
    std::uint8_t d[kSha1DigestSize];
    Sha1Final(ctx, d);
    return Hex(d, sizeof d);
}

std::string FinalHex(Sha256Context* ctx) {
    std::uint32_t words[8];
    Sha256Final(ctx, words);
    return Sha256WordsHexText(words);
}

class DigestPaths : public ::testing::TestWithParam<bool> {
protected:
    CodePath path_{GetParam()};
};

TEST_P(DigestPaths, PublishedVectors) {
    struct Case {
        std::string message;
        const char* sha1;
        const char* sha256;
    };
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 20));
        EXPECT_EQ(Sha1Text(Bytes(c.message)), c.sha1);
        EXPECT_EQ(Sha256Text(Bytes(c.message)), c.sha256);
    }
}

// Every length up to 1000 crosses the 55/56/63/64-byte padding boundaries many times.
TEST_P(DigestPaths, EveryLengthMatchesOpenSsl) {
    std::mt19937_64 rng(1);
    const auto data = RandomBytes(rng, 1000);
    for (std::size_t n = 0; n <= data.size(); ++n) {
        std::vector<std::uint8_t> part(data.begin(), data.begin() + n);
        ASSERT_EQ(Sha1Text(part), Hex(OpenSslDigest(EVP_sha1(), part.data(), n))) << n;
        ASSERT_EQ(Sha256Text(part), Hex(OpenSslDigest(EVP_sha256(), part.data(), n))) << n;
    }
}

TEST_P(DigestPaths, ChunkedUpdatesMatchOneCall) {
    std::mt19937_64 rng(2);
    for (int round = 0; round < 200; ++round) {
        const auto data = RandomBytes(rng, rng() % 5000);
        Sha1Context c1;
        Sha256Context c2;
        Sha1Init(&c1);
        Sha256Init(&c2);
        for (std::size_t pos = 0; pos < data.size();) {
            std::size_t n = std::min<std::size_t>(rng() % 200, data.size() - pos);
            Sha1Update(&c1, data.data() + pos, n);
            Sha256Update(&c2, data.data() + pos, n);
            pos += n;
        }
        ASSERT_EQ(FinalHex(&c1), Hex(OpenSslDigest(EVP_sha1(), data.data(), data.size())));
        ASSERT_EQ(FinalHex(&c2), Hex(OpenSslDigest(EVP_sha256(), data.data(), data.size())));
    }
}

INSTANTIATE_TEST_SUITE_P(Crypto, DigestPaths, ::testing::Bool(),
                         [](const auto& info) { return PathName(info.param); });

// The context and OpenSSL's start as after `prefix` bytes of whole blocks, absorb `tail` and
// must pad with the same 64-bit length.
template <std::size_t RefSize, class Mine, class Ref>
void ExpectSameDigestAfterPrefix(std::uint64_t prefix, const std::vector<std::uint8_t>& tail,
                                 void (*init)(Mine*),
                                 void (*update)(Mine*, const void*, std::size_t),
                                 int (*refInit)(Ref*),
                                 int (*refUpdate)(Ref*, const void*, std::size_t),
                                 int (*refFinal)(unsigned char*, Ref*)) {
    const std::uint64_t bits = prefix * 8;
    Mine mine;
    init(&mine);
    mine.byteCount = prefix;
    Ref ref;
    refInit(&ref);
    ref.Nl = static_cast<SHA_LONG>(bits);
    ref.Nh = static_cast<SHA_LONG>(bits >> 32);
    update(&mine, tail.data(), tail.size());
    refUpdate(&ref, tail.data(), tail.size());
    EXPECT_EQ(mine.byteCount, prefix + tail.size());
    std::uint8_t r[RefSize];
    refFinal(r, &ref);
    EXPECT_EQ(FinalHex(&mine), Hex(r, sizeof r));
}

// The byte count is 64 bits. A 4 GiB file is too slow for the suite, so both contexts start
// from the same state with a count already near or past 2^32 (as after a long prefix of whole
// blocks), absorb the same tail and must pad with the same 64-bit length.
TEST(DigestContexts, CountBeyondFourGiBMatchesOpenSsl) {
    const std::uint64_t prefixes[] = {0xFFFFFFC0ull, 0x100000000ull, 0x800000040ull,
                                      0x1FFFFFFFFFFFFFC0ull};
    std::mt19937_64 rng(3);
    const auto tail = RandomBytes(rng, 100);
    for (std::uint64_t prefix : prefixes) {
        SCOPED_TRACE(prefix);
        ExpectSameDigestAfterPrefix<SHA_DIGEST_LENGTH>(prefix, tail, Sha1Init, Sha1Update,
                                                       SHA1_Init, SHA1_Update, SHA1_Final);
        ExpectSameDigestAfterPrefix<SHA256_DIGEST_LENGTH>(prefix, tail, Sha256Init, Sha256Update,
                                                          SHA256_Init, SHA256_Update, SHA256_Final);
    }
}

TEST(Sha1Context, FinalClearsTheContext) {
    Sha1Context ctx;
    Sha1Init(&ctx);
    Sha1Update(&ctx, "abc", 3);
    std::uint8_t d[kSha1DigestSize];
    Sha1Final(&ctx, d);
    Sha1Context zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof ctx), 0);
}

TEST(Sha1, MissingPointersAbsorbNothing) {
    std::uint8_t d[kSha1DigestSize];
    Sha1OfBuffer(d, nullptr, 123);
    EXPECT_EQ(Sha1HexText(d), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    Sha1Context ctx;
    Sha1Init(&ctx);
    Sha1Update(&ctx, nullptr, 10);
    Sha1Update(nullptr, "abc", 3);
    EXPECT_EQ(ctx.byteCount, 0u);
}

TEST(Sha256Text, WordsKeepTheirLeadingZeros) {
    const std::uint32_t words[8] = {0x00abcdef, 0x0fffffff, 0x00000001, 0,
                                    0xFFFFFFFF, 0x12345678, 0x0000a000, 0x9abcdef0};
    EXPECT_EQ(Sha256WordsHexText(words),
              "00abcdef0fffffff0000000100000000ffffffff123456780000a0009abcdef0");
}

}  // namespace
}  // namespace ke::crypto::test
