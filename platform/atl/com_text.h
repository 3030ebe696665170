// Texts across the interface boundary: BSTR arguments read as views, and the BSTRs and
// task-memory strings that out parameters hand to the caller.
#pragma once

#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "platform/com/runtime.h"

namespace ke::atl {

// A BSTR argument as a text view: a null BSTR is the empty text, and the length is the BSTR's
// own (embedded zeros included).
inline std::wstring_view BstrView(BSTR text) noexcept {
    return text ? std::wstring_view(text, SysStringLen(text)) : std::wstring_view();
}

// A new BSTR holding text, for the caller to free; throws std::bad_alloc when none can be made.
inline BSTR AllocBstr(std::wstring_view text) {
    BSTR result = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!result)
        throw std::bad_alloc();
    return result;
}

// A zero-terminated copy of text in task memory (STATSTG::pwcsName), which the caller frees with
// CoTaskMemFree; null when none can be had.
inline OLECHAR* TaskMemCopy(std::wstring_view text) noexcept {
    auto* copy = static_cast<OLECHAR*>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!copy)
        return nullptr;
    std::wmemcpy(copy, text.data(), text.size());
    copy[text.size()] = L'\0';
    return copy;
}

// Takes over a zero-terminated text in task memory that a call handed out: its content, with the
// memory freed whatever happens. A null text is the empty one.
inline std::wstring TakeTaskMemText(OLECHAR* text) {
    const std::unique_ptr<OLECHAR, decltype(&CoTaskMemFree)> owned(text, &CoTaskMemFree);
    return text ? std::wstring(text) : std::wstring();
}

}  // namespace ke::atl
