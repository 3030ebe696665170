// The framework's services as data package objects reach them: through the object's broker,
// which hands out the framework for IKeFramework. Each call asks anew; failures are thrown
// (the broker's code, or E_NOINTERFACE for a framework without the interface asked for).
#pragma once

#include "platform/atl/com_ptr.h"
#include "typelib/framework.h"
#include "typelib/subsystem_access.h"

namespace ke::datapackage {

CComPtr<IKeFramework> FrameworkOf(ISubsystemAccess* broker);

// Whether a failure of the framework's configuration access getter is thrown with its own code,
// or only the missing access counts.
enum class GetterCode { kPassedOn, kIgnored };
// The framework's configuration access (IKeFramework slot 7) as IKeConfigurationAccess2;
// E_NOINTERFACE is thrown without one.
CComPtr<IKeConfigurationAccess2> ConfigurationAccessOf(ISubsystemAccess* broker, GetterCode code);

CComPtr<IKeZipStorage> ZipStorageOf(ISubsystemAccess* broker);
CComPtr<IKeFileSystemStorage> FolderStorageOf(ISubsystemAccess* broker);

}  // namespace ke::datapackage
