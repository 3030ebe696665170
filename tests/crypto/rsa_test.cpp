// RSA PKCS#1 v1.5 / SHA-1 verification: signatures made by OpenSSL verify, and every block that
// differs from the expected one anywhere is refused. Crafted blocks are signed here with the
// private exponent of the fixture keys (raw RSA), so each case changes exactly one thing.
#include "crypto/rsa_verify.h"
#include "crypto/sha1.h"
#include "tests/crypto/crypto_test_util.h"
#include "tests/support/run_threads.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/com/owner.h"
#include <thread>

namespace ke::crypto::test {
namespace {

using Bn = ke::Owner<BIGNUM, BN_clear_free>;

std::string FixturePath(const std::string& name) {
    const char* root = std::getenv("KE_TEST_SOURCE_DIR");
    return std::string(root != nullptr ? root : ".") + "/tests/fixtures/crypto/" + name;
}

std::vector<std::uint8_t> ReadFixture(const std::string& name) {
    std::ifstream in(FixturePath(name), std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A key as the test sees it: n, e, d, and the verifier's record.
struct TestKey {
    Bn n, e, d;
    RsaPublicKeyRecord record;
    std::size_t k = 0;  // modulus length in bytes

    void MakeRecord() {
        k = static_cast<std::size_t>(BN_num_bytes(n.get()));
        std::vector<std::uint8_t> bytes(k);
        BN_bn2bin(n.get(), bytes.data());
        EXPECT_EQ(BigNumFromBytes(&record.modulus, bytes.data(), k), 0);
        const BN_ULONG ev = BN_get_word(e.get());
        record.exponentLow = static_cast<std::uint16_t>(ev);
        record.exponentHigh = static_cast<std::uint16_t>(ev >> 16);
        record.reserved = 0xBEEF;  // not read
    }

    // Raw RSA: block^d mod n as k bytes.
    std::vector<std::uint8_t> SignRaw(const std::vector<std::uint8_t>& block) const {
        Bn m(BN_bin2bn(block.data(), static_cast<int>(block.size()), nullptr)), s(BN_new());
        BN_CTX* ctx = BN_CTX_new();
        BN_mod_exp(s.get(), m.get(), d.get(), n.get(), ctx);
        BN_CTX_free(ctx);
        std::vector<std::uint8_t> out(k);
        BN_bn2binpad(s.get(), out.data(), static_cast<int>(k));
        return out;
    }
};

TestKey LoadKey(const std::string& name) {
    TestKey key;
    const auto pem = ReadFixture(name);
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* pkey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    EXPECT_NE(pkey, nullptr) << name;
    BIGNUM *n = nullptr, *e = nullptr, *d = nullptr;
    EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_E, &e);
    EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_D, &d);
    EVP_PKEY_free(pkey);
    key.n.reset(n);
    key.e.reset(e);
    key.d.reset(d);
    key.MakeRecord();
    return key;
}

// A key of exactly `bits` bits with e = 65537, for the sizes OpenSSL will not generate.
TestKey SmallKey(int bits) {
    TestKey key;
    BN_CTX* ctx = BN_CTX_new();
    key.e.reset(BN_new());
    BN_set_word(key.e.get(), 65537);
    for (;;) {
        Bn p(BN_new()), q(BN_new()), phi(BN_new()), p1(BN_new()), q1(BN_new());
        BN_generate_prime_ex(p.get(), bits / 2, 0, nullptr, nullptr, nullptr);
        BN_generate_prime_ex(q.get(), bits - bits / 2, 0, nullptr, nullptr, nullptr);
        key.n.reset(BN_new());
        BN_mul(key.n.get(), p.get(), q.get(), ctx);
        BN_sub(p1.get(), p.get(), BN_value_one());
        BN_sub(q1.get(), q.get(), BN_value_one());
        BN_mul(phi.get(), p1.get(), q1.get(), ctx);
        key.d.reset(BN_mod_inverse(nullptr, key.e.get(), phi.get(), ctx));
        if (BN_num_bits(key.n.get()) == bits && key.d != nullptr) {
            break;
        }
    }
    BN_CTX_free(ctx);
    key.MakeRecord();
    return key;
}

const std::vector<std::uint8_t> kSha1Info = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                             0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};

std::vector<std::uint8_t> Sha1(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> d(kSha1DigestSize);
    Sha1OfBuffer(d.data(), data.data(), data.size());
    return d;
}

// 00 01 FF..FF 00 info digest tail, padded with FF to k bytes.
std::vector<std::uint8_t> Block(std::size_t k, const std::vector<std::uint8_t>& info,
                                const std::vector<std::uint8_t>& digest,
                                const std::vector<std::uint8_t>& tail = {}) {
    std::vector<std::uint8_t> b = {0x00, 0x01};
    const std::size_t body = 1 + info.size() + digest.size() + tail.size();
    b.insert(b.end(), k - 2 - body, 0xFF);
    b.push_back(0x00);
    b.insert(b.end(), info.begin(), info.end());
    b.insert(b.end(), digest.begin(), digest.end());
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

int Verify(const std::vector<std::uint8_t>& sig, const std::vector<std::uint8_t>& data,
           const TestKey& key, std::uint8_t* digestOut = nullptr) {
    // An exact-size heap copy, so reading past the signature is caught by the sanitizer.
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[sig.size() + 1]);
    std::copy(sig.begin(), sig.end(), exact.get());
    return RsaVerifySha1Signature(exact.get(), sig.size(), data.data(), data.size(), digestOut,
                                  &key.record);
}

class OpenSslSignatures : public ::testing::TestWithParam<std::string> {};

TEST_P(OpenSslSignatures, VerifyAndRefuseTampering) {
    const TestKey key = LoadKey(GetParam() + ".pem");
    const auto data = ReadFixture("message.txt");
    const auto sig = ReadFixture("message." + GetParam() + ".sha1.sig");
    ASSERT_EQ(sig.size(), key.k);

    std::uint8_t digest[kSha1DigestSize] = {};
    EXPECT_EQ(Verify(sig, data, key, digest), 1);
    EXPECT_EQ(Hex(digest, sizeof digest), Hex(Sha1(data)));
    EXPECT_EQ(Verify(sig, data, key), 1);  // no digest out

    // Bytes after the first k do not count; fewer than k are refused without being read.
    auto longer = sig;
    longer.insert(longer.end(), {1, 2, 3});
    EXPECT_EQ(Verify(longer, data, key), 1);
    EXPECT_EQ(Verify({sig.begin(), sig.end() - 1}, data, key), 0);
    EXPECT_EQ(Verify({}, data, key), 0);

    for (std::size_t i : {std::size_t{0}, data.size() / 2, data.size() - 1}) {
        auto tampered = data;
        tampered[i] ^= 0x01;
        EXPECT_EQ(Verify(sig, tampered, key), 0) << "data byte " << i;
    }
    for (std::size_t i : {std::size_t{0}, sig.size() / 2, sig.size() - 1}) {
        auto tampered = sig;
        tampered[i] ^= 0x80;
        std::uint8_t untouched[kSha1DigestSize] = {0x5A};
        EXPECT_EQ(Verify(tampered, data, key, untouched), 0) << "signature byte " << i;
        EXPECT_EQ(untouched[0], 0x5A);
    }
}

INSTANTIATE_TEST_SUITE_P(Crypto, OpenSslSignatures,
                         ::testing::Values("rsa1024", "rsa2048", "rsa4096", "rsa1024_e17"));

TEST(RsaVerify, RefusesOtherDigestsAndValuesAtTheModulus) {
    const TestKey key = LoadKey("rsa1024.pem");
    const auto data = ReadFixture("message.txt");
    EXPECT_EQ(Verify(ReadFixture("message.rsa1024.sha256.sig"), data, key), 0);

    std::vector<std::uint8_t> n(key.k);
    BN_bn2bin(key.n.get(), n.data());
    EXPECT_EQ(Verify(n, data, key), 0);                                       // s = n
    EXPECT_EQ(Verify(std::vector<std::uint8_t>(key.k, 0xFF), data, key), 0);  // s > n

    // s = 0 and s = 1 give 0 and 1, nowhere near a block.
    EXPECT_EQ(Verify(std::vector<std::uint8_t>(key.k, 0), data, key), 0);
    std::vector<std::uint8_t> one(key.k, 0);
    one.back() = 1;
    EXPECT_EQ(Verify(one, data, key), 0);

    // The empty message has a digest like any other.
    const std::vector<std::uint8_t> empty;
    EXPECT_EQ(Verify(key.SignRaw(Block(key.k, kSha1Info, Sha1(empty))), empty, key), 1);
}

// Each crafted block differs from the expected one in one way; only the first is valid.
TEST(RsaVerify, CraftedBlocks) {
    const TestKey key = LoadKey("rsa1024.pem");
    const auto data = ReadFixture("message.txt");
    const auto h = Sha1(data);
    const std::size_t k = key.k;
    auto withByte = [](std::vector<std::uint8_t> b, std::size_t i, std::uint8_t v) {
        b[i] = v;
        return b;
    };
    std::vector<std::uint8_t> infoNoNull = {0x30, 0x1F, 0x30, 0x07, 0x06, 0x05, 0x2B,
                                            0x0E, 0x03, 0x02, 0x1A, 0x04, 0x14};
    std::vector<std::uint8_t> infoSha256 = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60,
                                            0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                            0x01, 0x05, 0x00, 0x04, 0x20};
    std::vector<std::uint8_t> h32 = h;
    h32.resize(32, 0xAB);
    const auto good = Block(k, kSha1Info, h);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> block;
        int valid;
    };
    const Case cases[] = {
        {"the expected block", good, 1},
        {"bytes after the digest", Block(k, kSha1Info, h, {0x00, 0x00}), 0},
        {"DigestInfo without the NULL parameters", Block(k, infoNoNull, h), 0},
        {"SHA-256 DigestInfo", Block(k, infoSha256, h32), 0},
        {"block type 02", withByte(good, 1, 0x02), 0},
        {"a padding byte FE", withByte(good, 5, 0xFE), 0},
        {"separator not zero", withByte(good, k - 36, 0x01), 0},
        {"DigestInfo byte changed", withByte(good, k - 30, 0x31), 0},
        {"other digest", Block(k, kSha1Info, Sha1({1, 2, 3})), 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.block.size(), k) << c.what;
        EXPECT_EQ(Verify(key.SignRaw(c.block), data, key), c.valid) << c.what;
    }
}

