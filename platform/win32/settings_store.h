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
// names are accepted. A key exists when it has a section or lies above one. hex: and
// hex(n): values (continued over lines ending in \) are well-formed but not read; a later
// line for the same value replaces the earlier one.
//
// A file whose first line is not the header ("REGEDIT4" is accepted too), or with a line that
// fits no form, is malformed: it serves no value and every call answers ERROR_BADDB, so a typo
// never silently drops a setting.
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
    // Parses file bytes. A malformed file gives an empty store whose status() is ERROR_BADDB.
    static SettingsStore Parse(std::string_view bytes);
    // Reads machine::SettingsFile (machine.h). Never throws. status():
    // ERROR_SUCCESS, ERROR_FILE_NOT_FOUND for a missing file (an empty store, as a registry
    // without the keys), ERROR_ACCESS_DENIED for an unreadable file or a folder in its place,
    // ERROR_BADDB for a malformed file (its path and first bad line go to the debug output),
    // or the code of another read failure.
    static SettingsStore Load() noexcept;
    static std::string FilePath();

    DWORD status() const { return status_; }
    // For a malformed file: the first bad line's number (from 1) and text.
    std::size_t badLineNumber() const { return badLineNumber_; }
    const std::wstring& badLine() const { return badLine_; }

    // keyPath starts with the root ("HKEY_LOCAL_MACHINE\Software\x"); separators may repeat.
    bool HasKey(std::wstring_view keyPath) const;
    const SettingsValue* Find(std::wstring_view keyPath, std::wstring_view valueName) const;

    // The canonical, case-folded form of a key path, or nullopt for an unknown root.
    static std::optional<std::wstring> CanonicalKey(std::wstring_view keyPath);

private:
    using Section = std::map<std::wstring, SettingsValue>;
    bool AddLine(std::wstring_view line, Section*& section, Section& removed);

    DWORD status_ = 0;
    std::size_t badLineNumber_ = 0;
    std::wstring badLine_;
    // Folded key path → folded value name → value.
    std::map<std::wstring, std::map<std::wstring, SettingsValue>> keys_;
};

}  // namespace ke::win32
