// The eight framework interfaces. Each is a dual interface directly on IDispatch; a newer one
// repeats the slots of the one before and appends its own, and from IKeFramework5 on some
// repeated slots hand out a newer interface of the same child. Every method is a property
// getter with one out argument.
#pragma once

#include "platform/atl/dispatch_table.h"
#include "platform/com/automation.h"
#include "typelib/configuration.h"
#include "typelib/data_package_access.h"
#include "typelib/diagnostic_log.h"
#include "typelib/diagnostics.h"
#include "typelib/file_package.h"
#include "typelib/storage_factories.h"

#define KE_FRAMEWORK_GETTER(Name, Interface) STDMETHOD(get_##Name)(Interface * *out) PURE

struct IKeFramework : IDispatch {
    KE_FRAMEWORK_GETTER(KeConfigurationAccess, IKeConfigurationAccess);  // 7
    KE_FRAMEWORK_GETTER(KeDiagnosticLog, IKeDiagnosticLog);              // 8
};
KE_DECLARE_INTERFACE_ID(IKeFramework, "ad29f186-89af-4dde-ab6e-9d89f9bd956f");

struct IKeFramework2 : IDispatch {
    KE_FRAMEWORK_GETTER(KeConfigurationAccess, IKeConfigurationAccess);  // 7
    KE_FRAMEWORK_GETTER(KeDiagnosticLog, IKeDiagnosticLog);              // 8
    KE_FRAMEWORK_GETTER(KeDataPackageAccess, IKeDataPackageAccess);      // 9
    KE_FRAMEWORK_GETTER(OxletConfiguration, IKeConfiguration);           // 10
};
KE_DECLARE_INTERFACE_ID(IKeFramework2, "5806ed4b-6e30-4343-917b-3f4434046dc4");

struct IKeFramework3 : IDispatch {
    KE_FRAMEWORK_GETTER(KeConfigurationAccess, IKeConfigurationAccess);  // 7
    KE_FRAMEWORK_GETTER(KeDiagnosticLog, IKeDiagnosticLog);              // 8
    KE_FRAMEWORK_GETTER(KeDataPackageAccess, IKeDataPackageAccess);      // 9
    KE_FRAMEWORK_GETTER(OxletConfiguration, IKeConfiguration);           // 10
    KE_FRAMEWORK_GETTER(KeZipStorage, IKeZipStorage);                    // 11
};
KE_DECLARE_INTERFACE_ID(IKeFramework3, "280c52e1-c258-419b-86e7-303bf2e3a455");

struct IKeFramework4 : IDispatch {
    KE_FRAMEWORK_GETTER(KeConfigurationAccess, IKeConfigurationAccess);  // 7
    KE_FRAMEWORK_GETTER(KeDiagnosticLog, IKeDiagnosticLog);              // 8
    KE_FRAMEWORK_GETTER(KeDataPackageAccess, IKeDataPackageAccess);      // 9
    KE_FRAMEWORK_GETTER(OxletConfiguration, IKeConfiguration);           // 10
    KE_FRAMEWORK_GETTER(KeZipStorage, IKeZipStorage);                    // 11
    KE_FRAMEWORK_GETTER(KeFileSystemStorage, IKeFileSystemStorage);      // 12
};
KE_DECLARE_INTERFACE_ID(IKeFramework4, "c369c21b-0a58-43f4-9e4f-b269f7acbb24");

struct IKeFramework5 : IDispatch {
    KE_FRAMEWORK_GETTER(KeConfigurationAccess2, IKeConfigurationAccess2);  // 7
    KE_FRAMEWORK_GETTER(KeDiagnosticLog2, IKeDiagnosticLog2);              // 8
    KE_FRAMEWORK_GETTER(KeDataPackageAccess, IKeDataPackageAccess);        // 9
    KE_FRAMEWORK_GETTER(OxletConfiguration2, IKeConfiguration2);           // 10
    KE_FRAMEWORK_GETTER(KeZipStorage, IKeZipStorage);                      // 11
    KE_FRAMEWORK_GETTER(KeFileSystemStorage, IKeFileSystemStorage);        // 12
    KE_FRAMEWORK_GETTER(KeDataPackageControl, IKeDataPackageControl);      // 13
};
KE_DECLARE_INTERFACE_ID(IKeFramework5, "8b85911c-a5bb-46bd-af37-9c27cb285e59");

