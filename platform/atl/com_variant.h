// An owned VARIANT, layout-compatible with VARIANT so that arrays of it can be handed to
// IDispatch::Invoke. Copies are deep (VariantCopy); moves steal. Constructors throw
// std::bad_alloc when a value cannot be copied (ke::atl::HResultError for other copy failures).
#pragma once

#include <new>
#include <string_view>
#include <utility>

#include "platform/atl/hr_error.h"
#include "platform/com/runtime.h"

class CComVariant : public VARIANT {
public:
    CComVariant() noexcept { VariantInit(this); }
    CComVariant(const VARIANT& src) : CComVariant() { Check(VariantCopy(this, &src)); }
    CComVariant(const CComVariant& src) : CComVariant(static_cast<const VARIANT&>(src)) {}
    CComVariant(CComVariant&& src) noexcept : VARIANT(src) { VariantInit(&src); }

    CComVariant(bool v) noexcept : CComVariant() {
        vt = VT_BOOL;
        boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    }
    CComVariant(BYTE v) noexcept : CComVariant() {
        vt = VT_UI1;
        bVal = v;
    }
    CComVariant(SHORT v) noexcept : CComVariant() {
        vt = VT_I2;
        iVal = v;
    }
    CComVariant(LONG v, VARTYPE type = VT_I4) noexcept : CComVariant() {
        vt = type == VT_ERROR ? VT_ERROR : VT_I4;
        lVal = v;
    }
    CComVariant(ULONG v) noexcept : CComVariant() {
        vt = VT_UI4;
        ulVal = v;
    }
    CComVariant(LONGLONG v) noexcept : CComVariant() {
        vt = VT_I8;
        llVal = v;
    }
    CComVariant(float v) noexcept : CComVariant() {
        vt = VT_R4;
        fltVal = v;
    }
    CComVariant(double v, VARTYPE type = VT_R8) noexcept : CComVariant() {
        vt = type == VT_DATE ? VT_DATE : VT_R8;
        dblVal = v;
    }
    // Text: a copy as VT_BSTR. A null pointer gives a null VT_BSTR.
    CComVariant(LPCOLESTR text) : CComVariant() {
        SetText(text, text ? std::wcslen(text) : 0, text);
    }
    CComVariant(std::wstring_view text) : CComVariant() {
        SetText(text.data(), text.size(), text.data() ? text.data() : L"");
    }
    // Interfaces: the pointer with a reference of its own.
    CComVariant(IDispatch* p) noexcept : CComVariant() {
        vt = VT_DISPATCH;
        pdispVal = p;
        if (p)
            p->AddRef();
    }
    CComVariant(IUnknown* p) noexcept : CComVariant() {
        vt = VT_UNKNOWN;
        punkVal = p;
        if (p)
            p->AddRef();
    }
    // An array: a deep copy as VT_ARRAY | its element type.
    CComVariant(const SAFEARRAY* array) : CComVariant() {
        if (!array)
            return;
        VARTYPE element = VT_EMPTY;
        SAFEARRAY* copy = nullptr;
        Check(SafeArrayGetVartype(const_cast<SAFEARRAY*>(array), &element));
        Check(SafeArrayCopy(const_cast<SAFEARRAY*>(array), &copy));
        vt = static_cast<VARTYPE>(VT_ARRAY | element);
        parray = copy;
    }

    ~CComVariant() { VariantClear(this); }

    CComVariant& operator=(const CComVariant& src) {
        if (this != &src)
            CComVariant(src).Swap(*this);
        return *this;
    }
    CComVariant& operator=(CComVariant&& src) noexcept {
        CComVariant(std::move(src)).Swap(*this);
        return *this;
    }

    HRESULT Clear() noexcept { return VariantClear(this); }
    HRESULT Copy(const VARIANT* src) noexcept {
        if (!src)
            return E_POINTER;
        return VariantCopy(this, src);
    }
    // Takes over src; src is left empty.
    HRESULT Attach(VARIANT* src) noexcept {
        if (!src)
            return E_POINTER;
        HRESULT hr = VariantClear(this);
        if (FAILED(hr))
            return hr;
        static_cast<VARIANT&>(*this) = *src;
        src->vt = VT_EMPTY;
        return S_OK;
    }
    // Hands the value over to dest (cleared first); this is left empty.
    HRESULT Detach(VARIANT* dest) noexcept {
        if (!dest)
            return E_POINTER;
        HRESULT hr = VariantClear(dest);
        if (FAILED(hr))
            return hr;
        *dest = *this;
        vt = VT_EMPTY;
        return S_OK;
    }
    HRESULT CopyTo(BSTR* out) const noexcept {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (vt != VT_BSTR)
            return DISP_E_TYPEMISMATCH;
        if (!bstrVal)
            return S_OK;
        *out = SysAllocStringLen(bstrVal, SysStringLen(bstrVal));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    // Converts in place, or from src into this.
    HRESULT ChangeType(VARTYPE type, const VARIANT* src = nullptr) noexcept {
        CComVariant result;
        HRESULT hr = VariantChangeType(&result, src ? src : this, 0, type);
        if (SUCCEEDED(hr))
            result.Swap(*this);
        return hr;
    }

    void Swap(CComVariant& other) noexcept {
        std::swap(static_cast<VARIANT&>(*this), static_cast<VARIANT&>(other));
    }

private:
    static void Check(HRESULT hr) { ke::atl::CheckHResult(hr); }
    void SetText(const OLECHAR* text, std::size_t length, const void* wanted) {
        vt = VT_BSTR;
        bstrVal = nullptr;
        if (!wanted)
            return;
        bstrVal = SysAllocStringLen(text, static_cast<UINT>(length));
        if (!bstrVal) {
            vt = VT_EMPTY;
            throw std::bad_alloc();
        }
    }
};
static_assert(sizeof(CComVariant) == sizeof(VARIANT));
