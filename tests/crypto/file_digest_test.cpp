// File checks against digests computed by OpenSSL and zlib, through Windows-shaped paths.
#include "crypto/file_digest.h"
#include "platform/win32/codepage.h"
#include "tests/crypto/crypto_test_util.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace ke::crypto::test {
namespace {

namespace fs = std::filesystem;

// Compares CheckFileDigest, Crc32OfFile and ReadWholeFile with digests that OpenSSL and zlib
// compute from the same bytes in memory. The fixture writes its files before each test and keeps a
// copy of every content in a map, so the expected values never depend on reading the files back.
// Tests then reach the files through WinPath, with backslashes and often another letter case than
// the file was written with, so path translation is exercised along with the hashing.
std::string CrcHex(const std::vector<std::uint8_t>& v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x",
                  static_cast<unsigned>(crc32(0, v.data(), static_cast<uInt>(v.size()))));
    return text;
}

std::wstring Wide(const std::string& s) {
    return win32::Utf8ToWide(s);
}

std::string Upper(std::string s) {
    for (char& c : s) {
        // toupper is undefined for negative values other than EOF, hence the step through unsigned
        // char.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

class FileDigests : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixed seed gives the same sequence on each run, so a failing digest can be
        // reproduced.
        std::mt19937_64 rng(11);
        Write("Data.bin", RandomBytes(rng, 3 * 1024 * 1024 + 17));  // several read blocks
        Write("Empty.bin", {});
        // These two sizes end exactly on a 4096-byte boundary, where a read loop gets a full last
        // block and then nothing, unlike Data.bin with its 17 odd bytes.
        Write("block4096.bin", RandomBytes(rng, 4096));
        Write("block8192.bin", RandomBytes(rng, 8192));
        fs::create_directory(dir_ / "Folder");
    }
    void Write(const std::string& name, const std::vector<std::uint8_t>& content) {
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before a test opens it. Binary mode keeps newline bytes as they are.
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()),
                   static_cast<std::streamsize>(content.size()));
        contents_[name] = content;
    }

    // The system's form of a path below the folder: backslashes, case changed.
    std::wstring WinPath(const std::string& name) const {
        std::string p = dir_.string() + "\\" + name;
        for (char& c : p) {
            c = c == '/' ? '\\' : c;
        }
        return Wide(p);
    }

    const ke::test::TempFolder folder_;
    // Initialised from folder_, which therefore has to stay declared above it.
    const fs::path& dir_ = folder_.path();
    // Keyed by the exact name passed to Write. Looking up another case, such as "data.bin", would
    // insert an empty entry and give the wrong expected bytes, so only the paths vary in case.
    std::map<std::string, std::vector<std::uint8_t>> contents_;
};

