// IProvideClassInfo2 without type information, and ISupportErrorInfo over a list of IIDs.
#pragma once

#include "platform/com/com.h"

template <const CLSID* pcoclsid, const IID* psrcid, const GUID* plibid = &GUID_NULL,
          WORD wMajor = 1, WORD wMinor = 0>
class IProvideClassInfo2Impl : public IProvideClassInfo2 {
public:
    STDMETHODIMP GetClassInfo(ITypeInfo** info) override {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        return E_NOTIMPL;
    }
    // GUIDKIND_DEFAULT_SOURCE_DISP_IID gives the outgoing interface; any other kind
    // E_INVALIDARG with a zeroed GUID.
    STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override {
        if (!guid)
            return E_POINTER;
        *guid = GUID_NULL;
        if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID)
            return E_INVALIDARG;
        *guid = *psrcid;
        return S_OK;
    }
};

// S_OK for the listed interfaces, S_FALSE for any other.
template <const IID*... piids>
class ISupportErrorInfoImpl : public ISupportErrorInfo {
public:
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override {
        return ((iid == *piids) || ...) ? S_OK : S_FALSE;
    }
};
