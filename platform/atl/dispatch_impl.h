// IDispatch of a dual interface, served from the interface's dispatch table. There is no type
// information: GetTypeInfoCount answers 0 and GetTypeInfo E_NOTIMPL. The IID, library and
// version arguments are accepted for the shape of the declarations and not used.
#pragma once

#include "platform/atl/com_object.h"
#include "platform/atl/dispatch_table.h"

template <class I, const IID* piid = &ke::uuidof<I>(), const GUID* plibid = &GUID_NULL,
          WORD wMajor = 1, WORD wMinor = 0>
class IDispatchImpl : public I {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                               DISPID* ids) override {
        return ke::atl::GetIDsOfNamesFromTable(Members(), riid, names, count, ids);
    }
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override {
        const HRESULT hr =
            ke::atl::InvokeFromTable(Members(), static_cast<IDispatch*>(static_cast<I*>(this)), id,
                                     riid, flags, params, result, excepInfo, argErr);
        // A failure whose error information names no source is this object's class's own.
        if (hr == DISP_E_EXCEPTION && excepInfo)
            if (const auto* named = dynamic_cast<const ke::atl::NamedObject*>(this))
                ke::atl::NameExceptionSource(*excepInfo, named->ObjectClassName());
        return hr;
    }

private:
    static std::span<const ke::atl::DispatchMember> Members() noexcept {
        return ke::atl::DispatchTable<I>::members;
    }
};
