// The object map of a binary: one entry per creatable class, from which the binary serves
// DllGetClassObject and DllCanUnloadNow.
//
//     ke::atl::ObjectMapEntry g_objectMap[] = {
//         OBJECT_ENTRY(CLSID_KeThing, CThing),
//         ...
//     };
//     ke::atl::GetClassObject(g_objectMap, clsid, iid, ppv);
#pragma once

#include <atomic>
#include <span>

#include "platform/atl/com_object.h"

namespace ke::atl {

struct ObjectMapEntry {
    const CLSID* clsid;
    CreatorFn createInstance;
    void (*objectMain)(bool starting);
    // The class factory (one reference), made on first request and kept until unload.
    std::atomic<IUnknown*> cachedFactory{nullptr};
};

using ObjectMap = std::span<ObjectMapEntry>;

// The first entry whose class identity matches wins. E_POINTER for a null out pointer,
// CLASS_E_CLASSNOTAVAILABLE for an unknown class or a factory that yields no pointer.
HRESULT GetClassObject(ObjectMap map, REFCLSID clsid, REFIID iid, void** ppv) noexcept;
// S_OK when no object of this binary is alive and no client holds it locked, else S_FALSE.
HRESULT CanUnloadNow() noexcept;
// The load hook of every entry with true, in map order.
void InitObjectMap(ObjectMap map) noexcept;
// The hooks with false, then the cached class factories are released.
void TermObjectMap(ObjectMap map) noexcept;

}  // namespace ke::atl

#define OBJECT_ENTRY(clsid, Class) \
    { &clsid, &Class::_CreatorClass::CreateInstance, &Class::ObjectMain }

// A DLL's module: runs the map's load hooks when constructed and its unload steps when
// destroyed, and serves the two exports.
template <class T>
class CAtlDllModuleT {
public:
    explicit CAtlDllModuleT(ke::atl::ObjectMap map) noexcept : m_map(map) {
        ke::atl::InitObjectMap(m_map);
    }
    ~CAtlDllModuleT() { ke::atl::TermObjectMap(m_map); }
    CAtlDllModuleT(const CAtlDllModuleT&) = delete;
    CAtlDllModuleT& operator=(const CAtlDllModuleT&) = delete;

    HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv) noexcept {
        return ke::atl::GetClassObject(m_map, clsid, iid, ppv);
    }
    HRESULT DllCanUnloadNow() noexcept { return ke::atl::CanUnloadNow(); }

    LONG Lock() noexcept { return ke::atl::GetModule().Lock(); }
    LONG Unlock() noexcept { return ke::atl::GetModule().Unlock(); }
    LONG GetLockCount() const noexcept { return ke::atl::GetModule().GetLockCount(); }

private:
    ke::atl::ObjectMap m_map;
};
