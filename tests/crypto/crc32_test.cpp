// CRC-32 against its check value and against zlib, on the folding and the table path.
#include "crypto/crc32.h"
#include "tests/crypto/crypto_test_util.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace ke::crypto::test {
namespace {

// Compares Crc32Update with zlib's crc32 over random buffers from fixed seeds, on the accelerated
// and the portable path. Zlib gives the reference for a whole buffer, and the fixture's path_
// selects the code path for the length of one test. One-shot calls and a chain of pieces must give
// the same value.
std::uint32_t Zlib(const std::vector<std::uint8_t>& v) {
    return static_cast<std::uint32_t>(crc32(0, v.data(), static_cast<uInt>(v.size())));
}

class Crc32Paths : public ::testing::TestWithParam<bool> {
protected:
    CodePath path_{GetParam()};
};

TEST_P(Crc32Paths, CheckValueAndEmpty) {
    EXPECT_EQ(Crc32Update(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32Update(0, "", 0), 0u);
    // A null buffer returns the running value unchanged, even with a length of 5.
    EXPECT_EQ(Crc32Update(0x12345678u, nullptr, 5), 0x12345678u);
}

// Lengths around the 16- and 64-byte folding steps and odd offsets into the buffer.
TEST_P(Crc32Paths, RandomBuffersMatchZlib) {
    std::mt19937_64 rng(4);
    // The largest case reads 69999 bytes from offset 3 and ends at 70002.
    const auto data = RandomBytes(rng, 70003);
    for (std::size_t n : {0,   1,   7,   8,   15,  16,  17,   63,   64,   65,    79,   80,
                          127, 128, 129, 191, 255, 256, 4096, 4097, 8192, 65536, 69999}) {
        for (std::size_t offset : {0, 1, 3}) {
            std::vector<std::uint8_t> part(data.begin() + offset, data.begin() + offset + n);
            ASSERT_EQ(Crc32Update(0, part.data(), n), Zlib(part)) << n << "+" << offset;
        }
    }
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> part = RandomBytes(rng, rng() % 3000);
        ASSERT_EQ(Crc32Update(0, part.data(), part.size()), Zlib(part));
    }
}

TEST_P(Crc32Paths, ChainedPiecesMatchOneCall) {
    std::mt19937_64 rng(5);
    const auto data = RandomBytes(rng, 20000);
    std::uint32_t crc = 0;
    for (std::size_t pos = 0; pos < data.size();) {
        // A piece may have length 0 and must then leave crc as it is; the last one is cut to the
        // bytes that remain.
        std::size_t n = std::min<std::size_t>(rng() % 700, data.size() - pos);
        crc = Crc32Update(crc, data.data() + pos, n);
        pos += n;
    }
    EXPECT_EQ(crc, Zlib(data));
}

INSTANTIATE_TEST_SUITE_P(Crypto, Crc32Paths, ::testing::Bool(),
                         [](const auto& info) { return PathName(info.param); });

}  // namespace
}  // namespace ke::crypto::test
