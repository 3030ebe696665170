// The settings behind the registry calls: a text file in the format of a registry export.
//
//   Windows Registry Editor Version 5.00
//   ; comment
//   [HKEY_LOCAL_MACHINE\Software\Omrik\ZOR\Oxlet A]
//   "InstPath"="\\opt\\oxlet\\"          REG_SZ; \\ is a backslash, \" a quote
//   "Retries"=dword:0000000a            REG_DWORD, 1 to 8 hex digits
//   @="default value"                   the key's unnamed value
//   "Old"=-                             removes a value set earlier in the file
//
// The file may be UTF-8 (with or without BOM) or UTF-16LE with BOM, as exports are. Key paths
// and value names compare without regard to ASCII case; "HKLM" and the other short root
// names are accepted. A key exists when it has a section or lies above one. Lines that fit
// no form (including hex: values, which nothing here reads) are skipped; a later line for the
// same value replaces the earlier one.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/com/types.h"

namespace ke::win32 {

struct SettingsValue {
    std::wstring name;                       // as written in the file
    std::variant<std::wstring, DWORD> data;  // REG_SZ text or REG_DWORD number
};

class SettingsStore {
public:
    // Parses file bytes; never fails (an unreadable line is skipped).
    static SettingsStore Parse(std::string_view bytes);
    // Reads $KE_REGISTRY_FILE, else /etc/ke_framework/registry.reg; a missing file is an
    // empty store.
    static SettingsStore Load();
    static std::string FilePath();

    // keyPath starts with the root ("HKEY_LOCAL_MACHINE\Software\x"); separators may repeat.
    bool HasKey(std::wstring_view keyPath) const;
    const SettingsValue* Find(std::wstring_view keyPath, std::wstring_view valueName) const;

    // The canonical, case-folded form of a key path, or nullopt for an unknown root.
    static std::optional<std::wstring> CanonicalKey(std::wstring_view keyPath);

private:
    // Folded key path → folded value name → value.
    std::map<std::wstring, std::map<std::wstring, SettingsValue>> keys_;
};

}  // namespace ke::win32
