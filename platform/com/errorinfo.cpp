// Per-thread error information: one slot per thread, shared by every library of the process
// because they all link this one.
#include "platform/com/error_object.h"
#include "platform/com/runtime.h"

namespace {

// Owns the thread's error object and releases it when the thread ends.
class ErrorSlot {
public:
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    ~ErrorSlot() { Replace(nullptr); }

    // Takes the reference that `info` carries; releases the previous object afterwards, so
    // that its release may itself set error information.
    void Replace(IErrorInfo* info) {
        IErrorInfo* old = info_;
        info_ = info;
        if (old != nullptr)
            old->Release();
    }
    IErrorInfo* Take() {
        IErrorInfo* info = info_;
        info_ = nullptr;
        return info;
    }

private:
    IErrorInfo* info_ = nullptr;
};

thread_local ErrorSlot t_errorSlot;

}  // namespace

KE_COM_API HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
    if (pperrinfo == nullptr)
        return E_INVALIDARG;
    *pperrinfo = ke::com_detail::NewErrorObject();
    return *pperrinfo != nullptr ? S_OK : E_OUTOFMEMORY;
}

KE_COM_API HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
    if (dwReserved != 0)
        return E_INVALIDARG;
    if (perrinfo != nullptr)
        perrinfo->AddRef();
    t_errorSlot.Replace(perrinfo);
    return S_OK;
}

KE_COM_API HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) {
    if (pperrinfo == nullptr || dwReserved != 0) {
        if (pperrinfo != nullptr)
            *pperrinfo = nullptr;
        return E_INVALIDARG;
    }
    *pperrinfo = t_errorSlot.Take();
    return *pperrinfo != nullptr ? S_OK : S_FALSE;
}
