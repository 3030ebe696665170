#include <cstring>
#include <new>

#include "platform/atl/dispatch_table.h"

namespace ke::atl {

namespace detail {

// Overwrites out without clearing it, so out must hold nothing that needs freeing. A by-value
// source is copied too, and the caller clears the result.
HRESULT Deref(const VARIANT& src, VARIANT& out) noexcept {
    VariantInit(&out);
    return VariantCopyInd(&out, &src);
}

HRESULT Coerce(const VARIANT& src, VARTYPE vt, VARIANT& out) noexcept {
    VariantInit(&out);
    if (!(src.vt & VT_BYREF))
        return VariantChangeType(&out, &src, 0, vt);
    // By-reference input is converted through a temporary copy, which is cleared whether or not
    // the conversion works. For example, a VT_BYREF|VT_I4 pointing at 5 and asked for as VT_BSTR
    // gives the string "5", owned by out.
    VARIANT direct;
    HRESULT hr = Deref(src, direct);
    if (FAILED(hr))
        return hr;
    hr = VariantChangeType(&out, &direct, 0, vt);
    VariantClear(&direct);
    return hr;
}

// On success out holds a reference of its own or null. The switch tests the whole vt, so VT_EMPTY
// or a number is a type mismatch, not a null interface.
HRESULT QueryArgument(const VARIANT& src, REFIID iid, void** out) noexcept {
    *out = nullptr;
    IUnknown* unk = nullptr;
    switch (src.vt) {
        case VT_DISPATCH:
            unk = src.pdispVal;
            break;
        case VT_UNKNOWN:
            unk = src.punkVal;
            break;
        case VT_BYREF | VT_DISPATCH:
            unk = src.ppdispVal ? *src.ppdispVal : nullptr;
            break;
        case VT_BYREF | VT_UNKNOWN:
            unk = src.ppunkVal ? *src.ppunkVal : nullptr;
            break;
        case VT_BYREF | VT_VARIANT:
            // Follows one level only: a VARIANT that is itself by reference is refused, which also
            // bounds the recursion.
            if (src.pvarVal && !(src.pvarVal->vt & VT_BYREF))
                return QueryArgument(*src.pvarVal, iid, out);
            return DISP_E_TYPEMISMATCH;
        default:
            return DISP_E_TYPEMISMATCH;
    }
    if (!unk)
        return S_OK;  // Nothing passes as a null interface
    HRESULT hr = unk->QueryInterface(iid, out);
    if (FAILED(hr) || !*out) {
        *out = nullptr;
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

// The view shares the caller's string, array or interface without a copy or a reference, so it
// must never be cleared. The pointer inside byref must not be null; RefSlot::Prepare checks that
// first.
bool ShallowDeref(const VARIANT& byref, VARIANT& view) noexcept {
    VariantInit(&view);
    view.vt = static_cast<VARTYPE>(byref.vt & ~VT_BYREF);
    // Tested before the switch because an array's vt also carries its element type: VT_ARRAY|VT_I4
    // would match no case below.
    if (view.vt & VT_ARRAY) {
        view.parray = *byref.pparray;
        return true;
    }
    switch (view.vt) {
        case VT_I4:
            view.lVal = *byref.plVal;
            return true;
        case VT_UI1:
            view.bVal = *byref.pbVal;
            return true;
        case VT_BOOL:
            view.boolVal = *byref.pboolVal;
            return true;
        case VT_R8:
            view.dblVal = *byref.pdblVal;
            return true;
        case VT_R4:
            view.fltVal = *byref.pfltVal;
            return true;
        case VT_BSTR:
            view.bstrVal = *byref.pbstrVal;
            return true;
        case VT_DISPATCH:
            view.pdispVal = *byref.ppdispVal;
            return true;
        case VT_UNKNOWN:
            view.punkVal = *byref.ppunkVal;
            return true;
        default:
            return false;
    }
}

VARTYPE ArrayElementType(SAFEARRAY* psa) noexcept {
    VARTYPE vt = VT_EMPTY;
    return SUCCEEDED(SafeArrayGetVartype(psa, &vt)) ? vt : static_cast<VARTYPE>(VT_VARIANT);
}

}  // namespace detail

namespace {

// Folds ASCII letters only; other characters must match exactly.
OLECHAR Fold(OLECHAR c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<OLECHAR>(c - L'A' + L'a') : c;
}

bool SameName(const char* a, const OLECHAR* b) {
    // The cast through unsigned char keeps a char above 127 from being sign-extended into a
    // different OLECHAR.
    for (; *a && *b; ++a, ++b)
        if (Fold(static_cast<OLECHAR>(static_cast<unsigned char>(*a))) != Fold(*b))
            return false;
    // Both names must end together, so "Item" does not match "Items".
    return *a == 0 && *b == 0;
}

// Fills EXCEPINFO from the thread's error information (taken off the thread).
void FillExcepInfo(EXCEPINFO& info, HRESULT hr) {
    // Zeroed first, so that without error information the caller still gets null strings and a
    // valid scode.
    std::memset(&info, 0, sizeof info);
    info.scode = hr;
    IErrorInfo* error = nullptr;
    if (GetErrorInfo(0, &error) == S_OK && error) {
        error->GetSource(&info.bstrSource);
        error->GetDescription(&info.bstrDescription);
        error->GetHelpFile(&info.bstrHelpFile);
        error->GetHelpContext(&info.dwHelpContext);
        error->Release();
    }
}

}  // namespace

void NameExceptionSource(EXCEPINFO& info, const char* className) noexcept {
    if ((info.bstrSource && SysStringLen(info.bstrSource) != 0) || !className)
        return;
    const UINT length = static_cast<UINT>(std::strlen(className));
    BSTR name = SysAllocStringLen(nullptr, length);
    if (!name)
        return;
    for (UINT i = 0; i < length; ++i)
        name[i] = static_cast<OLECHAR>(static_cast<unsigned char>(className[i]));
    SysFreeString(info.bstrSource);
    info.bstrSource = name;
}

const DispatchMember* FindMember(std::span<const DispatchMember> table, DISPID id,
                                 WORD flags) noexcept {
    // A put by reference is also served by an entry declared as a plain property put. Flags are a
    // mask: a call with both method and property-get bits takes the first entry in table order
    // that has either.
    if (flags & DISPATCH_PROPERTYPUTREF)
        flags |= DISPATCH_PROPERTYPUT;
    for (const DispatchMember& m : table)
        if (m.dispid == id && (static_cast<WORD>(m.kind) & flags))
            return &m;
    return nullptr;
}

HRESULT GetIDsOfNamesFromTable(std::span<const DispatchMember> table, REFIID riid, LPOLESTR* names,
                               UINT count, DISPID* ids) noexcept {
    if (riid != GUID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (count == 0)
        return S_OK;
    if (!names || !ids)
        return E_POINTER;
    ids[0] = DISPID_UNKNOWN;
    if (names[0]) {
        for (const DispatchMember& m : table) {
            if (SameName(m.name, names[0])) {
                ids[0] = m.dispid;
                break;
            }
        }
    }
    // No member has named parameters.
    for (UINT i = 1; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    // One unresolved name fails the whole call, although ids is still filled in. Asking for a
    // known member plus one parameter name returns DISP_E_UNKNOWNNAME with the member's DISPID in
    // ids[0] and DISPID_UNKNOWN in ids[1].
    return (ids[0] == DISPID_UNKNOWN || count > 1) ? DISP_E_UNKNOWNNAME : S_OK;
}

HRESULT InvokeFromTable(std::span<const DispatchMember> table, IDispatch* self, DISPID id,
                        REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excepInfo, UINT* argErr) noexcept {
    if (riid != GUID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!params)
        return E_INVALIDARG;
    // Counts and arrays must agree before an entry reads them. Named arguments are part of cArgs,
    // so a property put with one value has cArgs 1 and cNamedArgs 1.
    if ((params->cArgs && !params->rgvarg) || params->cNamedArgs > params->cArgs ||
        (params->cNamedArgs && !params->rgdispidNamedArgs))
        return E_INVALIDARG;
    const DispatchMember* member = FindMember(table, id, flags);
    if (!member)
        return DISP_E_MEMBERNOTFOUND;
    if (result)
        VariantInit(result);

    // The entry can write the argument index without a null check, even when the caller did not
    // ask for it.
    UINT ignoredArgErr = 0;
    DispatchCall call{params, result, argErr ? argErr : &ignoredArgErr};
    // Error information left by an earlier call must not describe this one.
    SetErrorInfo(0, nullptr);
    HRESULT hr;
    // An exception must not reach the COM caller, and leaving this noexcept function would end the
    // process.
    try {
        hr = member->invoke(self, call);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (...) {
        hr = E_UNEXPECTED;
    }
    // A member failing with E_FAIL and methodFailed set comes back as DISP_E_EXCEPTION with E_FAIL
    // in scode. Without methodFailed or an EXCEPINFO to fill, the caller gets the plain HRESULT,
    // and error information set during the call stays on the thread.
    if (SUCCEEDED(hr) || !call.methodFailed || !excepInfo)
        return hr;
    FillExcepInfo(*excepInfo, hr);
    return DISP_E_EXCEPTION;
}

}  // namespace ke::atl
