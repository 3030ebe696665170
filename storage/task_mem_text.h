// Element names handed to callers in task memory (STATSTG::pwcsName), which the caller frees
// with CoTaskMemFree.
#pragma once

#include <cwchar>
#include <string_view>

#include "platform/com/runtime.h"

namespace ke::storage {

// A zero-terminated copy of text in task memory; null when none can be had.
inline OLECHAR* CoTaskMemCopy(std::wstring_view text) noexcept {
    auto* copy = static_cast<OLECHAR*>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!copy)
        return nullptr;
    std::wmemcpy(copy, text.data(), text.size());
    copy[text.size()] = L'\0';
    return copy;
}

}  // namespace ke::storage
