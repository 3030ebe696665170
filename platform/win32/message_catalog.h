// Message catalog files: the system's message texts keyed by their 32-bit identifiers, the
// form in which this platform ships a message table. UTF-8 text, one entry per line:
//
//   # a comment (the first non-blank character is '#')
//   0x840E0000 Framework
//   0x840E0709 The path %1 is neither an existing file
//       nor a URL.
//   1234 Decimal identifiers are accepted too.
//
// - An entry is an identifier (0x-prefixed hexadecimal or decimal), blanks, and its text up
//   to the end of the line (trailing blanks dropped).
// - A line that starts with a blank or a tab continues the entry above: its text, without
//   the leading blanks, is appended after one space.
// - Escapes in a text: \n a line break (carriage return and line feed, as message tables hold
//   them), \t a tab, \\ a backslash; any other backslash stands for itself.
// - Inserts (%1 to %99 with optional !format! specs) and %n, %%, %0 are kept for the
//   formatter (format_message.h).
// - Every text ends with "\r\n", the line end that each message-table text carries.
// - A later entry for the same identifier replaces an earlier one; a line that fits no form
//   is skipped.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/com/types.h"

namespace ke::win32 {

class MessageCatalog {
public:
    static std::shared_ptr<const MessageCatalog> Parse(std::string_view text);
    // nullptr (last error set) when the file cannot be read. Loads of one file share one
    // parsed catalog while its bytes stay the same; a changed file is parsed again. Safe from
    // any thread.
    static std::shared_ptr<const MessageCatalog> Load(const std::string& nativePath);

    // The text with its trailing "\r\n", or nullptr.
    const std::wstring* Find(DWORD id) const;
    std::size_t size() const { return texts_.size(); }

private:
    std::map<DWORD, std::wstring> texts_;
};

}  // namespace ke::win32
