/*
 * Verifies the signature a manifest carries within itself. The tags are found by comparing raw
 * bytes, without an XML parser, the hex between them is decoded, and everything around it is
 * hashed and checked against the key. Any step that does not fit makes the result false.
 */
#include "feature_filepackage/manifest_signature.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "crypto/sha1.h"
#include "platform/win32/strings.h"

namespace ke::filepackage {
namespace {

constexpr std::string_view kOpening = "<SignatureValue";
// Both search texts are 15 bytes long and stop short of the tag's end.
constexpr std::string_view kClosing = "</SignatureValu";
// The last positions searched leave room for the rest of the tags and what follows them.
constexpr std::size_t kOpeningTail = 28;
// 17 bytes for the whole closing tag plus the 16 that must follow it.
constexpr std::size_t kClosingTail = 33;

// The first position in [from, last] where `tag` starts, if any.
std::optional<std::size_t> Find(std::span<const std::uint8_t> bytes, std::string_view tag,
                                std::size_t from, std::size_t last) {
    // `last` is included, so callers must leave at least tag.size() bytes from there; the tails of
    // 28 and 33 do so for 15-byte tags.
    for (std::size_t at = from; at <= last; ++at)
        if (std::memcmp(bytes.data() + at, tag.data(), tag.size()) == 0)
            return at;
    return std::nullopt;
}

// The bytes of the hex text, or nullopt when it holds anything but hex digit pairs.
std::optional<std::vector<std::uint8_t>> DecodeHex(std::span<const std::uint8_t> text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(text.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = win32::HexDigitValue(text[2 * i]);
        const int low = win32::HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "4a" gives 4 << 4 | 10 = 0x4A.
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return bytes;
}

}  // namespace

bool ManifestSignatureValid(std::span<const std::uint8_t> manifest,
                            const crypto::RsaPublicKeyRecord& key) {
    const std::size_t size = manifest.size();
    // Must come before the subtractions below, which would wrap around for a shorter file.
    if (size < kClosingTail)
        return false;
    const auto p = Find(manifest, kOpening, 0, size - kOpeningTail);
    // With 100 bytes the opening search runs to 72 but the closing one only to 67, so a later p
    // has no room for a closing tag.
    if (!p || *p > size - kClosingTail)
        return false;
    const auto q = Find(manifest, kClosing, *p, size - kClosingTail);
    if (!q)
        return false;
    const auto end = std::find(manifest.begin() + static_cast<std::ptrdiff_t>(*p + kOpening.size()),
                               manifest.end(), '>');
    const std::size_t s = static_cast<std::size_t>(end - manifest.begin()) + 1;
    // Refuses a ">" that belongs to the closing tag or lies behind it; s <= q also keeps *q - s
    // from wrapping.
    if (end == manifest.end() || s > *q)
        return false;

    // The modulus length in bytes, rounded up: 2048 bits give 256, so 512 hex digits are required.
    // Zero is refused, or an empty signature would fit.
    const std::size_t k = (crypto::BigNumBitLength(&key.modulus) + 7) / 8;
    if (k == 0 || *q - s != 2 * k)
        return false;
    const auto signature = DecodeHex(manifest.subspan(s, *q - s));
    if (!signature)
        return false;

    crypto::Sha1Context sha;
    crypto::Sha1Init(&sha);
    // The first part ends with the ">" of the opening tag and the second starts at the closing
    // tag, so both tags and the attributes are signed too.
    crypto::Sha1Update(&sha, manifest.data(), s);
    crypto::Sha1Update(&sha, manifest.data() + *q, size - *q);
    std::uint8_t digest[crypto::kSha1DigestSize];
    crypto::Sha1Final(&sha, digest);
    return crypto::RsaPkcs1VerifyDigest(signature->data(), signature->size(), digest, &key) == 1;
}

}  // namespace ke::filepackage