struct IKeFramework6 : IDispatch {
    KE_FRAMEWORK_GETTER(KeConfigurationAccess2, IKeConfigurationAccess2);  // 7
    KE_FRAMEWORK_GETTER(KeDiagnosticLog2, IKeDiagnosticLog2);              // 8
    KE_FRAMEWORK_GETTER(KeDataPackageAccess, IKeDataPackageAccess);        // 9
    KE_FRAMEWORK_GETTER(OxletConfiguration2, IKeConfiguration2);           // 10
    KE_FRAMEWORK_GETTER(KeZipStorage, IKeZipStorage);                      // 11
    KE_FRAMEWORK_GETTER(KeFileSystemStorage, IKeFileSystemStorage);        // 12
    KE_FRAMEWORK_GETTER(KeDataPackageControl, IKeDataPackageControl);      // 13
    KE_FRAMEWORK_GETTER(KeDiagnostics, IKeDiagnostics);                    // 14
};
KE_DECLARE_INTERFACE_ID(IKeFramework6, "9a2aa1b5-4426-4f67-b3f8-90ec1b1388ba");

struct IKeFramework7 : IDispatch {
    KE_FRAMEWORK_GETTER(KeConfigurationAccess2, IKeConfigurationAccess2);  // 7
    KE_FRAMEWORK_GETTER(KeDiagnosticLog2, IKeDiagnosticLog2);              // 8
    KE_FRAMEWORK_GETTER(KeDataPackageAccess, IKeDataPackageAccess);        // 9
    KE_FRAMEWORK_GETTER(OxletConfiguration2, IKeConfiguration2);           // 10
    KE_FRAMEWORK_GETTER(KeZipStorage, IKeZipStorage);                      // 11
    KE_FRAMEWORK_GETTER(KeFileSystemStorage, IKeFileSystemStorage);        // 12
    KE_FRAMEWORK_GETTER(KeDataPackageControl, IKeDataPackageControl);      // 13
    KE_FRAMEWORK_GETTER(KeDiagnostics, IKeDiagnostics);                    // 14
    KE_FRAMEWORK_GETTER(KeFilePackageAccess, IKeFilePackageAccess);        // 15
};
KE_DECLARE_INTERFACE_ID(IKeFramework7, "6cd12bff-fbc0-4301-8ab1-e4dafb02469b");

struct IKeFramework8 : IDispatch {
    KE_FRAMEWORK_GETTER(KeConfigurationAccess2, IKeConfigurationAccess2);  // 7
    KE_FRAMEWORK_GETTER(KeDiagnosticLog3, IKeDiagnosticLog3);              // 8
    KE_FRAMEWORK_GETTER(KeDataPackageAccess, IKeDataPackageAccess);        // 9
    KE_FRAMEWORK_GETTER(OxletConfiguration2, IKeConfiguration2);           // 10
    KE_FRAMEWORK_GETTER(KeZipStorage, IKeZipStorage);                      // 11
    KE_FRAMEWORK_GETTER(KeFileSystemStorage, IKeFileSystemStorage);        // 12
    KE_FRAMEWORK_GETTER(KeDataPackageControl2, IKeDataPackageControl2);    // 13
    KE_FRAMEWORK_GETTER(KeDiagnostics, IKeDiagnostics);                    // 14
    KE_FRAMEWORK_GETTER(KeFilePackageAccess, IKeFilePackageAccess);        // 15
};
KE_DECLARE_INTERFACE_ID(IKeFramework8, "609facea-df34-4f21-aa9c-968866af2d96");

#undef KE_FRAMEWORK_GETTER

// Dispatch tables: every getter is a property named after its getter without get_.
KE_DISPATCH_TABLE(IKeFramework, KE_DISP_GET(IKeFramework, get_KeConfigurationAccess),
                  KE_DISP_GET(IKeFramework, get_KeDiagnosticLog));
KE_DISPATCH_TABLE(IKeFramework2, KE_DISP_GET(IKeFramework2, get_KeConfigurationAccess),
                  KE_DISP_GET(IKeFramework2, get_KeDiagnosticLog),
                  KE_DISP_GET(IKeFramework2, get_KeDataPackageAccess),
                  KE_DISP_GET(IKeFramework2, get_OxletConfiguration));
