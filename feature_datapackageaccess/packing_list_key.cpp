/*
 * Reads the RSA public key for packing-list signatures from the registry and checks it before
 * handing it out. ReadPackingListKey fetches the modulus as hexadecimal text and the optional
 * exponent as a number through OpenKey, then fills the key record. The key is set only when each
 * check has passed; otherwise the result carries a problem text naming the setting at fault.
 */
#include "feature_datapackageaccess/packing_list_key.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win32/registry.h"
#include "platform/win32/strings.h"

namespace ke::datapackage {

namespace {

using namespace win32;

constexpr DWORD kDefaultExponent = 65537;
constexpr std::size_t kMinModulusBytes = 46;

// Owns the registry handle for its lifetime. A key that cannot be opened leaves the handle null,
// and Query then reports its values as missing.
class OpenKey {
public:
    OpenKey() {
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPackingListKeyPath, 0, KEY_QUERY_VALUE, &key_) !=
            0) {
            key_ = nullptr;
        }
    }
    ~OpenKey() {
        if (key_) {
            RegCloseKey(key_);
        }
    }
    // A copy would close the same handle twice.
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    // The value's type and bytes; false when it is missing.
    bool Query(const wchar_t* name, DWORD& type, std::vector<BYTE>& data) const {
        // The first call asks only for the size, the second fetches the bytes. A value that grows
        // in between makes the second call fail and counts as missing.
        DWORD size = 0;
        if (!key_ || RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) != 0) {
            return false;
        }
        data.resize(size);
        if (RegQueryValueExW(key_, name, nullptr, &type, data.data(), &size) != 0) {
            return false;
        }
        // The value may have shrunk between the two calls, so the buffer is cut to the bytes
        // actually delivered.
        data.resize(size);
        return true;
    }

private:
    HKEY key_ = nullptr;
};

std::string SettingName(const wchar_t* value) {
    std::string name = "HKEY_LOCAL_MACHINE\\Software\\Omrik\\ZOR\\Oxlet A\\";
    for (const wchar_t* c = value; *c; ++c) {
        // Narrows character by character, which suits ASCII value names; the result is used only
        // in problem texts.
        name += static_cast<char>(*c);
    }
    return name;
}

// Big-endian hexadecimal digits (either case) to bytes; an odd count has an implied leading 0.
std::optional<std::vector<std::uint8_t>> HexToBytes(std::wstring_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes((text.size() + 1) / 2);
    // Starts at 1 for an odd digit count, leaving the first high half zero: "ABC" fills two bytes,
    // 0A and BC.
    std::size_t nibble = bytes.size() * 2 - text.size();
    for (const wchar_t c : text) {
        const int v = HexDigitValue(c);
        if (v < 0) {
            return std::nullopt;
        }
        bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] << 4 | v);
        ++nibble;
    }
    return bytes;
}

}  // namespace

PackingListKey ReadPackingListKey() {
    const OpenKey settings;
    PackingListKey result;
    DWORD type = 0;
    std::vector<BYTE> data;

    if (!settings.Query(kPackingListKeyValue, type, data) || type != REG_SZ) {
        result.problem = "The packing-list key setting " + SettingName(kPackingListKeyValue) +
                         " is missing or not a text; no packing-list signature can be verified.";
        return result;
    }
    std::wstring_view text(reinterpret_cast<const wchar_t*>(data.data()),
                           data.size() / sizeof(wchar_t));
    // Registry texts may be stored with or without terminating nulls; any left at the end would
    // fail as hexadecimal digits.
    while (!text.empty() && text.back() == L'\0') {
        text.remove_suffix(1);
    }
    crypto::RsaPublicKeyRecord key;
    const auto modulus = HexToBytes(text);
    // The size is measured on the number, so leading zeros do not count: 361 bits round up to 46
    // bytes and pass, 360 bits are 45 and fail.
    if (!modulus || crypto::BigNumFromBytes(&key.modulus, modulus->data(), modulus->size()) != 0 ||
        (crypto::BigNumBitLength(&key.modulus) + 7) / 8 < kMinModulusBytes ||
        (crypto::BigNumBitLength(&key.modulus) + 7) / 8 > crypto::kRsaMaxModulusBytes) {
        result.problem = "The packing-list key setting " + SettingName(kPackingListKeyValue) +
                         " is not a modulus of 46 to 512 bytes in hexadecimal digits; no "
                         "packing-list signature can be verified.";
        return result;
    }

    // A missing exponent keeps the default, whereas one of the wrong type or size becomes 0 and is
    // refused by the range check below.
    DWORD exponent = kDefaultExponent;
    if (settings.Query(kPackingListKeyExponentValue, type, data)) {
        if (type != REG_DWORD || data.size() != sizeof(DWORD)) {
            exponent = 0;
        } else {
            std::memcpy(&exponent, data.data(), sizeof(DWORD));
        }
    }
    // An exponent of 1 would make every block its own signature.
    if (exponent < 3 || exponent % 2 == 0) {
        result.problem = "The packing-list key setting " +
                         SettingName(kPackingListKeyExponentValue) +
                         " is not an odd exponent of 3 or more; no packing-list signature can be "
                         "verified.";
        return result;
    }
    // The record holds the exponent in two 16-bit halves: 65537 is 0x00010001, so both become 1.
    key.exponentLow = static_cast<std::uint16_t>(exponent & 0xFFFF);
    key.exponentHigh = static_cast<std::uint16_t>(exponent >> 16);
    result.key = key;
    return result;
}

}  // namespace ke::datapackage
