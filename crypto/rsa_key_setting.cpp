/*
 * Turns a modulus text and an exponent dword from the settings into a key record, or into a
 * sentence saying why there is none. The modulus is read and checked first, so when both values
 * are bad the problem names the modulus. Each failed check returns at once with the key unset, and
 * the record is attached only after the last check has passed.
 */
#include "crypto/rsa_key_setting.h"

#include <cstring>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/win32/machine.h"
#include "platform/win32/registry.h"
#include "platform/win32/strings.h"

namespace ke::crypto {
namespace {

constexpr DWORD kDefaultExponent = 65537;
// The smallest block is 45 bytes after its leading 00 (1 + 8 + 1 + 15 + 20), so a shorter modulus
// could never match one.
constexpr std::size_t kMinModulusBytes = 46;

constexpr bool Is(win32::LSTATUS status, DWORD code) {
    return status == static_cast<win32::LSTATUS>(code);
}

std::string SettingName(const char* value) {
    return std::string("HKEY_LOCAL_MACHINE\\") + kKeySettingsKey + "\\" + value;
}

// Closes the key on every path.
struct OpenKey {
    win32::HKEY key = nullptr;
    ~OpenKey() {
        if (key)
            win32::RegCloseKey(key);
    }
};

std::optional<std::string> ReadText(win32::HKEY key, const char* value) {
    DWORD type = 0;
    DWORD size = 0;
    if (!Is(win32::RegQueryValueExA(key, value, nullptr, &type, nullptr, &size), ERROR_SUCCESS) ||
        type != win32::REG_SZ)
        return std::nullopt;
    // The extra zero byte ends the text even when the stored value has no terminator; strnlen then
    // cuts at the first zero.
    std::vector<BYTE> data(size + 1, 0);
    if (!Is(win32::RegQueryValueExA(key, value, nullptr, &type, data.data(), &size), ERROR_SUCCESS))
        return std::nullopt;
    const char* text = reinterpret_cast<const char*>(data.data());
    return std::string(text, strnlen(text, data.size()));
}

// The big-endian bytes of a text of hexadecimal digits (an odd count has an implied leading
// zero), without leading zero bytes; nullopt when any other character occurs.
std::optional<std::vector<std::uint8_t>> HexBytes(const std::string& text) {
    // "ABC" gives two bytes and starts at nibble 1: A makes byte 0 0x0A, B makes byte 1 0xB0, and
    // C completes it to 0xBC.
    std::vector<std::uint8_t> bytes((text.size() + 1) / 2, 0);
    std::size_t nibble = text.size() % 2;  // an odd text starts in the low half of byte 0
    for (char c : text) {
        const int digit = win32::HexDigitValue(static_cast<unsigned char>(c));
        if (digit < 0)
            return std::nullopt;
        std::uint8_t& byte = bytes[nibble / 2];
        byte = static_cast<std::uint8_t>(nibble % 2 ? byte | digit : digit << 4);
        ++nibble;
    }
    std::size_t first = 0;
    while (first < bytes.size() && bytes[first] == 0)
        ++first;
    // An empty or all-zero text leaves an empty vector here, not nullopt.
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(first));
    return bytes;
}

}  // namespace

RsaKeySetting ReadRsaKeySetting(const char* purpose, const char* modulusValue,
                                const char* exponentValue) {
    RsaKeySetting result;
    const auto fail = [&](const char* value, const char* what) {
        result.problem = std::string("The ") + purpose + " key setting " + SettingName(value) +
                         " " + what + " in the settings file " + win32::machine::SettingsFile() +
                         "; no " + purpose + " signature can be verified.";
        return result;
    };
    OpenKey open;
    if (!Is(win32::RegOpenKeyExA(win32::HKEY_LOCAL_MACHINE, kKeySettingsKey, 0,
                                 win32::KEY_QUERY_VALUE, &open.key),
            ERROR_SUCCESS))
        return fail(modulusValue, "is missing or not a text");
    const std::optional<std::string> text = ReadText(open.key, modulusValue);
    if (!text)
        return fail(modulusValue, "is missing or not a text");
    const auto modulus = HexBytes(*text);
    // The size tests must come before back(), which is undefined on an empty vector.
    if (!modulus || modulus->size() < kMinModulusBytes || modulus->size() > kRsaMaxModulusBytes ||
        (modulus->back() & 1) == 0)
        return fail(modulusValue,
                    "is not a modulus (odd, of 46 to 512 bytes) in hexadecimal digits");

    DWORD exponent = kDefaultExponent;
    DWORD type = 0;
    DWORD stored = 0;
    DWORD size = sizeof stored;
    const win32::LSTATUS status = win32::RegQueryValueExA(open.key, exponentValue, nullptr, &type,
                                                          reinterpret_cast<BYTE*>(&stored), &size);
    // Only an absent value keeps the default. A wrong type or size, or any other read error, sets
    // 0, which the next check rejects, so a damaged setting is reported and not silently replaced
    // by 65537.
    if (Is(status, ERROR_SUCCESS) && type == win32::REG_DWORD && size == sizeof stored)
        exponent = stored;
    else if (!Is(status, ERROR_FILE_NOT_FOUND))
        exponent = 0;
    if (exponent < 3 || (exponent & 1) == 0)
        return fail(exponentValue, "is not an odd exponent of 3 or more");

    RsaPublicKeyRecord key;
    // The record holds the exponent as two 16-bit halves: 65537 is 0x00010001, so both become 1.
    key.exponentLow = static_cast<std::uint16_t>(exponent & 0xFFFF);
    key.exponentHigh = static_cast<std::uint16_t>(exponent >> 16);
    if (BigNumFromBytes(&key.modulus, modulus->data(), modulus->size()) != 0)
        return fail(modulusValue, "does not fit");
    result.key = key;
    return result;
}

}  // namespace ke::crypto
