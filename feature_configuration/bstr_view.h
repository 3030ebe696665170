// BSTR arguments as text views: a null BSTR is the empty text, and the length is the BSTR's own.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/com.h"

namespace ke::configuration {

inline std::wstring_view View(BSTR text) noexcept {
    return text ? std::wstring_view(text, SysStringLen(text)) : std::wstring_view();
}

// A new BSTR holding text; throws std::bad_alloc when none can be made.
BSTR AllocBstr(std::wstring_view text);

}  // namespace ke::configuration
