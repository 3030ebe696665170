// Reads the calling thread's COM error information, so that one assertion covers a call's
// HRESULT and the description it left.
#pragma once

#include <ostream>
#include <string>

#include "platform/atl/com_ptr.h"
#include "platform/com/runtime.h"
#include "platform/win32/codepage.h"

namespace ke::test {

struct Reported {
    HRESULT hr;
    std::string description;  // "<none>" when the thread has no error information
    bool operator==(const Reported&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Reported& r) {
    return os << "{0x" << std::hex << static_cast<DWORD>(r.hr) << std::dec << ", \""
              << r.description << "\"}";
}

// Takes (and clears) the thread's error information.
inline std::string TakeErrorDescription() {
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return "<none>";
    BSTR text = nullptr;
    info->GetDescription(&text);
    std::string narrow = text ? win32::WideToUtf8(text) : std::string();
    SysFreeString(text);
    return narrow;
}

inline void ClearErrorInfo() {
    SetErrorInfo(0, nullptr);
}

// The HRESULT of a call and the description it left; the thread starts clean.
template <class Call>
Reported Report(Call&& call) {
    ClearErrorInfo();
    const HRESULT hr = call();
    return {hr, TakeErrorDescription()};
}

}  // namespace ke::test
