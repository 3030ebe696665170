/*
 * Turns registry export text into a map from key path to named values and answers look-ups in it.
 * Load reads the file and hands its bytes to Parse, which decodes them, joins continued lines and
 * passes each to AddLine; the section pointer carries the current key from one line to the next.
 * Storing and looking up fold key paths and value names the same way, so the two must change
 * together. A malformed line discards everything read so far, and the store returned then holds
 * just the error, the line number and its text. Find returns pointers into the store, which must
 * outlive them.
 */
#include "platform/win32/settings_store.h"

#include <vector>

#include "platform/com/hresult.h"
#include "platform/win32/codepage.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/file_io.h"
#include "platform/win32/last_error.h"
#include "platform/win32/machine.h"
#include "platform/win32/stream_limit.h"
#include "platform/win32/strings.h"

namespace ke::win32 {

namespace {

// The long name comes first because CanonicalKey stores it for either spelling: HKCU\Software and
// HKEY_CURRENT_USER\Software both become hkey_current_user\software.
constexpr std::wstring_view kRoots[][2] = {
    {L"HKEY_CLASSES_ROOT", L"HKCR"},   {L"HKEY_CURRENT_USER", L"HKCU"},
    {L"HKEY_LOCAL_MACHINE", L"HKLM"},  {L"HKEY_USERS", L"HKU"},
    {L"HKEY_CURRENT_CONFIG", L"HKCC"},
};

std::wstring DecodeFile(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::wstring text;
        // Low byte first: 41 00 gives 0x0041. An odd byte at the end is dropped.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                                (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        }
        // Join surrogate pairs through the UTF-8 round trip.
        return Utf8ToWide(WideToUtf8(text));
    }
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    }
    return Utf8ToWide(bytes);
}

std::wstring_view Trim(std::wstring_view s) {
    while (!s.empty() && (s.front() == L' ' || s.front() == L'\t'))
        s.remove_prefix(1);
    // The carriage return goes only at the end, where CRLF text leaves it once split at the line
    // feed.
    while (!s.empty() && (s.back() == L' ' || s.back() == L'\t' || s.back() == L'\r'))
        s.remove_suffix(1);
    return s;
}

// Reads a quoted text at the front of s (s starts with '"'); advances s past it.
std::optional<std::wstring> ReadQuoted(std::wstring_view& s) {
    std::wstring out;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i] == L'\\' && i + 1 < s.size()) {
            out.push_back(s[++i]);  // \\ and \" (and any other escaped character) stand for it
        } else if (s[i] == L'"') {
            // The caller's view moves only on success: "a\"b"=- yields a"b and leaves =- to parse.
            // Without a closing quote it stays as it was.
            s.remove_prefix(i + 1);
            return out;
        } else {
            out.push_back(s[i]);
        }
    }
    return std::nullopt;
}

std::optional<DWORD> ParseDword(std::wstring_view hex) {
    // Eight digits fill 32 bits exactly, so the sum below cannot overflow. Signs, blanks and a 0x
    // prefix are refused.
    if (hex.empty() || hex.size() > 8)
        return std::nullopt;
    DWORD value = 0;
    for (const wchar_t c : hex) {
        int digit = -1;
        if (c >= L'0' && c <= L'9')
            digit = c - L'0';
        else if (c >= L'a' && c <= L'f')
            digit = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F')
            digit = c - L'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<DWORD>(digit);
    }
    return value;
}

bool IsHeader(std::wstring_view line) {
    return line == L"Windows Registry Editor Version 5.00" || line == L"REGEDIT4";
}

// hex: (binary) and hex(n): (any other type written as bytes).
bool IsHexType(std::wstring_view type) {
    if (type == L"hex")
        return true;
    if (type.size() < 6 || type.substr(0, 4) != L"hex(" || type.back() != L')')
        return false;
    // Drops the four characters of the opening and the closing parenthesis: hex(7) has 6
    // characters, leaving 1, the 7.
    const std::wstring_view digits = type.substr(4, type.size() - 5);
    return digits.size() <= 8 && ParseDword(digits).has_value();
}

