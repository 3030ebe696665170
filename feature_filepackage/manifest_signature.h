// The signature of a file package manifest, found by a byte search in the raw file:
//
//   ... <SignatureValue attributes> HEX </SignatureValue> at least 16 more bytes
//       ^p                        ^s   ^q
//
// p: the first "<SignatureValue" at a position up to size - 28; q: the first
// "</SignatureValu" from p up to size - 33; s: just after the first ">" from p + 15, which
// must not lie after q. HEX is the signature, two hexadecimal digits per byte (either case),
// most significant byte first, exactly twice the modulus length and nothing else: no blanks,
// line breaks, signs or markup. The signed data is the file without HEX, hashed in its two
// parts, so the bytes are never moved and stay the manifest as stored.
#pragma once

#include <cstdint>
#include <span>

#include "crypto/rsa_verify.h"

namespace ke::filepackage {

// true when the manifest bytes carry a valid RSASSA-PKCS1-v1_5 SHA-1 signature under `key`.
bool ManifestSignatureValid(std::span<const std::uint8_t> manifest,
                            const crypto::RsaPublicKeyRecord& key);

}  // namespace ke::filepackage
