/*
 * Classifies VARTYPE codes with switch tables, so that one place says what a type may be, how wide
 * it is and who owns its contents. The validity check splits a code into base type and modifier
 * bits and tests each part, while size and ownership take a bare element type. The BSTR copy
 * stands apart, as it hands its caller a new allocation.
 */
#include "platform/com/vartype_rules.h"

#include "platform/com/runtime.h"

namespace ke::com_detail {

namespace {

// VT_VARIANT is absent because it is valid only under a modifier, a case IsValidVariantType adds
// itself.
bool IsScalarType(VARTYPE base) {
    switch (base) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_ERROR:
        case VT_BOOL:
        case VT_UNKNOWN:
        case VT_DECIMAL:
        case VT_I1:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool IsValidVariantType(VARTYPE vt) {
    // VT_ARRAY | VT_I4 (0x2003) splits into base 3 and modifiers 0x2000.
    const VARTYPE base = vt & VT_TYPEMASK;
    const VARTYPE modifiers = vt & ~VT_TYPEMASK;
    if (modifiers == 0)
        return IsScalarType(base);
    if ((modifiers & ~(VT_ARRAY | VT_BYREF)) != 0)
        return false;
    if (base == VT_EMPTY || base == VT_NULL)
        return false;
    // A reference may point at a VARIANT; an array may hold VARIANTs.
    return base == VT_VARIANT || IsScalarType(base);
}

// A code with modifier bits matches no case, so VT_ARRAY | VT_I4 gives 0, just as VT_EMPTY does.
ULONG ElementSize(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
            return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
            return 8;
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_UNKNOWN:
            return sizeof(void*);
        case VT_DECIMAL:
            return sizeof(DECIMAL);
        case VT_VARIANT:
            return sizeof(VARIANT);
        default:
            return 0;
    }
}

USHORT OwnershipFeature(VARTYPE vt) {
    switch (vt) {
        case VT_BSTR:
            return FADF_BSTR;
        case VT_UNKNOWN:
            return FADF_UNKNOWN;
        case VT_DISPATCH:
            return FADF_DISPATCH;
        case VT_VARIANT:
            return FADF_VARIANT;
        default:
            return 0;
    }
}

HRESULT CopyBstr(BSTR source, BSTR* copy) {
    *copy = nullptr;
    // A null result with S_OK is a copied null; only the HRESULT tells it from a failed
    // allocation.
    if (source == nullptr)
        return S_OK;
    *copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(source), SysStringByteLen(source));
    return *copy != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace ke::com_detail
