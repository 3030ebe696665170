// VARIANT conversions: any value of a scalar type converted to any scalar type, with any of
// the conversion flags, succeeds or fails with a code and leaks nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/com/runtime.h"
#include "platform/win32/codepage.h"

namespace {

constexpr VARTYPE kTypes[] = {VT_EMPTY, VT_NULL, VT_I2,    VT_I4,   VT_R4,      VT_R8,  VT_CY,
                              VT_DATE,  VT_BSTR, VT_ERROR, VT_BOOL, VT_DECIMAL, VT_I1,  VT_UI1,
                              VT_UI2,   VT_UI4,  VT_I8,    VT_UI8,  VT_INT,     VT_UINT};
constexpr std::size_t kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);
constexpr USHORT kFlags[] = {0, VARIANT_ALPHABOOL, VARIANT_NOUSEROVERRIDE, VARIANT_LOCALBOOL,
                             VARIANT_NOVALUEPROP};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const VARTYPE from = kTypes[data[0] % kTypeCount];
    const VARTYPE to = kTypes[data[1] % kTypeCount];
    const USHORT flags = kFlags[data[2] % (sizeof(kFlags) / sizeof(kFlags[0]))];
    data += 3;
    size -= 3;

    VARIANT source;
    VariantInit(&source);
    if (from == VT_BSTR) {
        const std::wstring text =
            ke::win32::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
        source.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (source.bstrVal == nullptr)
            return 0;
    } else if (from == VT_DECIMAL) {
        std::memcpy(&source.decVal, data, std::min(size, sizeof(source.decVal)));
    } else {
        std::memcpy(&source.llVal, data, std::min(size, sizeof(source.llVal)));
    }
    source.vt = from;

    VARIANT target;
    VariantInit(&target);
    VariantChangeType(&target, &source, flags, to);
    VariantClear(&target);
    // In place, as callers convert their own arguments.
    VariantChangeType(&source, &source, flags, to);
    VariantClear(&source);
    return 0;
}