// Two-digit hexadecimal bytes separated by commas; none at all is an empty value.
bool IsByteList(std::wstring_view list) {
    list = Trim(list);
    if (list.empty())
        return true;
    for (;;) {
        const std::size_t comma = list.find(L',');
        const std::wstring_view byte = Trim(list.substr(0, comma));
        // The length is tested separately because ParseDword takes one to eight digits. A trailing
        // comma leaves an empty last item and fails here.
        if (byte.size() != 2 || !ParseDword(byte))
            return false;
        if (comma == std::wstring_view::npos)
            return true;
        list.remove_prefix(comma + 1);
    }
}

}  // namespace

std::optional<std::wstring> SettingsStore::CanonicalKey(std::wstring_view keyPath) {
    std::wstring folded;
    std::size_t pos = 0;
    bool first = true;
    // Equality is let in so that an empty rest is still a valid, skipped part. Empty parts vanish,
    // so leading, doubled and trailing separators do not change the key.
    while (pos <= keyPath.size()) {
        std::size_t end = keyPath.find(L'\\', pos);
        if (end == std::wstring_view::npos)
            end = keyPath.size();
        std::wstring_view part = keyPath.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty())
            continue;
        if (first) {
            first = false;
            bool known = false;
            for (const auto& root : kRoots) {
                if (EqualsNoCase(part, root[0]) || EqualsNoCase(part, root[1])) {
                    part = root[0];
                    known = true;
                    break;
                }
            }
            if (!known)
                return std::nullopt;
        } else {
            folded.push_back(L'\\');
        }
        folded += ToLowerAscii(part);
    }
    if (first)
        return std::nullopt;
    return folded;
}

bool SettingsStore::AddLine(std::wstring_view line, Section*& section, Section& removed) {
    if (line.empty() || line.front() == L';' || IsHeader(line))
        return true;
    if (line.front() == L'[') {
        // Cleared first, so a refused header leaves no section for values to land in.
        section = nullptr;
        if (line.back() != L']' || line.size() < 3)
            return false;
        // The lengths drop the brackets and the minus: [-HKCU\A] has 9 characters, and 6 from
        // index 2 give HKCU\A.
        const bool removal = line[1] == L'-';
        const auto key =
            CanonicalKey(line.substr(removal ? 2 : 1, line.size() - (removal ? 3 : 2)));
        if (!key)
            return false;
        // An ordinary header enters its key even if no values follow, so HasKey finds it; a
        // repeated header continues the same section.
        removed.clear();
        // The values of a removed key are read for their form and then dropped.
        section = removal ? &removed : &keys_[*key];
        return true;
    }
    if (section == nullptr)
        return false;  // a value outside any section
    std::wstring name;
    if (line.front() == L'@') {
        // The name stays empty, which is the unnamed value; a quoted empty name reaches the same
        // entry.
        line.remove_prefix(1);
    } else if (line.front() == L'"') {
        auto quoted = ReadQuoted(line);
        if (!quoted)
            return false;
        name = std::move(*quoted);
    } else {
        return false;
    }
    line = Trim(line);
    if (line.empty() || line.front() != L'=')
        return false;
    line = Trim(line.substr(1));
    // The folded name is the map key, while the value keeps the name as spelled in the file.
    const std::wstring folded = ToLowerAscii(name);
    if (line == L"-") {
        section->erase(folded);
        return true;
    }
    if (!line.empty() && line.front() == L'"') {
        auto value = ReadQuoted(line);
        // Only blanks may follow the closing quote; a trailing comment makes the line malformed.
        if (!value || !Trim(line).empty())
            return false;
        (*section)[folded] = SettingsValue{name, std::move(*value)};
        return true;
    }
    const std::size_t colon = line.find(L':');
    if (colon == std::wstring_view::npos)
        return false;
    const std::wstring type = ToLowerAscii(line.substr(0, colon));
    const std::wstring_view data = line.substr(colon + 1);
    if (type == L"dword") {
        // The data is not trimmed at its front, so a blank after the colon is refused, unlike in a
        // byte list.
        const auto value = ParseDword(data);
        if (value)
            (*section)[folded] = SettingsValue{name, *value};
        return value.has_value();
    }
    // Byte values are checked for form but not stored, so this line adds nothing for Find to
    // return.
    return IsHexType(type) && IsByteList(data);
}

