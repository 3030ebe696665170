// The two exports of the log library stand-in, served from its one-class object map.
#include "hesk/hesk_manager.h"
#include "hesk/test_hooks.h"
#include "platform/atl/object_map.h"

namespace {

ke::atl::ObjectMapEntry g_objectMap[] = {
    OBJECT_ENTRY(CLSID_HeskLogManager, hesk::CHeskLogManager),
};

class CHeskModule : public CAtlDllModuleT<CHeskModule> {
public:
    // Runs while g_module is constructed. The object map stands above it in the same source file
    // and is therefore initialised first.
    CHeskModule() noexcept : CAtlDllModuleT(g_objectMap) { hesk::TraceCall("Load"); }
    ~CHeskModule() { hesk::TraceCall("Unload"); }
};

CHeskModule g_module;

}  // namespace

KE_COM_API HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv) {
    hesk::TraceCall("DllGetClassObject");
    // A forced failure still clears the caller's pointer, so nobody is left with a stale interface
    // next to E_FAIL. Otherwise the module looks up the class.
    if (hesk::ShouldFail("DllGetClassObject")) {
        if (ppv)
            *ppv = nullptr;
        return E_FAIL;
    }
    return g_module.DllGetClassObject(clsid, iid, ppv);
}

KE_COM_API HRESULT DllCanUnloadNow() {
    return g_module.DllCanUnloadNow();
}
