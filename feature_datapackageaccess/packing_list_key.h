// The packing-list key: the RSA public key whose private half signs the packing lists. It is a
// deployment setting, read from the settings file at the start of every check:
//
//   [HKEY_LOCAL_MACHINE\Software\Omrik\ZOR\Oxlet A]
//   "PackingListKey"="<modulus as big-endian hexadecimal digits>"
//   "PackingListKeyExponent"=dword:00010001          (65537 when absent)
//
// A key that cannot be used (see crypto/rsa_key_setting.h) gives no key and a text that names
// the setting: nothing verifies.
#pragma once

#include "crypto/rsa_key_setting.h"

namespace ke::datapackage {

inline constexpr const char* kPackingListKeyValue = "PackingListKey";
inline constexpr const char* kPackingListKeyExponentValue = "PackingListKeyExponent";

using PackingListKey = crypto::RsaKeySetting;

inline PackingListKey ReadPackingListKey() {
    return crypto::ReadRsaKeySetting("packing-list", kPackingListKeyValue,
                                     kPackingListKeyExponentValue);
}

}  // namespace ke::datapackage