SettingsStore SettingsStore::Parse(std::string_view bytes) {
    SettingsStore store;
    const std::wstring text = DecodeFile(bytes);
    Section* section = nullptr;
    Section removed;
    std::size_t pos = 0;
    std::size_t number = 0;
    do {
        const std::size_t first = number + 1;
        std::wstring line;
        for (;;) {
            std::size_t end = text.find(L'\n', pos);
            if (end == std::wstring::npos)
                end = text.size();
            // Trimming each piece exposes a backslash before a carriage return and removes the
            // indent of the continuation: "hex:01,\" and "  02" join as "hex:01,02".
            line += Trim(std::wstring_view(text).substr(pos, end - pos));
            pos = end + 1;
            ++number;
            // A line ending in a backslash continues on the next one (long hex values).
            if (line.empty() || line.back() != L'\\' || pos >= text.size())
                break;
            line.pop_back();
        }
        // The header must be the very first line; a blank or comment before it is malformed.
        const bool good = first == 1 ? IsHeader(line) : store.AddLine(line, section, removed);
        if (!good) {
            SettingsStore bad;
            bad.status_ = ERROR_BADDB;
            bad.badLineNumber_ = first;
            bad.badLine_ = std::move(line);
            return bad;
        }
    } while (pos < text.size());
    return store;
}

std::string SettingsStore::FilePath() {
    return machine::SettingsFile();
}

SettingsStore SettingsStore::Load() noexcept {
    // Built before the try so that the out-of-memory path has a store to return without making
    // one.
    SettingsStore failed;
    try {
        const std::string path = FilePath();
        std::vector<std::uint8_t> bytes;
        // The stream memory limit is itself a setting: this read is bounded by its default.
        if (!ReadWholeNativeFile(path, bytes, kDefaultStreamLimit)) {
            const DWORD error = GetLastError();
            // A missing folder on the way is a missing file too, as for a missing key.
            failed.status_ = error == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : error;
            return failed;
        }
        SettingsStore store =
            Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        if (store.status_ == ERROR_BADDB) {
            const std::wstring report =
                L"Settings file " + Utf8ToWide(path) + L" is malformed at line " +
                std::to_wstring(store.badLineNumber_) + L": " + store.badLine_ + L"\n";
            OutputDebugStringW(report.c_str());
        }
        return store;
    } catch (const std::bad_alloc&) {
        failed.status_ = ERROR_NOT_ENOUGH_MEMORY;
        return failed;
    }
}

bool SettingsStore::HasKey(std::wstring_view keyPath) const {
    const auto key = CanonicalKey(keyPath);
    if (!key)
        return false;
    // The key itself, or any key below it (its path followed by a separator).
    if (keys_.count(*key) != 0)
        return true;
    // The separator keeps siblings out: a stored ...\software is not below ...\soft.
    const std::wstring below = *key + L'\\';
    // Paths sharing this prefix sort together from this position on, so testing one entry is
    // enough.
    const auto it = keys_.lower_bound(below);
    return it != keys_.end() && it->first.compare(0, below.size(), below) == 0;
}

// Null covers an unknown root, a missing key and a missing value alike. A key known only through
// keys below it passes HasKey yet has no section here.
const SettingsValue* SettingsStore::Find(std::wstring_view keyPath,
                                         std::wstring_view valueName) const {
    const auto key = CanonicalKey(keyPath);
    if (!key)
        return nullptr;
    const auto section = keys_.find(*key);
    if (section == keys_.end())
        return nullptr;
    const auto value = section->second.find(ToLowerAscii(valueName));
    return value == section->second.end() ? nullptr : &value->second;
}

}  // namespace ke::win32
