/*
 * Serves class factories from an object map and runs the map's start and end hooks. A factory is
 * created at the first request for its CLSID and cached in the map entry, which holds one
 * reference until TermObjectMap releases it. Requests that find a cached factory take no lock.
 */
#include "platform/atl/object_map.h"

#include "platform/atl/class_factory.h"

namespace ke::atl {

namespace {

HRESULT MakeFactory(CreatorFn creator, IUnknown** out) noexcept {
    CComPtr<CComObjectNoLock<CComClassFactory>> factory;
    HRESULT hr = ObjectFactory::New(factory);
    if (FAILED(hr))
        return hr;
    // The creator is set before the factory is published, so no other thread can see a factory
    // without one.
    factory->SetCreator(creator);
    *out = factory->GetUnknown();
    (*out)->AddRef();
    return S_OK;
}

}  // namespace

HRESULT GetClassObject(ObjectMap map, REFCLSID clsid, REFIID iid, void** ppv) noexcept {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    for (ObjectMapEntry& entry : map) {
        if (*entry.clsid != clsid)
            continue;
        IUnknown* factory = entry.cachedFactory.load(std::memory_order_acquire);
        if (!factory) {
            CComCritSecLock<CComCriticalSection> lock(GetModule().ComModuleLock());
            // Another thread may have stored the factory while this one waited for the lock;
            // without the second look it would be created twice and one reference lost.
            factory = entry.cachedFactory.load(std::memory_order_acquire);
            if (!factory) {
                HRESULT hr = MakeFactory(entry.createInstance, &factory);
                if (FAILED(hr))
                    return hr;
                entry.cachedFactory.store(factory, std::memory_order_release);
            }
        }
        HRESULT hr = factory->QueryInterface(iid, ppv);
        // A success without a pointer is turned into a failure, so callers can rely on *ppv after
        // success.
        if (SUCCEEDED(hr) && !*ppv)
            hr = CLASS_E_CLASSNOTAVAILABLE;
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CanUnloadNow() noexcept {
    return GetModule().GetLockCount() == 0 ? S_OK : S_FALSE;
}

void InitObjectMap(ObjectMap map) noexcept {
    for (ObjectMapEntry& entry : map)
        if (entry.objectMain)
            entry.objectMain(true);
}

void TermObjectMap(ObjectMap map) noexcept {
    for (ObjectMapEntry& entry : map)
        if (entry.objectMain)
            entry.objectMain(false);
    // The exchange empties the entry, so a repeated call does not release the factory twice.
    for (ObjectMapEntry& entry : map)
        if (IUnknown* factory = entry.cachedFactory.exchange(nullptr))
            factory->Release();
}

}  // namespace ke::atl