KE_DISPATCH_TABLE(IKeFramework3, KE_DISP_GET(IKeFramework3, get_KeConfigurationAccess),
                  KE_DISP_GET(IKeFramework3, get_KeDiagnosticLog),
                  KE_DISP_GET(IKeFramework3, get_KeDataPackageAccess),
                  KE_DISP_GET(IKeFramework3, get_OxletConfiguration),
                  KE_DISP_GET(IKeFramework3, get_KeZipStorage));
KE_DISPATCH_TABLE(IKeFramework4, KE_DISP_GET(IKeFramework4, get_KeConfigurationAccess),
                  KE_DISP_GET(IKeFramework4, get_KeDiagnosticLog),
                  KE_DISP_GET(IKeFramework4, get_KeDataPackageAccess),
                  KE_DISP_GET(IKeFramework4, get_OxletConfiguration),
                  KE_DISP_GET(IKeFramework4, get_KeZipStorage),
                  KE_DISP_GET(IKeFramework4, get_KeFileSystemStorage));
KE_DISPATCH_TABLE(IKeFramework5, KE_DISP_GET(IKeFramework5, get_KeConfigurationAccess2),
                  KE_DISP_GET(IKeFramework5, get_KeDiagnosticLog2),
                  KE_DISP_GET(IKeFramework5, get_KeDataPackageAccess),
                  KE_DISP_GET(IKeFramework5, get_OxletConfiguration2),
                  KE_DISP_GET(IKeFramework5, get_KeZipStorage),
                  KE_DISP_GET(IKeFramework5, get_KeFileSystemStorage),
                  KE_DISP_GET(IKeFramework5, get_KeDataPackageControl));
KE_DISPATCH_TABLE(IKeFramework6, KE_DISP_GET(IKeFramework6, get_KeConfigurationAccess2),
                  KE_DISP_GET(IKeFramework6, get_KeDiagnosticLog2),
                  KE_DISP_GET(IKeFramework6, get_KeDataPackageAccess),
                  KE_DISP_GET(IKeFramework6, get_OxletConfiguration2),
                  KE_DISP_GET(IKeFramework6, get_KeZipStorage),
                  KE_DISP_GET(IKeFramework6, get_KeFileSystemStorage),
                  KE_DISP_GET(IKeFramework6, get_KeDataPackageControl),
                  KE_DISP_GET(IKeFramework6, get_KeDiagnostics));
KE_DISPATCH_TABLE(IKeFramework7, KE_DISP_GET(IKeFramework7, get_KeConfigurationAccess2),
                  KE_DISP_GET(IKeFramework7, get_KeDiagnosticLog2),
                  KE_DISP_GET(IKeFramework7, get_KeDataPackageAccess),
                  KE_DISP_GET(IKeFramework7, get_OxletConfiguration2),
                  KE_DISP_GET(IKeFramework7, get_KeZipStorage),
                  KE_DISP_GET(IKeFramework7, get_KeFileSystemStorage),
                  KE_DISP_GET(IKeFramework7, get_KeDataPackageControl),
                  KE_DISP_GET(IKeFramework7, get_KeDiagnostics),
                  KE_DISP_GET(IKeFramework7, get_KeFilePackageAccess));
KE_DISPATCH_TABLE(IKeFramework8, KE_DISP_GET(IKeFramework8, get_KeConfigurationAccess2),
                  KE_DISP_GET(IKeFramework8, get_KeDiagnosticLog3),
                  KE_DISP_GET(IKeFramework8, get_KeDataPackageAccess),
                  KE_DISP_GET(IKeFramework8, get_OxletConfiguration2),
                  KE_DISP_GET(IKeFramework8, get_KeZipStorage),
                  KE_DISP_GET(IKeFramework8, get_KeFileSystemStorage),
                  KE_DISP_GET(IKeFramework8, get_KeDataPackageControl2),
                  KE_DISP_GET(IKeFramework8, get_KeDiagnostics),
                  KE_DISP_GET(IKeFramework8, get_KeFilePackageAccess));
