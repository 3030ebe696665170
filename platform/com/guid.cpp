/*
 * Renders a GUID as braced lower-case hex text; the wide form converts the narrow text character
 * by character, which loses nothing because the text is plain ASCII.
 */
#include <cstdio>

#include "platform/com/guid.h"

namespace ke {

std::string FormatGuid(REFGUID g) {
    // 38 characters plus the terminating zero.
    char text[39];
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2),
                  static_cast<unsigned>(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return std::string(text, 38);
}

std::wstring FormatGuidW(REFGUID g) {
    const std::string narrow = FormatGuid(g);
    return std::wstring(narrow.begin(), narrow.end());
}

}  // namespace ke
