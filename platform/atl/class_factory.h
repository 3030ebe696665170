// The class factory that the object map hands out for every class. It holds no module lock
// of its own; LockServer(TRUE) takes one until LockServer(FALSE).
#pragma once

#include "platform/atl/com_object.h"
#include "platform/atl/object_root.h"

class CComClassFactory : public CComObjectRootEx<CComMultiThreadModel>, public IClassFactory {
public:
    BEGIN_COM_MAP(CComClassFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()

    void SetCreator(ke::atl::CreatorFn creator) noexcept { m_creator = creator; }

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer && iid != IID_IUnknown)
            return CLASS_E_NOAGGREGATION;
        if (!m_creator)
            return E_UNEXPECTED;
        return m_creator(outer, iid, ppv);
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock)
            ke::atl::GetModule().Lock();
        else
            ke::atl::GetModule().Unlock();
        return S_OK;
    }

private:
    ke::atl::CreatorFn m_creator = nullptr;
};
