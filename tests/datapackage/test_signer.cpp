/*
 * Generates an RSA key with OpenSSL and signs, verifies and exports its modulus for the tests. The
 * constructor makes the key and the const methods all work on it, so a signature and the modulus
 * that is to verify it must come from the same object. Failed generation, signing or export
 * throws, while verification reports each failure as false.
 */
#include "tests/datapackage/test_signer.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <stdexcept>

namespace ke::datapackage::test {

// EVP_PKEY_free accepts null, so a failed generation can unwind through this destructor.
struct TestSigner::Key {
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

TestSigner::TestSigner(int bits) : key_(std::make_unique<Key>()) {
    key_->pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits));
    if (!key_->pkey) {
        throw std::runtime_error("RSA key generation failed");
    }
}

// Defaulted here because unique_ptr can delete Key only where the type is complete.
TestSigner::~TestSigner() = default;

std::vector<std::uint8_t> TestSigner::Sign(std::string_view bytes) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::size_t length = 0;
    // The call without a buffer only asks for the signature's largest length; the second call
    // signs.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, key_->pkey) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &length,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
        throw std::runtime_error("signing failed");
    }
    std::vector<std::uint8_t> signature(length);
    if (EVP_DigestSign(ctx.get(), signature.data(), &length,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
        throw std::runtime_error("signing failed");
    }
    signature.resize(length);
    return signature;
}

bool TestSigner::VerifySha1Digest(const std::uint8_t* digest,
                                  const std::vector<std::uint8_t>& signature) const {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new(key_->pkey, nullptr), EVP_PKEY_CTX_free);
    return ctx && EVP_PKEY_verify_init(ctx.get()) == 1 &&
           EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
           EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha1()) == 1 &&
           EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), digest, 20) == 1;
}

std::string TestSigner::ModulusHex() const {
    BIGNUM* n = nullptr;
    // With n null OpenSSL allocates the number, so it must be freed here.
    if (EVP_PKEY_get_bn_param(key_->pkey, OSSL_PKEY_PARAM_RSA_N, &n) != 1) {
        throw std::runtime_error("no modulus");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, bytes.data());
    BN_free(n);
    return UpperHex(bytes);
}

std::string UpperHex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const auto b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

}  // namespace ke::datapackage::test
