// The two exports of the server; everything else of the library is hidden.
#include "framework/module.h"

KE_COM_API HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv) {
    return ke::framework::ServerModule().DllGetClassObject(clsid, iid, ppv);
}

KE_COM_API HRESULT DllCanUnloadNow() {
    return ke::framework::ServerModule().DllCanUnloadNow();
}
