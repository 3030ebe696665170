// Identities of the type libraries and of every coclass of the server.
#pragma once

#include "platform/com/guid.h"

// The type library of every dual interface, version 1.0.
KE_DEFINE_GUID(LIBID_KeFrameworkLib, "7b213b91-733e-498f-a149-58eb8a143791");
// The module's own type library, version 1.0 (class information of configurations, IKeVariant).
KE_DEFINE_GUID(LIBID_ke_framework_implLib, "d46bdeb2-e27e-4516-978c-a8c9fac25b28");
inline constexpr WORD kTypeLibMajorVersion = 1;
inline constexpr WORD kTypeLibMinorVersion = 0;

// Creatable classes, in the order of the object map.
KE_DEFINE_GUID(CLSID_KeFramework, "090a85f8-40c9-480c-bfbe-4315523d0896");
KE_DEFINE_GUID(CLSID_KeFileStorages, "17a0db35-d26a-4e5d-ac8b-0bd211659507");
KE_DEFINE_GUID(CLSID_KeFileStorage, "21b37b2d-6b01-48ea-a6a1-f1eabd11e5f4");
KE_DEFINE_GUID(CLSID_KeVariantConfiguration, "cbed0089-357d-4d79-9b18-fec9ac15be2f");
KE_DEFINE_GUID(CLSID_KeVelmList, "1959a4d4-f53a-403b-907c-9d32258f666d");
KE_DEFINE_GUID(CLSID_KeDataPackage, "298d7b02-79b5-47af-b672-6626b30086cf");
KE_DEFINE_GUID(CLSID_KeDataPackages, "226373f5-26b0-42a0-ab0f-d20497dbad7c");
KE_DEFINE_GUID(CLSID_KeVariant, "328052ef-4777-454d-9d2a-63c8d640f91c");
KE_DEFINE_GUID(CLSID_KeVariants, "e930c043-5a5d-4a87-9492-e58b6e750669");
KE_DEFINE_GUID(CLSID_KeDataPackageAccess, "a37ac994-0154-4875-b86f-d452b660f76e");
KE_DEFINE_GUID(CLSID_KeZipStorage, "3476fb19-24d4-4aa7-b686-b0d7ce935ce3");
KE_DEFINE_GUID(CLSID_KeFileSystemStorage, "ef5f83db-9a6b-4103-a0ea-44d6543f3c49");
KE_DEFINE_GUID(CLSID_KeDiagnostics, "e702fa38-e314-4842-84f7-c8e4ce4a87c3");
KE_DEFINE_GUID(CLSID_KeFilePackageAccess, "b00dce2e-614f-4875-9ec3-8e9cd0e96db3");
KE_DEFINE_GUID(CLSID_KeConfigurationNodes, "7a009150-2e28-4cd5-abfb-44abf506fb71");
KE_DEFINE_GUID(CLSID_KeVelmAccess, "a2893b12-5970-485b-9f15-7413e5f9789d");
KE_DEFINE_GUID(CLSID_KeVariantConfigurations, "63d45e18-493b-466c-b8d4-58947d81acca");
KE_DEFINE_GUID(CLSID_KeZipStorageEnum, "43531cdd-6cb0-4da6-b9d3-08dfbca26c2b");
KE_DEFINE_GUID(CLSID_KeStreamOnZip, "f84721c1-dc79-40b6-9343-f46fa963d9cf");
KE_DEFINE_GUID(CLSID_KeStreamOnFile, "2145c18a-0585-4931-94e2-57c181f0998f");
// Shares its value with CLSID_KeFileSystemStorage: a request by this identity always
// reaches the folder storage factory, which stands first in the map.
inline constexpr CLSID CLSID_KeStorageOnFile = CLSID_KeFileSystemStorage;
KE_DEFINE_GUID(CLSID_KeStorageOnZip, "95f9e3df-9746-497e-a2d8-e9aeb0690902");
KE_DEFINE_GUID(CLSID_KeMemoryMonitor, "51f02a6e-f9f3-43cb-9733-373ed1356a9a");
KE_DEFINE_GUID(CLSID_FilePackageFiles, "710f6be5-d34e-4cae-a7f0-55cbc7fb2854");
KE_DEFINE_GUID(CLSID_FilePackage, "c6a714db-ba37-43ec-9ed5-999b5bd8d37d");
KE_DEFINE_GUID(CLSID_FilePackageFile, "5b6a952d-f960-45df-b386-e61a910b94c8");
KE_DEFINE_GUID(CLSID_FilePackages, "2ffa9e16-07da-42cd-875c-0170b760fb7b");
KE_DEFINE_GUID(CLSID_KeVelm, "3ea6773f-f02d-449f-accf-e5b2c2d348fe");
KE_DEFINE_GUID(CLSID_KeVelmFile, "3c3862c1-53ec-4b61-b4a7-0e4114a85669");
KE_DEFINE_GUID(CLSID_KeVelmFileList, "c5eb2344-6a3e-406f-8542-1fa610324c94");

// Coclasses created only from inside the server (no object-map entry).
KE_DEFINE_GUID(CLSID_KeConfiguration, "5777f2e2-cdee-41ac-aed9-222d6418f9ad");
KE_DEFINE_GUID(CLSID_KeConfigurationAccess, "2362c73c-2f94-4c4c-a542-d88fe3aaeccb");
KE_DEFINE_GUID(CLSID_KeDiagnosticLog, "4a9b40a2-8e6e-469b-b8c4-be07a7fef6f5");
