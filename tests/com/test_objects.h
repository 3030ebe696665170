// Test doubles and owners for the COM runtime tests.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/com/com.h"
#include "platform/com/owner.h"

namespace ke::test {

// Owns a BSTR.
using Bstr = ke::Owner<OLECHAR, SysFreeString>;

inline Bstr MakeBstr(const std::wstring& text) {
    return Bstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}
inline std::wstring Text(BSTR b) {
    return std::wstring(b, SysStringLen(b));
}

// Owns a VARIANT and clears it at the end of the scope.
struct Variant : VARIANT {
    Variant() { VariantInit(this); }
    ~Variant() { VariantClear(this); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
};

// Owns a SAFEARRAY.
using Array = ke::Owner<SAFEARRAY, SafeArrayDestroy>;

// An object whose lifetime the test owns: it counts references and never deletes itself, so
// a test can check that every AddRef was matched. With a value set it also answers IDispatch
// and reports that value as its DISPID_VALUE property.
class CountingObject final : public IDispatch {
public:
    CountingObject() { VariantInit(&value_); }
    ~CountingObject() { VariantClear(&value_); }

    // 1 while only the test holds it.
    ULONG refs() const { return refs_.load(); }
    int invokes() const { return invokes_.load(); }
    void SetValue(const VARIANT& v) {
        VariantCopy(&value_, &v);
        dispatchable_ = true;
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || (dispatchable_ && riid == IID_IDispatch)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override { return --refs_; }

    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO*, UINT*) override {
        ++invokes_;
        if (id != DISPID_VALUE || (flags & DISPATCH_PROPERTYGET) == 0 || params == nullptr ||
            params->cArgs != 0)
            return DISP_E_MEMBERNOTFOUND;
        if (!dispatchable_ || result == nullptr)
            return DISP_E_MEMBERNOTFOUND;
        return VariantCopy(result, &value_);
    }

private:
    std::atomic<ULONG> refs_{1};
    std::atomic<int> invokes_{0};
    bool dispatchable_ = false;
    VARIANT value_;
};

}  // namespace ke::test
