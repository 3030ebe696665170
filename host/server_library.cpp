/*
 * Loads a COM server with dlopen and creates objects through its exported class-object function.
 * Objects made here run code from the library, so they must be released before the ServerLibrary
 * is destroyed.
 */
#include "host/server_library.h"

#include <dlfcn.h>

#include <stdexcept>

#include "platform/atl/com_ptr.h"

namespace ke::host {

ServerLibrary::ServerLibrary(const std::string& nativePath) : path_(nativePath) {
    handle_ = dlopen(nativePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        throw std::runtime_error(dlerror());
    getClassObject_ = reinterpret_cast<PFN_DllGetClassObject>(dlsym(handle_, "DllGetClassObject"));
    canUnloadNow_ = reinterpret_cast<PFN_DllCanUnloadNow>(dlsym(handle_, "DllCanUnloadNow"));
    if (!getClassObject_ || !canUnloadNow_) {
        // The destructor does not run when the constructor throws, so the handle is closed here.
        dlclose(handle_);
        throw std::runtime_error(nativePath +
                                 " does not export DllGetClassObject and DllCanUnloadNow");
    }
}

ServerLibrary::~ServerLibrary() {
    if (handle_)
        dlclose(handle_);
}

HRESULT ServerLibrary::CreateInstance(REFCLSID clsid, REFIID iid, void** out) const {
    CComPtr<IClassFactory> factory;
    HRESULT hr = GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    // The null outer object asks for no aggregation.
    return factory->CreateInstance(nullptr, iid, out);
}

}  // namespace ke::host
