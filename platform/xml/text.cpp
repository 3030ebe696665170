/*
 * Tests characters against fixed ranges and leaves the name rules to libxml2.
 */
#include "platform/xml/text.h"

#include <libxml/tree.h>

#include <string>

#include "platform/win32/codepage.h"

namespace ke::xml {

bool IsXmlText(std::wstring_view text) {
    for (wchar_t w : text) {
        const auto c = static_cast<char32_t>(w);
        const bool ok = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                        (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (!ok)
            return false;
    }
    return true;
}

bool IsNCName(std::wstring_view name) {
    const std::string utf8 = win32::WideToUtf8(name);
    // libxml2 stops at the first NUL, so "a\0b" would otherwise pass as "a".
    if (utf8.find('\0') != std::string::npos)
        return false;
    // The 0 refuses blanks around the name.
    return xmlValidateNCName(reinterpret_cast<const xmlChar*>(utf8.c_str()), 0) == 0;
}

}  // namespace ke::xml
