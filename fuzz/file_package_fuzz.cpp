// File package manifests: the signature tag search and strict hex decoding on raw bytes, and
// manifests loaded from a file. The harness holds a test key pair (made with OpenSSL for the
// process; the settings file holds its modulus), so it signs every input that has the tags:
//   - a signature text that is not exactly twice the modulus length in hex digits never
//     verifies, not even a right signature with a blank, sign or digit more or less;
//   - the right signature verifies in upper and lower case, and its manifest loads past the
//     signature check into the manifest's own parsing.
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/rsa_key_setting.h"
#include "crypto/sha1.h"
#include "feature_filepackage/file_package.h"
#include "feature_filepackage/file_package_hresults.h"
#include "feature_filepackage/manifest_signature.h"
#include "fuzz/framework_setting.h"
#include "fuzz/input_file.h"
#include "platform/atl/com_bstr.h"
#include "platform/atl/com_object.h"

namespace {

using ke::crypto::RsaPublicKeyRecord;
using ke::filepackage::ManifestSignatureValid;

constexpr std::size_t kModulusBytes = 128;

// The process's key pair; its public half is the manifest key setting.
class TestKey {
public:
    TestKey() : pair_(EVP_RSA_gen(8 * kModulusBytes)) {
        BIGNUM* modulus = nullptr;
        if (!pair_ || EVP_PKEY_get_bn_param(pair_, "n", &modulus) != 1)
            std::abort();
        char* hex = BN_bn2hex(modulus);
        modulusHex_ = hex;
        OPENSSL_free(hex);
        BN_free(modulus);
    }
    const std::string& modulusHex() const { return modulusHex_; }

    // The PKCS#1 v1.5 signature of a SHA-1 digest.
    std::vector<std::uint8_t> Sign(const std::uint8_t* digest) const {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(pair_, nullptr);
        std::vector<std::uint8_t> signature(kModulusBytes);
        std::size_t length = signature.size();
        if (!context || EVP_PKEY_sign_init(context) != 1 ||
            EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) != 1 ||
            EVP_PKEY_CTX_set_signature_md(context, EVP_sha1()) != 1 ||
            EVP_PKEY_sign(context, signature.data(), &length, digest,
                          ke::crypto::kSha1DigestSize) != 1 ||
            length != kModulusBytes)
            std::abort();
        EVP_PKEY_CTX_free(context);
        return signature;
    }

private:
    EVP_PKEY* pair_;  // kept for the process
    std::string modulusHex_;
};

struct Setting {
    TestKey key;
    ke::fuzz::FrameworkSetting& framework =
        ke::fuzz::FrameworkSetting::Get("\"FilePackageKey\"=\"" + key.modulusHex() + "\"\n");
    // The key as the system reads it from the settings.
    RsaPublicKeyRecord record = [] {
        ke::crypto::RsaKeySetting read =
            ke::crypto::ReadRsaKeySetting("file package", ke::filepackage::kFilePackageKeyValue,
                                          ke::filepackage::kFilePackageKeyExponentValue);
        if (!read.key)
            std::abort();
        return *read.key;
    }();
    IKeConfigurationAccess2* access = [this] {
        CComPtr<IKeConfigurationAccess2> made;
        CComPtr<IKeFramework8> framework8 =
            CComPtr<IKeFramework>(framework.framework()).TryAs<IKeFramework8>();
        if (!framework8 || FAILED(framework8->get_KeConfigurationAccess2(&made)) || !made)
            std::abort();
        return ke::fuzz::FrameworkSetting::Keep(made);
    }();
};

const Setting& TheSetting() {
    static const Setting* const setting = new Setting;
    return *setting;
}

// Where the signature text lies, found the way the manifest's layout fixes: [s, q).
struct TextRange {
    std::size_t s;
    std::size_t q;
};

std::optional<TextRange> FindSignatureText(std::string_view bytes) {
    constexpr std::string_view kOpening = "<SignatureValue";
    constexpr std::string_view kClosing = "</SignatureValu";
    if (bytes.size() < 33)
        return std::nullopt;
    const std::size_t p = bytes.substr(0, bytes.size() - 28 + kOpening.size()).find(kOpening);
    if (p == std::string_view::npos || p > bytes.size() - 33)
        return std::nullopt;
    const std::size_t q = bytes.substr(0, bytes.size() - 33 + kClosing.size()).find(kClosing, p);
    if (q == std::string_view::npos)
        return std::nullopt;
    const std::size_t close = bytes.find('>', p + kOpening.size());
    if (close == std::string_view::npos || close + 1 > q)
        return std::nullopt;
    return TextRange{close + 1, q};
}

