// Shared helpers of the crypto tests: deterministic random bytes, OpenSSL and zlib as the
// independent references, and a guard that runs a test body on both code paths.
#pragma once

#include "crypto/cpu_features.h"

#include <openssl/evp.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace ke::crypto::test {

inline std::vector<std::uint8_t> RandomBytes(std::mt19937_64& rng, std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) {
        b = static_cast<std::uint8_t>(rng());
    }
    return v;
}

inline std::vector<std::uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

inline std::vector<std::uint8_t> OpenSslDigest(const EVP_MD* md, const void* data, std::size_t n) {
    std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned len = 0;
    EVP_Digest(data, n, out.data(), &len, md, nullptr);
    out.resize(len);
    return out;
}

inline std::string Hex(const std::uint8_t* p, std::size_t n) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += kHex[p[i] >> 4];
        s += kHex[p[i] & 0xF];
    }
    return s;
}

inline std::string Hex(const std::vector<std::uint8_t>& v) {
    return Hex(v.data(), v.size());
}

// Sets the portable-only switch for the life of the object.
class CodePath {
public:
    explicit CodePath(bool portable) { detail::SetPortableOnly(portable); }
    ~CodePath() { detail::SetPortableOnly(false); }
    CodePath(const CodePath&) = delete;
    CodePath& operator=(const CodePath&) = delete;
};

// Test parameter naming the path: "Accelerated" or "Portable".
inline std::string PathName(bool portable) {
    return portable ? "Portable" : "Accelerated";
}

}  // namespace ke::crypto::test