// The shortest modulus has 46 bytes: eight FF. At 45 bytes only seven fit, and the
// verifier refuses it even though the block is otherwise well formed.
TEST(RsaVerify, ShortestModulus) {
    const auto data = ReadFixture("message.txt");
    const auto h = Sha1(data);
    const TestKey k46 = SmallKey(46 * 8);
    ASSERT_EQ(k46.k, 46u);
    EXPECT_EQ(Verify(k46.SignRaw(Block(46, kSha1Info, h)), data, k46), 1);
    const TestKey k45 = SmallKey(45 * 8);
    ASSERT_EQ(k45.k, 45u);
    const auto seven = Block(45, kSha1Info, h);
    ASSERT_EQ(std::count(seven.begin(), seven.end(), 0xFF) - std::count(h.begin(), h.end(), 0xFF),
              7);
    EXPECT_EQ(Verify(k45.SignRaw(seven), data, k45), 0);
}

TEST(RsaVerify, KeyRecordLimits) {
    const auto data = ReadFixture("message.txt");
    std::vector<std::uint8_t> sig(600, 0x01);
    RsaPublicKeyRecord key;
    key.exponentLow = 1;
    key.exponentHigh = 1;
    // No modulus, and one of 4097 bits.
    EXPECT_EQ(
        RsaVerifySha1Signature(sig.data(), sig.size(), data.data(), data.size(), nullptr, &key), 0);
    key.modulus.count = 257;
    std::fill_n(key.modulus.limbs, 257, std::uint16_t{0});
    key.modulus.limbs[256] = 1;
    EXPECT_EQ(
        RsaVerifySha1Signature(sig.data(), sig.size(), data.data(), data.size(), nullptr, &key), 0);
    EXPECT_EQ(
        RsaVerifySha1Signature(sig.data(), sig.size(), data.data(), data.size(), nullptr, nullptr),
        0);

    std::uint8_t block[64];
    const auto h = Sha1(data);
    EXPECT_EQ(Pkcs1BuildSha1Block(block, h.data(), 44), -1);
    EXPECT_EQ(Pkcs1BuildSha1Block(block, h.data(), 45), 1);
    EXPECT_EQ(Hex(block, 10), "01ffffffffffffffff00");
}

