/*
 * Expands one list of class identities and classes into two static arrays, the object map and the
 * type names beside it, and hands them out through two accessors. Cke_framework_implModule passes
 * the map to its CAtlDllModuleT base while static objects are still being constructed, so the
 * arrays have to be ready without start-up code of their own. An index means the same class in
 * both arrays, and a class added to the list enters both at once.
 */
#include "framework/object_map.h"

#include "diagnostics/diagnostics.h"
#include "diagnostics/memory_monitor.h"
#include "feature_configuration/configuration_nodes.h"
#include "feature_datapackageaccess/data_package.h"
#include "feature_datapackageaccess/data_package_access.h"
#include "feature_datapackageaccess/data_packages.h"
#include "feature_datapackageaccess/file_storage.h"
#include "feature_datapackageaccess/file_storages.h"
#include "feature_datapackageaccess/variant.h"
#include "feature_datapackageaccess/variant_configuration.h"
#include "feature_datapackageaccess/variant_configurations.h"
#include "feature_datapackageaccess/variants.h"
#include "feature_filepackage/file_package.h"
#include "feature_filepackage/file_package_access.h"
#include "feature_filepackage/file_package_file.h"
#include "feature_filepackage/file_package_files.h"
#include "feature_filepackage/file_packages.h"
#include "feature_omrikdeliverymarkuplanguage/velm.h"
#include "feature_omrikdeliverymarkuplanguage/velm_access.h"
#include "feature_omrikdeliverymarkuplanguage/velm_file.h"
#include "feature_omrikdeliverymarkuplanguage/velm_file_list.h"
#include "feature_omrikdeliverymarkuplanguage/velm_list.h"
#include "storage/file_system_storage.h"
#include "storage/storage_enum.h"
#include "storage/storage_on_file.h"
#include "storage/storage_on_zip.h"
#include "storage/stream_on_file.h"
#include "storage/stream_on_zip.h"
#include "storage/zip_storage.h"
#include "framework/framework.h"
#include "ke_common/log/type_name.h"

namespace ke::framework {

namespace {

// Each line names a class once; the map and the names are built from the same list. The full
// order: CFramework, CKeFileStorages, CKeFileStorage, CKeVariantConfiguration, CVelmList,
// CDataPackage, CKeDataPackages, CKeVariant, CKeVariants, CDataPackageAccess, CZipStorage,
// CFileSystemStorage, CKeDiagnostics, CFilePackageAccess, CConfigurationNodes, CVelmAccess,
// CKeVariantConfigurations, CKeZipStorageEnum, CKeStreamOnZip (class CKeStream),
// CKeStreamOnFile, CKeStorageOnFile, CKeStorageOnZip, CKeMemoryMonitor, CFilePackageFiles,
// CFilePackage, CFilePackageFile, CFilePackages, CVelm, CVelmFile, CVelmFileList.
#define KE_SERVER_CLASSES(X)                                      \
    X(CLSID_KeFramework, CFramework)                              \
    X(CLSID_KeFileStorages, CKeFileStorages)                      \
    X(CLSID_KeFileStorage, CKeFileStorage)                        \
    X(CLSID_KeVariantConfiguration, CKeVariantConfiguration)      \
    X(CLSID_KeVelmList, CVelmList)                                \
    X(CLSID_KeDataPackage, CDataPackage)                          \
    X(CLSID_KeDataPackages, CKeDataPackages)                      \
    X(CLSID_KeVariant, CKeVariant)                                \
    X(CLSID_KeVariants, CKeVariants)                              \
    X(CLSID_KeDataPackageAccess, CDataPackageAccess)              \
    X(CLSID_KeZipStorage, ke::storage::CZipStorage)               \
    X(CLSID_KeFileSystemStorage, ke::storage::CFileSystemStorage) \
    X(CLSID_KeDiagnostics, ke::diagnostics::CKeDiagnostics)       \
    X(CLSID_KeFilePackageAccess, CFilePackageAccess)              \
    X(CLSID_KeConfigurationNodes, CConfigurationNodes)            \
    X(CLSID_KeVelmAccess, CVelmAccess)                            \
    X(CLSID_KeVariantConfigurations, CKeVariantConfigurations)    \
    X(CLSID_KeZipStorageEnum, ke::storage::CKeZipStorageEnum)     \
    X(CLSID_KeStreamOnZip, ke::storage::CKeStreamOnZip)           \
    X(CLSID_KeStreamOnFile, ke::storage::CKeStreamOnFile)         \
    X(CLSID_KeStorageOnFile, ke::storage::CKeStorageOnFile)       \
    X(CLSID_KeStorageOnZip, ke::storage::CKeStorageOnZip)         \
    X(CLSID_KeMemoryMonitor, ke::diagnostics::CKeMemoryMonitor)   \
    X(CLSID_FilePackageFiles, CFilePackageFiles)                  \
    X(CLSID_FilePackage, CFilePackage)                            \
    X(CLSID_FilePackageFile, CFilePackageFile)                    \
    X(CLSID_FilePackages, CFilePackages)                          \
    X(CLSID_KeVelm, CVelm)                                        \
    X(CLSID_KeVelmFile, CVelmFile)                                \
    X(CLSID_KeVelmFileList, CVelmFileList)

// The comma belongs to the entry because the list puts nothing between its lines: the first
// becomes OBJECT_ENTRY(CLSID_KeFramework, CFramework), and the comma left after the last one is
// allowed in an initialiser.
#define KE_MAP_ENTRY(clsid, Class) OBJECT_ENTRY(clsid, Class),
// Takes clsid without using it, since the list passes two arguments to whichever macro it is
// given.
#define KE_MAP_NAME(clsid, Class) KeTypeName<Class>(),

// constinit makes the compiler refuse an entry that would need code at start-up. The constructor
// of g_module receives this map, and the order of dynamic initialisation between source files is
// not fixed, so entries filled in at run time might not be there yet.
constinit ke::atl::ObjectMapEntry g_objectMap[] = {KE_SERVER_CLASSES(KE_MAP_ENTRY)};
// Position alone ties a name to its entry: g_classNames[4] is the name of CVelmList, as
// g_objectMap[4] is the entry for CLSID_KeVelmList. KeTypeName must be usable at compile time for
// this to build.
constexpr const char* g_classNames[] = {KE_SERVER_CLASSES(KE_MAP_NAME)};
// Compares lengths only, 30 and 30 for the list above; the matching order comes from the shared
// list. It fails when one of the two macros yields more or less than one element for a line.
static_assert(std::size(g_objectMap) == std::size(g_classNames));

#undef KE_MAP_NAME
#undef KE_MAP_ENTRY
#undef KE_SERVER_CLASSES

}  // namespace

// Runs as an argument to the base of g_module, before that object is constructed, so it must not
// go through ServerModule().
ke::atl::ObjectMap ServerObjectMap() noexcept {
    return g_objectMap;
}

// The span views static storage: the caller frees nothing and may keep it while the library stays
// loaded.
std::span<const char* const> ServerObjectMapClassNames() noexcept {
    return g_classNames;
}

}  // namespace ke::framework
