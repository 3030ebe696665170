// The packing-list key: the RSA public key whose private half signs the packing lists. It is a
// deployment setting, read from the settings file at the start of every check:
//
//   [HKEY_LOCAL_MACHINE\Software\Omrik\ZOR\Oxlet A]
//   "PackingListKey"="<modulus as big-endian hexadecimal digits>"
//   "PackingListKeyExponent"=dword:00010001          (65537 when absent)
//
// A key that cannot be used (missing, not hexadecimal, a modulus outside 46 to 512 bytes, an
// exponent below 3 or even) gives no key and a text that names the setting: nothing verifies.
#pragma once

#include <optional>
#include <string>

#include "crypto/rsa_verify.h"

namespace ke::datapackage {

inline constexpr const wchar_t* kPackingListKeyPath = L"Software\\Omrik\\ZOR\\Oxlet A";
inline constexpr const wchar_t* kPackingListKeyValue = L"PackingListKey";
inline constexpr const wchar_t* kPackingListKeyExponentValue = L"PackingListKeyExponent";

struct PackingListKey {
    std::optional<crypto::RsaPublicKeyRecord> key;
    std::string problem;  // why there is no key; empty when there is one
};

PackingListKey ReadPackingListKey();

}  // namespace ke::datapackage
