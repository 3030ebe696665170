// VariantChangeType: Automation's coercions between the value types, text, interfaces and
// byte arrays, independent of the process locale.
#include <cstring>
#include <string>

#include "platform/com/runtime.h"
#include "platform/com/variant_number.h"
#include "platform/com/vartype_rules.h"

using ke::com_detail::FormatNumber;
using ke::com_detail::IsNumericType;
using ke::com_detail::IsValidVariantType;
using ke::com_detail::Number;
using ke::com_detail::ParseNumber;
using ke::com_detail::ReadNumber;
using ke::com_detail::ReplaceVariant;
using ke::com_detail::StoreNumber;

namespace {

// The length is passed explicitly, so the text need not end at a null character. Empty text also
// needs an allocation, and out is written after that has succeeded.
HRESULT StoreText(const std::wstring& text, VARIANT* out) {
    BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (b == nullptr)
        return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    out->bstrVal = b;
    return S_OK;
}

// `word` must be lower case, since folding is applied to `text` alone and covers just A to Z. Both
// must end together: "tru" stops with 'e' still left in "true", and "truest" stops with characters
// left in the text.
bool EqualsIgnoringCase(const OLECHAR* text, std::size_t length, const wchar_t* word) {
    std::size_t i = 0;
    for (; i < length && word[i] != 0; ++i) {
        const OLECHAR c = text[i] >= L'A' && text[i] <= L'Z' ? text[i] - L'A' + L'a' : text[i];
        if (c != word[i])
            return false;
    }
    return i == length && word[i] == 0;
}

// The words true and false are tried first, then the text is read as a number, where any non-zero
// value is true: " TRUE " and "2" both give VARIANT_TRUE.
HRESULT TextToBool(BSTR text, VARIANT* out) {
    std::size_t begin = 0, end = SysStringLen(text);
    while (begin < end && text[begin] == L' ')
        ++begin;
    while (end > begin && text[end - 1] == L' ')
        --end;
    // A null BSTR counts as empty text. The substitute avoids arithmetic on a null pointer, and
    // ParseNumber then refuses the empty range with DISP_E_TYPEMISMATCH.
    const OLECHAR* word = text == nullptr ? L"" : text + begin;
    for (const bool value : {true, false}) {
        if (EqualsIgnoringCase(word, end - begin, value ? L"true" : L"false")) {
            out->vt = VT_BOOL;
            out->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
    }
    Number n;
    const HRESULT hr = ParseNumber(word, end - begin, &n);
    return FAILED(hr) ? hr : StoreNumber(n, VT_BOOL, out);
}

// A BSTR and a one-dimensional VT_ARRAY|VT_UI1 convert into each other byte for byte.
HRESULT TextToBytes(BSTR text, VARIANT* out) {
    // The byte length is used, not the character count: OLECHAR is 4 bytes here, so "AB" becomes 8
    // array elements. The terminator is not included.
    const UINT bytes = SysStringByteLen(text);
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, bytes);
    if (array == nullptr)
        return E_OUTOFMEMORY;
    // An empty source may be a null BSTR, which must not be passed to memcpy.
    if (bytes != 0)
        std::memcpy(array->pvData, text, bytes);
    out->vt = VT_ARRAY | VT_UI1;
    out->parray = array;
    return S_OK;
}

HRESULT BytesToText(SAFEARRAY* array, VARIANT* out) {
    if (array == nullptr)
        return StoreText(std::wstring(), out);
    // Only a single dimension has one element count that can serve as the byte length.
    if (array->cDims != 1)
        return DISP_E_TYPEMISMATCH;
    // The bytes are taken over unchanged, with no widening to characters, so this undoes
    // TextToBytes.
    BSTR b =
        SysAllocStringByteLen(static_cast<LPCSTR>(array->pvData), array->rgsabound[0].cElements);
    if (b == nullptr)
        return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    out->bstrVal = b;
    return S_OK;
}

// `vt` is VT_DISPATCH or VT_UNKNOWN. An empty source or a null pointer gives a null interface of
// the requested type; otherwise QueryInterface supplies the reference that `out` then owns.
HRESULT ToInterface(const VARIANT& source, VARTYPE vt, VARIANT* out) {
    out->vt = vt;
    out->punkVal = nullptr;
    if (source.vt == VT_EMPTY)
        return S_OK;
    if (source.vt != VT_UNKNOWN && source.vt != VT_DISPATCH)
        return DISP_E_TYPEMISMATCH;
    if (source.punkVal == nullptr)
        return S_OK;
    const IID& iid = vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
    const HRESULT hr = source.punkVal->QueryInterface(iid, reinterpret_cast<void**>(&out->punkVal));
    // The caller clears `out` after a failure, so it must not hold a pointer that VariantClear
    // would release.
    if (FAILED(hr)) {
        out->vt = VT_EMPTY;
        out->punkVal = nullptr;
    }
    return hr;
}

// An object stands for its value property (DISPID_VALUE).
HRESULT FetchValue(const VARIANT& source, VARIANT* value) {
    // Both branches leave one counted reference here, by AddRef or by QueryInterface, so the
    // single Release below balances either.
    IDispatch* dispatch = nullptr;
    if (source.vt == VT_DISPATCH) {
        dispatch = source.pdispVal;
        if (dispatch != nullptr)
            dispatch->AddRef();
    } else if (source.punkVal != nullptr &&
               FAILED(source.punkVal->QueryInterface(IID_IDispatch,
                                                     reinterpret_cast<void**>(&dispatch)))) {
        dispatch = nullptr;
    }
    if (dispatch == nullptr)
        return DISP_E_TYPEMISMATCH;
    // A plain property read passes no arguments.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    const HRESULT hr = dispatch->Invoke(DISPID_VALUE, GUID_NULL, LOCALE_USER_DEFAULT,
                                        DISPATCH_PROPERTYGET, &none, value, nullptr, nullptr);
    dispatch->Release();
    return hr;
}