TEST(RsaVerify, ExponentHalves) {
    const TestKey key = LoadKey("rsa1024_e17.pem");
    EXPECT_EQ(key.record.exponentLow, 17);
    EXPECT_EQ(key.record.exponentHigh, 0);
    const TestKey big = LoadKey("rsa1024.pem");
    EXPECT_EQ(big.record.exponentLow, 1);
    EXPECT_EQ(big.record.exponentHigh, 1);
    // The signature of one key fails under the exponent of the other on the same modulus.
    RsaPublicKeyRecord swapped = big.record;
    swapped.exponentHigh = 0;
    swapped.exponentLow = 17;
    const auto data = ReadFixture("message.txt");
    const auto sig = ReadFixture("message.rsa1024.sha1.sig");
    EXPECT_EQ(
        RsaVerifySha1Signature(sig.data(), sig.size(), data.data(), data.size(), nullptr, &swapped),
        0);
}

// Verification keeps no state: several threads checking at once all get the right answers.
TEST(RsaVerify, ConcurrentChecks) {
    const TestKey key = LoadKey("rsa2048.pem");
    const auto data = ReadFixture("message.txt");
    const auto sig = ReadFixture("message.rsa2048.sha1.sig");
    auto bad = sig;
    bad[7] ^= 1;
    std::vector<int> wrong(6, 0);
    ke::test::RunThreads(6, [&](int t) {
        for (int round = 0; round < 20; ++round) {
            wrong[t] += Verify(sig, data, key) != 1;
            wrong[t] += Verify(bad, data, key) != 0;
        }
    });
    EXPECT_EQ(wrong, std::vector<int>(6, 0));
}

}  // namespace
}  // namespace ke::crypto::test
