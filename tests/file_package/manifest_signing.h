// Signing file package manifests with libcrypto, as a deployment's signer does: the manifest
// is written with an empty SignatureValue element, all its bytes are signed with
// RSASSA-PKCS1-v1_5 over SHA-1, and the signature's lower-case hex digits go between the
// element's ">" and "</SignatureValue>". For the tests and the benchmark.
#pragma once

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/crypto/crypto_test_util.h"

namespace ke::test {

// The key's modulus as big-endian hex digits: the value of the FilePackageKey setting.
inline std::string ModulusHex(EVP_PKEY* key) {
    BIGNUM* n = nullptr;
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) != 1)
        throw std::runtime_error("no RSA modulus");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, bytes.data());
    BN_free(n);
    return crypto::test::Hex(bytes);
}

inline std::string SignatureHex(EVP_PKEY* key, const std::string& bytes) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t length = 0;
    if (EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, key) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &length, data, bytes.size()) != 1)
        throw std::runtime_error("signing failed");
    std::vector<std::uint8_t> signature(length);
    if (EVP_DigestSign(ctx.get(), signature.data(), &length, data, bytes.size()) != 1)
        throw std::runtime_error("signing failed");
    signature.resize(length);
    return crypto::test::Hex(signature);
}

// The manifest with its signature put in after the first "<SignatureValue" element's ">".
inline std::string SignedWith(EVP_PKEY* key, const std::string& manifest) {
    const std::size_t at = manifest.find('>', manifest.find("<SignatureValue")) + 1;
    return manifest.substr(0, at) + SignatureHex(key, manifest) + manifest.substr(at);
}

}  // namespace ke::test
