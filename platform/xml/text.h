// Conversions between the system's wide strings (UTF-32 here) and the UTF-8 that libxml2 holds.
#pragma once

#include <string>
#include <string_view>

namespace ke::xml {

// UTF-8 from wide text. Code points that UTF-8 cannot carry (surrogates, values above U+10FFFF)
// become U+FFFD.
std::string ToUtf8(std::wstring_view text);

// Wide text from UTF-8. Malformed sequences become U+FFFD, one per offending byte.
std::wstring ToWide(std::string_view utf8);

// True when every character may appear in an XML 1.0 document (the Char production): tab, line
// feed, carriage return and U+0020 upwards except surrogates, U+FFFE and U+FFFF. A text holding any
// other character would be saved as a reference that no parser reads back.
bool IsXmlText(std::wstring_view text);

}  // namespace ke::xml
