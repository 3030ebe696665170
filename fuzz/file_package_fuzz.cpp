// File package manifests: the signature tag search and strict hex decoding on raw bytes, and a
// manifest loaded from a file. The signature is checked under a key of exponent 1, where the
// signature of a text is its own padded digest block: so a manifest can be signed here, and a
// signature text that is not exactly twice the modulus length in hex digits never verifies,
// not even when it holds the right value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/sha1.h"
#include "feature_filepackage/file_package.h"
#include "feature_filepackage/manifest_signature.h"
#include "fuzz/framework_setting.h"
#include "fuzz/input_file.h"
#include "platform/atl/com_object.h"

namespace {

using ke::crypto::RsaPublicKeyRecord;
using ke::filepackage::ManifestSignatureValid;

constexpr std::size_t kModulusBytes = 128;

// A fixed 1024-bit test modulus for the manifest key setting; no private half is kept.
constexpr const char kTestModulus[] =
    "E184068A1D33BABE9625D135996BBC6E4AD3BE09ECE3DD5A67EDB4E4079D3A9A5A07FF3E9D215779DB2094AAF9F9"
    "BBF94150E0CB3740CE602084D1C3B82D43E0D9986E651D8CD2E4130DAFED928276CDF7167F94FE37A88110776D69"
    "ECA223BA84012461CD9401A7DEBF191129B5C4BC23549C91D44778FFDF35D73D229E83EB";

const RsaPublicKeyRecord& SelfSigningKey() {
    static const RsaPublicKeyRecord key = [] {
        RsaPublicKeyRecord made;
        made.exponentLow = 1;
        const std::vector<std::uint8_t> modulus(kModulusBytes, 0xFF);
        if (ke::crypto::BigNumFromBytes(&made.modulus, modulus.data(), modulus.size()) != 0)
            std::abort();
        return made;
    }();
    return key;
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
        SelfSigningKey());
}

// The manifest with its signature text replaced by the right one, in upper or lower case.
std::string Signed(std::string_view bytes, const TextRange& range, bool upper) {
    ke::crypto::Sha1Context sha;
    ke::crypto::Sha1Init(&sha);
    ke::crypto::Sha1Update(&sha, reinterpret_cast<const std::uint8_t*>(bytes.data()), range.s);
    ke::crypto::Sha1Update(&sha, reinterpret_cast<const std::uint8_t*>(bytes.data()) + range.q,
                           bytes.size() - range.q);
    std::uint8_t digest[ke::crypto::kSha1DigestSize];
    ke::crypto::Sha1Final(&sha, digest);
    std::uint8_t block[kModulusBytes] = {};
    if (ke::crypto::Pkcs1BuildSha1Block(block + 1, digest, kModulusBytes - 1) != 1)
        std::abort();
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : block) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return std::string(bytes.substr(0, range.s)) + text + std::string(bytes.substr(range.q));
}

void LoadManifest(const std::uint8_t* data, std::size_t size) {
    static ke::fuzz::FrameworkSetting& setting = ke::fuzz::FrameworkSetting::Get(
        std::string("\"FilePackageKey\"=\"") + kTestModulus + "\"\n");
    static IKeConfigurationAccess2* const access = [] {
        CComPtr<IKeConfigurationAccess2> made;
        CComPtr<IKeFramework8> framework =
            CComPtr<IKeFramework>(setting.framework()).TryAs<IKeFramework8>();
        if (!framework || FAILED(framework->get_KeConfigurationAccess2(&made)) || !made)
            std::abort();
        return ke::fuzz::FrameworkSetting::Keep(made);
    }();
    CComPtr<CComObject<ke::filepackage::CFilePackage>> package;
    if (FAILED(ke::atl::CreateObject(package)))
        std::abort();
    package->SetSubsystemAccess(setting.broker());
    const ke::fuzz::InputFile file(data, size, ".fpl");
    package->LoadPackage(ke::fuzz::FrameworkSetting::SystemPath(file.native()), access);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<TextRange> range = FindSignatureText(bytes);
    const bool exact =
        range && ExactlyHexDigits(bytes.substr(range->s, range->q - range->s), 2 * kModulusBytes);
    if (!exact)
        KE_FUZZ_CHECK(!Valid(bytes));

    if (range) {
        // The right signature verifies in either case; any blank, sign or digit more or less in
        // it, never.
        const bool upper = size % 2 == 0;
        const std::string good = Signed(bytes, *range, upper);
        KE_FUZZ_CHECK(Valid(good));
        const std::size_t at = range->s + (size * 31) % (2 * kModulusBytes + 1);
        static constexpr const char* kSpoilers[] = {" ", "\n", "+", "0", "-", "\t"};
        std::string spoiled = good;
        spoiled.insert(at, kSpoilers[size % std::size(kSpoilers)]);
        KE_FUZZ_CHECK(!Valid(spoiled));
        std::string shorter = good;
        shorter.erase(range->s + (size * 7) % (2 * kModulusBytes), 1);
        KE_FUZZ_CHECK(!Valid(shorter));
    }

    LoadManifest(data, size);
    return 0;
}