TEST_F(FileDigests, ChecksByMethod) {
    // The later contents_ lookups leave this reference valid, since std::map does not move its
    // elements.
    const auto& data = contents_["Data.bin"];
    const std::string sha1 = Hex(OpenSslDigest(EVP_sha1(), data.data(), data.size()));
    const std::string sha256 = Hex(OpenSslDigest(EVP_sha256(), data.data(), data.size()));
    const std::string crc = CrcHex(data);
    // Digests of zero bytes. The rows for Missing.bin and Folder use them too, so a failed read
    // treated as empty data would show up as a false match.
    const std::string emptySha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
    const std::string emptySha256 =
        "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

    // The expected field is the text handed to the check, right or wrong; result is what the check
    // must return for it.
    struct Case {
        DigestMethod method;
        const char* file;
        std::string expected;
        int result;
    };
    // SHA texts must agree in full apart from letter case, so a trailing space or 63 of 64 digits
    // is a mismatch. CRC text is read as a number, so leading spaces, 0x and a short "0" are
    // accepted. Nine digits must not wrap: for a CRC of 12345678 the text "112345678" cut to 32
    // bits would match again.
    const Case cases[] = {
        {DigestMethod::Sha1, "data.BIN", sha1, kDigestMatch},
        {DigestMethod::Sha1, "Data.bin", Upper(sha1), kDigestMatch},
        {DigestMethod::Sha1, "Data.bin", sha1 + " ", kDigestMismatch},
        {DigestMethod::Sha1, "Data.bin", sha256, kDigestMismatch},
        {DigestMethod::Sha256, "DATA.bin", sha256, kDigestMatch},
        {DigestMethod::Sha256, "Data.bin", Upper(sha256), kDigestMatch},
        {DigestMethod::Sha256, "Data.bin", sha256.substr(0, 63), kDigestMismatch},
        {DigestMethod::Crc32, "Data.bin", crc, kDigestMatch},
        {DigestMethod::Crc32, "Data.bin", "0x" + Upper(crc), kDigestMatch},
        {DigestMethod::Crc32, "Data.bin", "  " + crc, kDigestMatch},
        {DigestMethod::Crc32, "Data.bin", "1" + crc, kDigestMismatch},  // saturates
        {DigestMethod::Crc32, "block4096.bin", CrcHex(contents_["block4096.bin"]), kDigestMatch},
        {DigestMethod::Crc32, "block8192.bin", CrcHex(contents_["block8192.bin"]), kDigestMatch},
        // An empty file has the empty message's digests.
        {DigestMethod::Sha1, "Empty.bin", emptySha1, kDigestMatch},
        {DigestMethod::Sha256, "Empty.bin", emptySha256, kDigestMatch},
        {DigestMethod::Crc32, "Empty.bin", "0", kDigestMatch},
        {DigestMethod::Crc32, "Empty.bin", "00000000", kDigestMatch},
        {DigestMethod::Crc32, "Empty.bin", "0x0", kDigestMatch},
        // A file that cannot be read never matches, whatever the text.
        {DigestMethod::Sha1, "Missing.bin", emptySha1, kDigestMismatch},
        {DigestMethod::Sha256, "Missing.bin", emptySha256, kDigestMismatch},
        {DigestMethod::Crc32, "Missing.bin", "0", kDigestMismatch},
        {DigestMethod::Crc32, "Folder", "0", kDigestMismatch},
        {DigestMethod::Sha1, "Folder", emptySha1, kDigestMismatch},
        // A method number outside the table.
        {static_cast<DigestMethod>(3), "Data.bin", sha1, kDigestMismatch},
        {static_cast<DigestMethod>(-1), "Data.bin", sha1, kDigestMismatch},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckFileDigest(c.method, WinPath(c.file), Wide(c.expected)), c.result)
            << static_cast<int>(c.method) << " " << c.file << " '" << c.expected << "'";
    }
}

TEST_F(FileDigests, CrcOfFileAndWholeFile) {
    Crc32FileResult crc = Crc32OfFile(WinPath("BLOCK8192.bin"));
    ASSERT_TRUE(crc.ok);
    // The reference text is parsed back to a number, as the result carries the CRC as an integer.
    EXPECT_EQ(crc.crc, static_cast<std::uint32_t>(
                           std::strtoul(CrcHex(contents_["block8192.bin"]).c_str(), nullptr, 16)));
    Crc32FileResult missing = Crc32OfFile(WinPath("nope.bin"));
    EXPECT_FALSE(missing.ok);
    // The message quotes the path as the caller gave it, backslashes included, converted to UTF-8.
    EXPECT_EQ(missing.error, "opening file '" + win32::WideToUtf8(WinPath("nope.bin")) +
                                 "' for CRC-32 calculation failed");

    // Both start with recognisable values: the 99 must survive the failed read, and the single
    // byte must be replaced, not appended to, by the successful one.
    std::vector<std::uint8_t> buffer = {1};
    std::uint64_t size = 99;
    EXPECT_EQ(ReadWholeFile(WinPath("nope.bin"), buffer, size), -1);
    EXPECT_EQ(size, 99u);
    EXPECT_EQ(ReadWholeFile(WinPath("data.bin"), buffer, size), 1);
    EXPECT_EQ(size, contents_["Data.bin"].size());
    EXPECT_EQ(buffer, contents_["Data.bin"]);
    // An empty file is a success with size 0, distinct from the -1 of a file that cannot be
    // opened.
    EXPECT_EQ(ReadWholeFile(WinPath("Empty.bin"), buffer, size), 1);
    EXPECT_EQ(size, 0u);
}

}  // namespace
}  // namespace ke::crypto::test
