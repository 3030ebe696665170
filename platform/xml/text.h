// Checks on the text and names that the system hands to documents. Text crosses into libxml2 as
// UTF-8 through the code page conversions of platform/win32.
#pragma once

#include <string_view>

namespace ke::xml {

// True when every character may appear in an XML 1.0 document (the Char production): tab, line
// feed, carriage return and U+0020 upwards except surrogates, U+FFFE and U+FFFF. A text holding any
// other character would be saved as a reference that no parser reads back.
bool IsXmlText(std::wstring_view text);

// True for an XML name without a prefix (an NCName), the only name a document that declares no
// namespace can carry on an element.
bool IsNCName(std::wstring_view name);

}  // namespace ke::xml
