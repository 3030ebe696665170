/*
 * Implements the error record that is written through ICreateErrorInfo and read through
 * IErrorInfo, both on the same object. Setters and getters work on shared fields under one mutex,
 * while the reference count is atomic and stays outside it. Texts are copied on the way in and
 * again on the way out, so callers never hold a pointer into the object. The record is born with
 * one reference and deletes itself when the last is released.
 */
#include "platform/com/error_object.h"

#include <atomic>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "platform/com/runtime.h"

namespace ke::com_detail {

namespace {

// One object answers both interfaces; the IUnknown methods defined here override those of
// both bases. IErrorInfo's pointer is the object's IUnknown identity.
class ErrorObject final : public IErrorInfo, public ICreateErrorInfo {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        // Each base has its own IUnknown part, so the cast decides which vtable the caller gets; a
        // bare void* of this would be wrong for ICreateErrorInfo.
        if (riid == IID_IUnknown || riid == IID_IErrorInfo) {
            *ppv = static_cast<IErrorInfo*>(this);
        } else if (riid == IID_ICreateErrorInfo) {
            *ppv = static_cast<ICreateErrorInfo*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override {
        return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        // A local copy, since refs_ no longer exists after the delete.
        return left;
    }

    // IErrorInfo
    STDMETHODIMP GetGUID(GUID* pGUID) override {
        if (pGUID == nullptr)
            return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        *pGUID = guid_;
        return S_OK;
    }
    STDMETHODIMP GetSource(BSTR* out) override { return Get(source_, out); }
    STDMETHODIMP GetDescription(BSTR* out) override { return Get(description_, out); }
    STDMETHODIMP GetHelpFile(BSTR* out) override { return Get(helpFile_, out); }
    STDMETHODIMP GetHelpContext(DWORD* out) override {
        if (out == nullptr)
            return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        *out = helpContext_;
        return S_OK;
    }

    // ICreateErrorInfo
    STDMETHODIMP SetGUID(REFGUID rguid) override {
        std::lock_guard lock(mutex_);
        guid_ = rguid;
        return S_OK;
    }
    STDMETHODIMP SetSource(LPOLESTR text) override { return Set(source_, text); }
    STDMETHODIMP SetDescription(LPOLESTR text) override { return Set(description_, text); }
    STDMETHODIMP SetHelpFile(LPOLESTR text) override { return Set(helpFile_, text); }
    STDMETHODIMP SetHelpContext(DWORD value) override {
        std::lock_guard lock(mutex_);
        helpContext_ = value;
        return S_OK;
    }

private:
    using Text = std::optional<std::wstring>;

    // Private, so the object cannot live on the stack or be deleted from outside; Release is the
    // way to end it.
    ~ErrorObject() = default;

    HRESULT Get(const Text& field, BSTR* out) {
        if (out == nullptr)
            return E_INVALIDARG;
        // Held during the allocation too, so a setter cannot swap the text away while it is being
        // copied.
        std::lock_guard lock(mutex_);
        *out = nullptr;
        if (!field)
            return S_OK;  // never set: a null BSTR
        *out = SysAllocStringLen(field->data(), static_cast<UINT>(field->size()));
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    // The copy is made before the lock is taken, so running out of memory leaves the old text in
    // place. The catch keeps the exception from crossing the COM boundary. A null text returns the
    // field to its unset state.
    HRESULT Set(Text& field, LPOLESTR text) try {
        Text value;
        if (text != nullptr)
            value.emplace(text);
        std::lock_guard lock(mutex_);
        // The old text moves into value, which was declared before the lock and is therefore freed
        // after the mutex is released.
        field.swap(value);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }

    std::atomic<ULONG> refs_{1};
    std::mutex mutex_;
    GUID guid_ = GUID_NULL;
    Text source_, description_, helpFile_;
    DWORD helpContext_ = 0;
};

}  // namespace

// The caller owns the initial reference and must not add one for itself. Returns null when memory
// runs out.
ICreateErrorInfo* NewErrorObject() {
    return new (std::nothrow) ErrorObject();
}

}  // namespace ke::com_detail
