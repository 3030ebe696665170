// RSA public keys that a deployment sets in the settings file: under
// HKEY_LOCAL_MACHINE\Software\Omrik\ZOR\Oxlet A, the modulus as a text of big-endian
// hexadecimal digits (either case, nothing else) and the exponent as a dword, 65537 when the
// value is absent.
//
// A usable key has a modulus of 46 to 512 bytes (leading zero digits do not count) that is
// odd, and an odd exponent of at least 3 (an exponent of 1 would make every block its own
// signature). The settings are read at every call, so a changed file takes effect at the next
// check.
#pragma once

#include <optional>
#include <string>

#include "crypto/rsa_verify.h"

namespace ke::crypto {

inline constexpr const char* kKeySettingsKey = "Software\\Omrik\\ZOR\\Oxlet A";

struct RsaKeySetting {
    std::optional<RsaPublicKeyRecord> key;  // set when the values form a usable key
    std::string problem;  // otherwise why not, naming the setting and the settings file
};

// `purpose` names what the key verifies in the problem text ("packing-list", "file package").
RsaKeySetting ReadRsaKeySetting(const char* purpose, const char* modulusValue,
                                const char* exponentValue);

}  // namespace ke::crypto
