// The digest method names and the reading of stored CRC texts.
#include "crypto/crc_text.h"
#include "crypto/digest_methods.h"
#include "tests/support/run_threads.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ke::crypto::test {
namespace {

TEST(DigestMethods, NamesAreExactAndUnknownNamesSelectSha1) {
    struct Case {
        const char* name;
        DigestMethod method;
    };
    const Case cases[] = {{"Sha1", DigestMethod::Sha1},    {"Sha256", DigestMethod::Sha256},
                          {"Crc32", DigestMethod::Crc32},  {"sha256", DigestMethod::Sha1},
                          {"CRC32", DigestMethod::Sha1},   {"MD5", DigestMethod::Sha1},
                          {"Sha256 ", DigestMethod::Sha1}, {"", DigestMethod::Sha1}};
    // First use from several threads at once: the table is filled exactly once.
    std::vector<int> wrong(8, 0);
    ke::test::RunThreads(8, [&](int t) {
        for (int round = 0; round < 1000; ++round) {
            for (const Case& c : cases) {
                wrong[t] += DigestMethodFromName(c.name) != c.method;
            }
        }
    });
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
    InitDigestMethodMap();  // a second fill changes nothing
    EXPECT_EQ(DigestMethodFromName("Crc32"), DigestMethod::Crc32);
}

// The stored text is read as the 32-bit strtoul of the Windows C library reads it.
TEST(CrcText, ReadsAsWindowsStrtoulBase16) {
    struct Case {
        const char* text;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"cbf43926", 0xcbf43926},
        {"CBF43926", 0xcbf43926},
        {"0xcbf43926", 0xcbf43926},
        {"0XCBF43926", 0xcbf43926},
        {" \t\n0xCbF43926", 0xcbf43926},
        {"+cbf43926", 0xcbf43926},
        {"cbf43926 tail", 0xcbf43926},
        {"12g4", 0x12},
        {"0", 0},
        {"00000000", 0},
        {"0x0", 0},
        {"0x", 0},
        {"0xg", 0},
        {"", 0},
        {"xyz", 0},
        {"-1", 0xFFFFFFFF},
        {"-FFFFFFFF", 1},
        {"-0x10", 0xFFFFFFF0},
        {"FFFFFFFF", 0xFFFFFFFF},
        {"100000000", 0xFFFFFFFF},
        {"-100000000", 0xFFFFFFFF},
        {"1234567890abcdef1234", 0xFFFFFFFF},
        {"0000000000000000cbf43926", 0xcbf43926},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseCrcText(c.text), c.value) << '"' << c.text << '"';
    }
    EXPECT_EQ(ParseCrcText(std::string_view("12\0"
                                            "34",
                                            5)),
              0x12u);
}

}  // namespace
}  // namespace ke::crypto::test
