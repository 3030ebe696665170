/*
 * Reaches the framework's services through an object's broker. FrameworkOf asks the broker for
 * IKeFramework and the other functions build on it, the zip and folder getters by way of
 * Framework4Of. Nothing is cached between calls, and a pointer that is returned is not null, so
 * callers may use it unchecked.
 */
#include "feature_datapackageaccess/framework_services.h"

#include "ke_common/errors/throw.h"

namespace ke::datapackage {

namespace {

// Throws E_NOINTERFACE for a framework that offers IKeFramework but not IKeFramework4.
CComPtr<IKeFramework4> Framework4Of(ISubsystemAccess* broker) {
    CComPtr<IKeFramework4> framework4 = FrameworkOf(broker).TryAs<IKeFramework4>();
    KE_THROW_IF_NO_INTERFACE(framework4.p, IKeFramework4);
    return framework4;
}

}  // namespace

CComPtr<IKeFramework> FrameworkOf(ISubsystemAccess* broker) {
    CComPtr<IKeFramework> framework;
    KE_THROW_IF_FAILED(
        broker->QueryFeature(IID_IKeFramework, reinterpret_cast<void**>(&framework)));
    KE_THROW_IF_NO_INTERFACE(framework.p, IKeFramework);
    return framework;
}

CComPtr<IKeConfigurationAccess2> ConfigurationAccessOf(ISubsystemAccess* broker, GetterCode code) {
    CComPtr<IKeConfigurationAccess> access;
    const HRESULT hr = FrameworkOf(broker)->get_KeConfigurationAccess(&access.p);
    // With kIgnored the getter's code is dropped and only the interface check below decides, so a
    // failure shows up as E_NOINTERFACE.
    if (code == GetterCode::kPassedOn)
        KE_THROW_IF_FAILED(hr);
    CComPtr<IKeConfigurationAccess2> access2 = access.TryAs<IKeConfigurationAccess2>();
    KE_THROW_IF_NO_INTERFACE(access2.p, IKeConfigurationAccess2);
    return access2;
}

CComPtr<IKeZipStorage> ZipStorageOf(ISubsystemAccess* broker) {
    CComPtr<IKeZipStorage> zip;
    KE_THROW_IF_FAILED(Framework4Of(broker)->get_KeZipStorage(&zip));
    KE_THROW_IF_NO_INTERFACE(zip.p, IKeZipStorage);
    return zip;
}

CComPtr<IKeFileSystemStorage> FolderStorageOf(ISubsystemAccess* broker) {
    CComPtr<IKeFileSystemStorage> folder;
    KE_THROW_IF_FAILED(Framework4Of(broker)->get_KeFileSystemStorage(&folder));
    KE_THROW_IF_NO_INTERFACE(folder.p, IKeFileSystemStorage);
    return folder;
}

}  // namespace ke::datapackage
