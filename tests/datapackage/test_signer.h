// An RSA key made with OpenSSL for the tests and benchmarks: signs with RSASSA-PKCS1-v1_5 over
// SHA-1, as the packing lists are signed, and gives its modulus as the settings file holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ke::datapackage::test {

class TestSigner {
public:
    explicit TestSigner(int bits = 1024);
    ~TestSigner();
    TestSigner(const TestSigner&) = delete;
    TestSigner& operator=(const TestSigner&) = delete;

    std::vector<std::uint8_t> Sign(std::string_view bytes) const;
    // OpenSSL's verification of a signature over a SHA-1 digest (20 bytes).
    bool VerifySha1Digest(const std::uint8_t* digest,
                          const std::vector<std::uint8_t>& signature) const;
    // Upper-case big-endian hexadecimal digits.
    std::string ModulusHex() const;

private:
    struct Key;
    std::unique_ptr<Key> key_;
};

// Two upper-case hexadecimal digits per byte.
std::string UpperHex(const std::vector<std::uint8_t>& bytes);

}  // namespace ke::datapackage::test