// Converts a source that is not a reference into `out` (VT_EMPTY on entry).
HRESULT Coerce(const VARIANT& source, USHORT flags, VARTYPE vt, VARIANT* out) {
    const VARTYPE from = source.vt;
    // The order of the tests matters from here on: special targets come first, then identical
    // types, arrays, interfaces and finally the numeric and text conversions.
    if (vt == VT_EMPTY)
        return S_OK;
    if (vt == VT_NULL) {
        if (from != VT_EMPTY && from != VT_NULL)
            return DISP_E_TYPEMISMATCH;
        out->vt = VT_NULL;
        return S_OK;
    }
    // Still reached although VariantChangeType copies equal types itself: a VT_BYREF | VT_I4
    // source has been dereferenced to VT_I4 by now.
    if (from == vt)
        return VariantCopy(out, &source);
    if (from == VT_NULL)
        return DISP_E_TYPEMISMATCH;
    // The two byte array conversions have to precede the test that refuses every other use of
    // arrays.
    if (vt == (VT_ARRAY | VT_UI1) && from == VT_BSTR)
        return TextToBytes(source.bstrVal, out);
    if (from == (VT_ARRAY | VT_UI1) && vt == VT_BSTR)
        return BytesToText(source.parray, out);
    if ((vt & VT_ARRAY) != 0 || (from & VT_ARRAY) != 0)
        return DISP_E_TYPEMISMATCH;
    // Handled before the value property is read, so a request for an interface gets the object
    // itself and not its value.
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN)
        return ToInterface(source, vt, out);

    if (from == VT_DISPATCH || from == VT_UNKNOWN) {
        if ((flags & VARIANT_NOVALUEPROP) != 0)
            return DISP_E_TYPEMISMATCH;
        // Holds what the object returned and is cleared on success and failure alike, since it may
        // own a string, an array or a reference.
        VARIANT value;
        VariantInit(&value);
        HRESULT hr = FetchValue(source, &value);
        // The value is taken once: an object whose value is an object does not convert.
        if (SUCCEEDED(hr))
            hr = VariantChangeType(out, &value, static_cast<USHORT>(flags | VARIANT_NOVALUEPROP),
                                   vt);
        VariantClear(&value);
        return hr;
    }

    // Either flag selects the words True and False; without them a boolean prints as -1 or 0.
    const bool alphaBool = (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) != 0;
    if (vt == VT_BSTR) {
        if (from == VT_EMPTY)
            return StoreText(std::wstring(), out);
        if (!IsNumericType(from))
            return DISP_E_TYPEMISMATCH;
        return StoreText(FormatNumber(ReadNumber(source), alphaBool), out);
    }
    if (!IsNumericType(vt))
        return DISP_E_TYPEMISMATCH;
    if (from == VT_BSTR) {
        if (vt == VT_BOOL)
            return TextToBool(source.bstrVal, out);
        Number n;
        const HRESULT hr = ParseNumber(source.bstrVal, SysStringLen(source.bstrVal), &n);
        return FAILED(hr) ? hr : StoreNumber(n, vt, out);
    }
    // VT_EMPTY passes although it is not numeric, because ReadNumber turns it into a number as
    // well.
    if (from != VT_EMPTY && !IsNumericType(from))
        return DISP_E_TYPEMISMATCH;
    return StoreNumber(ReadNumber(source), vt, out);
}

}  // namespace

KE_COM_API HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc,
                                     USHORT wFlags, VARTYPE vt) {
    if (pvargDest == nullptr || pvarSrc == nullptr)
        return E_INVALIDARG;
    if (!IsValidVariantType(pvarSrc->vt) || !IsValidVariantType(vt))
        return DISP_E_BADVARTYPE;

    // The result is built aside and only then replaces *pvargDest, which may be *pvarSrc and
    // stays as it was when the conversion fails.
    VARIANT result;
    // Must be VT_EMPTY before any work starts: Coerce relies on it, and the failure path clears it
    // whatever step failed.
    VariantInit(&result);
    HRESULT hr;
    // This also covers equal VT_BYREF types, where VariantCopy copies the pointer. A reference is
    // never produced from a different type.
    if (pvarSrc->vt == vt) {
        hr = VariantCopy(&result, pvarSrc);
    } else if ((vt & VT_BYREF) != 0) {
        hr = DISP_E_TYPEMISMATCH;
    } else {
        // An owned copy with any reference already followed, so Coerce never sees VT_BYREF and
        // *pvarSrc is left alone.
        VARIANT source;
        VariantInit(&source);
        hr = VariantCopyInd(&source, pvarSrc);
        if (SUCCEEDED(hr))
            hr = Coerce(source, wFlags, vt, &result);
        VariantClear(&source);
    }
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    // Ownership of the result passes on here: ReplaceVariant moves it into the destination, or
    // clears it if the destination cannot be cleared. Clearing it again would free its contents
    // twice.
    return ReplaceVariant(pvargDest, &result);
}