bool ExactlyHexDigits(std::string_view text, std::size_t count) {
    return text.size() == count && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

bool Valid(std::string_view bytes) {
    return ManifestSignatureValid(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        TheSetting().record);
}

// The manifest with its signature text replaced by the right one, in upper or lower case.
std::string Signed(std::string_view bytes, const TextRange& range, bool upper) {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes.data());
    ke::crypto::Sha1Context sha;
    ke::crypto::Sha1Init(&sha);
    ke::crypto::Sha1Update(&sha, raw, range.s);
    ke::crypto::Sha1Update(&sha, raw + range.q, bytes.size() - range.q);
    std::uint8_t digest[ke::crypto::kSha1DigestSize];
    ke::crypto::Sha1Final(&sha, digest);
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : TheSetting().key.Sign(digest)) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return std::string(bytes.substr(0, range.s)) + text + std::string(bytes.substr(range.q));
}

// A loaded package's files, each with its stream read to the end.
void Walk(IFilePackage* package) {
    CComBSTR type;
    package->get_PackageType(&type);
    CComPtr<IFilePackageFiles> files;
    LONG count = 0;
    if (FAILED(package->get_Files(&files)) || !files || FAILED(files->get_Count(&count)))
        return;
    for (LONG i = 1; i <= count; ++i) {
        CComPtr<IFilePackageFile> file;
        if (FAILED(files->get_Item(i, &file)) || !file)
            continue;
        CComBSTR name;
        VARIANT_BOOL listed = VARIANT_FALSE;
        CComPtr<IFilePackageFile> parent;
        CComPtr<IStream> stream;
        file->get_Name(&name);
        file->get_IsListed(&listed);
        file->get_ParentFile(&parent);
        if (SUCCEEDED(file->get_Stream(&stream)) && stream) {
            std::uint8_t buffer[4096];
            ULONG read = 0;
            while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0) {
            }
        }
    }
}

// Loads the manifest from a file beside which a.bin ("abc") lies.
HRESULT Load(std::string_view manifest) {
    CComPtr<CComObject<ke::filepackage::CFilePackage>> package;
    if (FAILED(ke::atl::CreateObject(package)))
        std::abort();
    package->SetSubsystemAccess(TheSetting().framework.broker());
    const ke::fuzz::InputFile file(reinterpret_cast<const std::uint8_t*>(manifest.data()),
                                   manifest.size(), ".fpl");
    static const bool besides = [&] {
        std::ofstream(std::filesystem::path(file.native()).parent_path() / "a.bin",
                      std::ios::binary)
            << "abc";
        return true;
    }();
    (void)besides;
    const HRESULT hr = package->LoadPackage(ke::fuzz::FrameworkSetting::SystemPath(file.native()),
                                            TheSetting().access);
    if (hr == S_OK)
        Walk(package);
    return hr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<TextRange> range = FindSignatureText(bytes);
    const bool exact =
        range && ExactlyHexDigits(bytes.substr(range->s, range->q - range->s), 2 * kModulusBytes);
    if (!exact)
        KE_FUZZ_CHECK(!Valid(bytes));
    if (!range) {
        KE_FUZZ_CHECK(Load(bytes) != S_OK);
        return 0;
    }

    const std::string good = Signed(bytes, *range, size % 2 == 0);
    KE_FUZZ_CHECK(Valid(good));
    static constexpr const char* kSpoilers[] = {" ", "\n", "+", "0", "-", "\t"};
    std::string spoiled = good;
    spoiled.insert(range->s + (size * 31) % (2 * kModulusBytes + 1),
                   kSpoilers[size % std::size(kSpoilers)]);
    KE_FUZZ_CHECK(!Valid(spoiled));
    std::string shorter = good;
    shorter.erase(range->s + (size * 7) % (2 * kModulusBytes), 1);
    KE_FUZZ_CHECK(!Valid(shorter));

    KE_FUZZ_CHECK(Load(good) != ke::filepackage::KE_E_FP_BAD_SIGNATURE);
    return 0;
}
