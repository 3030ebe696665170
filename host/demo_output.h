// What the sample host prints with: HRESULTs as hexadecimal text, BSTRs as narrow text, the
// thread's error description, a check that turns a failure into an exception, and the listing
// of a storage tree.
#pragma once

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

#include "platform/atl/com_bstr.h"
#include "platform/atl/com_text.h"
#include "platform/atl/com_ptr.h"
#include "platform/com/runtime.h"
#include "platform/com/storage.h"
#include "platform/win32/codepage.h"

namespace ke::host {

inline std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

inline std::string Narrow(BSTR text) {
    return ke::win32::WideToUtf8(ke::atl::BstrView(text));
}

inline std::string ErrorDescription() {
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return "(no error information)";
    CComBSTR description;
    info->GetDescription(&description);
    return Narrow(description);
}

inline void Check(HRESULT hr, const char* what) {
    if (FAILED(hr))
        throw std::runtime_error(std::string(what) + " failed: " + Hex(hr));
}

// Every element of the storage, sub-storages indented below their name.
inline void ListStorage(IStorage* storage, const std::string& indent) {
    CComPtr<IEnumSTATSTG> elements;
    Check(storage->EnumElements(0, nullptr, 0, &elements), "EnumElements");
    STATSTG stat{};
    while (elements->Next(1, &stat, nullptr) == S_OK) {
        const std::string name = stat.pwcsName ? ke::win32::WideToUtf8(stat.pwcsName) : "";
        if (stat.type == STGTY_STORAGE) {
            std::cout << indent << name << "\\\n";
            CComPtr<IStorage> sub;
            Check(storage->OpenStorage(stat.pwcsName, nullptr, STGM_READ, nullptr, 0, &sub),
                  "OpenStorage");
            ListStorage(sub, indent + "  ");
        } else {
            std::cout << indent << name << " (" << stat.cbSize.QuadPart << " bytes)\n";
        }
        CoTaskMemFree(stat.pwcsName);
    }
}

}  // namespace ke::host
