#include "platform/win32/settings_store.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/win32/codepage.h"
#include "platform/win32/strings.h"

namespace ke::win32 {

namespace {

constexpr std::wstring_view kRoots[][2] = {
    {L"HKEY_CLASSES_ROOT", L"HKCR"},   {L"HKEY_CURRENT_USER", L"HKCU"},
    {L"HKEY_LOCAL_MACHINE", L"HKLM"},  {L"HKEY_USERS", L"HKU"},
    {L"HKEY_CURRENT_CONFIG", L"HKCC"},
};

std::wstring DecodeFile(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::wstring text;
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
            s.remove_prefix(i + 1);
            return out;
        } else {
            out.push_back(s[i]);
        }
    }
    return std::nullopt;
}

std::optional<DWORD> ParseDword(std::wstring_view hex) {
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

}  // namespace

std::optional<std::wstring> SettingsStore::CanonicalKey(std::wstring_view keyPath) {
    std::wstring folded;
    std::size_t pos = 0;
    bool first = true;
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

SettingsStore SettingsStore::Parse(std::string_view bytes) {
    SettingsStore store;
    const std::wstring text = DecodeFile(bytes);
    std::map<std::wstring, SettingsValue>* section = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(L'\n', pos);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring_view line = Trim(std::wstring_view(text).substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == L';')
            continue;
        if (line.front() == L'[') {
            section = nullptr;
            if (line.back() != L']' || line.size() < 3 || line[1] == L'-')
                continue;
            if (auto key = CanonicalKey(line.substr(1, line.size() - 2))) {
                section = &store.keys_[*key];
            }
            continue;
        }
        if (section == nullptr)
            continue;
        std::wstring name;
        if (line.front() == L'@') {
            line.remove_prefix(1);
        } else if (line.front() == L'"') {
            auto quoted = ReadQuoted(line);
            if (!quoted)
                continue;
            name = std::move(*quoted);
        } else {
            continue;
        }
        line = Trim(line);
        if (line.empty() || line.front() != L'=')
            continue;
        line = Trim(line.substr(1));
        const std::wstring folded = ToLowerAscii(name);
        if (line == L"-") {
            section->erase(folded);
        } else if (!line.empty() && line.front() == L'"') {
            auto value = ReadQuoted(line);
            if (value && Trim(line).empty()) {
                (*section)[folded] = SettingsValue{name, std::move(*value)};
            }
        } else if (line.size() > 6 &&
                   EqualsNoCase(line.substr(0, 6), std::wstring_view(L"dword:"))) {
            if (auto value = ParseDword(line.substr(6))) {
                (*section)[folded] = SettingsValue{name, *value};
            }
        }
    }
    return store;
}

std::string SettingsStore::FilePath() {
    const char* path = std::getenv("KE_REGISTRY_FILE");
    return path != nullptr && *path != '\0' ? path : "/etc/ke_framework/registry.reg";
}

SettingsStore SettingsStore::Load() {
    std::ifstream file(FilePath(), std::ios::binary);
    if (!file) {
        return {};
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    return Parse(bytes);
}

bool SettingsStore::HasKey(std::wstring_view keyPath) const {
    const auto key = CanonicalKey(keyPath);
    if (!key)
        return false;
    // The key itself, or any key below it (its path followed by a separator).
    if (keys_.count(*key) != 0)
        return true;
    const std::wstring below = *key + L'\\';
    const auto it = keys_.lower_bound(below);
    return it != keys_.end() && it->first.compare(0, below.size(), below) == 0;
}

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
