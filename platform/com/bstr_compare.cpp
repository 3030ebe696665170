// VarBstrCmp. Texts compare by their code units, so the order does not change with the
// process locale; the lengths come from the BSTR prefix, so embedded zeros take part.
#include <algorithm>

#include "platform/com/runtime.h"

KE_COM_API HRESULT VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID /*lcid*/, ULONG dwFlags) {
    if (dwFlags != 0)
        return E_INVALIDARG;
    const UINT left = SysStringLen(bstrLeft);
    const UINT right = SysStringLen(bstrRight);
    const UINT common = std::min(left, right);
    for (UINT i = 0; i < common; ++i) {
        // wchar_t is signed here: compare as the unsigned code units they are.
        const auto a = static_cast<std::uint32_t>(bstrLeft[i]);
        const auto b = static_cast<std::uint32_t>(bstrRight[i]);
        if (a != b)
            return a < b ? VARCMP_LT : VARCMP_GT;
    }
    if (left == right)
        return VARCMP_EQ;
    return left < right ? VARCMP_LT : VARCMP_GT;
}
