// VARIANT life cycle: init, clear, deep copy and copy through a reference.
#include <cstring>

#include "platform/com/runtime.h"
#include "platform/com/vartype_rules.h"

using ke::com_detail::CopyBstr;
using ke::com_detail::ElementSize;
using ke::com_detail::IsValidVariantType;
using ke::com_detail::ReplaceVariant;

namespace {

// Fills `out` (treated as raw storage) with a deep copy of a value that is not a reference.
// On failure `out` is left VT_EMPTY.
HRESULT CopyValue(VARIANT* out, const VARIANT& source) {
    std::memcpy(out, &source, sizeof(VARIANT));
    HRESULT hr = S_OK;
    if ((source.vt & VT_BYREF) != 0) {
        // A reference is copied as the pointer it is: the caller keeps owning the target.
    } else if ((source.vt & VT_ARRAY) != 0) {
        hr = SafeArrayCopy(source.parray, &out->parray);
    } else if (source.vt == VT_BSTR) {
        hr = CopyBstr(source.bstrVal, &out->bstrVal);
    } else if ((source.vt == VT_UNKNOWN || source.vt == VT_DISPATCH) && source.punkVal != nullptr) {
        source.punkVal->AddRef();
    }
    if (FAILED(hr))
        VariantInit(out);
    return hr;
}

// Fills `out` with a deep copy of what a VT_BYREF variant points at.
HRESULT CopyReferenced(VARIANT* out, const VARIANT& source) {
    VariantInit(out);
    if (source.byref == nullptr)
        return E_INVALIDARG;
    const VARTYPE vt = source.vt & ~VT_BYREF;
    if (vt == VT_VARIANT) {
        const VARIANT& inner = *source.pvarVal;
        // One level of indirection is followed; a reference to a reference is refused.
        if (inner.vt == (VT_VARIANT | VT_BYREF))
            return E_INVALIDARG;
        if (!IsValidVariantType(inner.vt))
            return DISP_E_BADVARTYPE;
        return (inner.vt & VT_BYREF) != 0 ? CopyReferenced(out, inner) : CopyValue(out, inner);
    }
    VARIANT value;
    VariantInit(&value);
    if (vt == VT_DECIMAL) {
        // DECIMAL fills the whole VARIANT, its reserved word overlapping vt.
        value.decVal = *source.pdecVal;
    } else if ((vt & VT_ARRAY) != 0) {
        value.parray = *source.pparray;
    } else {
        std::memcpy(&value.llVal, source.byref, ElementSize(vt));
    }
    value.vt = vt;
    return CopyValue(out, value);
}

// Replaces *dest by a copy of source that `copy` makes. The copy comes first, then dest is
// cleared: the source may live inside what dest owns.
HRESULT ReplaceWithCopy(VARIANT* dest, const VARIANT& source,
                        HRESULT (*copy)(VARIANT*, const VARIANT&)) {
    VARIANT value;
    const HRESULT hr = copy(&value, source);
    if (FAILED(hr))
        return hr;
    return ReplaceVariant(dest, &value);
}

}  // namespace

HRESULT ke::com_detail::ReplaceVariant(VARIANT* dest, VARIANT* value) {
    const HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(value);
        return hr;
    }
    std::memcpy(dest, value, sizeof(VARIANT));
    return S_OK;
}

KE_COM_API void VariantInit(VARIANTARG* pvarg) {
    if (pvarg == nullptr)
        return;
    std::memset(pvarg, 0, sizeof(VARIANT));
    pvarg->vt = VT_EMPTY;
}

KE_COM_API HRESULT VariantClear(VARIANTARG* pvarg) {
    if (pvarg == nullptr)
        return E_INVALIDARG;
    const VARTYPE vt = pvarg->vt;
    if (!IsValidVariantType(vt))
        return DISP_E_BADVARTYPE;
    if ((vt & VT_BYREF) == 0) {
        if ((vt & VT_ARRAY) != 0) {
            const HRESULT hr = SafeArrayDestroy(pvarg->parray);
            if (FAILED(hr))
                return hr;
        } else if (vt == VT_BSTR) {
            SysFreeString(pvarg->bstrVal);
        } else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && pvarg->punkVal != nullptr) {
            pvarg->punkVal->Release();
        }
    }
    VariantInit(pvarg);
    return S_OK;
}

KE_COM_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (pvargDest == nullptr || pvargSrc == nullptr)
        return E_INVALIDARG;
    if (pvargDest == pvargSrc)
        return S_OK;
    if (!IsValidVariantType(pvargSrc->vt))
        return DISP_E_BADVARTYPE;
    return ReplaceWithCopy(pvargDest, *pvargSrc, CopyValue);
}

KE_COM_API HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
    if (pvarDest == nullptr || pvargSrc == nullptr)
        return E_INVALIDARG;
    if ((pvargSrc->vt & VT_BYREF) == 0)
        return VariantCopy(pvarDest, pvargSrc);
    if (!IsValidVariantType(pvargSrc->vt))
        return DISP_E_BADVARTYPE;
    return ReplaceWithCopy(pvarDest, *pvargSrc, CopyReferenced);
}
