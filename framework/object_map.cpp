#include "framework/object_map.h"

#include "feature_configuration/configuration_nodes.h"
#include "framework/framework.h"
#include "ke_common/type_name.h"

namespace ke::framework {

namespace {

// Each line names a class once; the map and the names are built from the same list. The full
// order: CFramework, CKeFileStorages, CKeFileStorage, CKeVariantConfiguration, CVelmList,
// CDataPackage, CKeDataPackages, CKeVariant, CKeVariants, CDataPackageAccess, CZipStorage,
// CFileSystemStorage, CKeDiagnostics, CFilePackageAccess, CConfigurationNodes, CVelmAccess,
// CKeVariantConfigurations, CKeZipStorageEnum, CKeStreamOnZip (class CKeStream),
// CKeStreamOnFile, CKeStorageOnFile, CKeStorageOnZip, CKeMemoryMonitor, CFilePackageFiles,
// CFilePackage, CFilePackageFile, CFilePackages, CVelm, CVelmFile, CVelmFileList.
#define KE_SERVER_CLASSES(X)         \
    X(CLSID_KeFramework, CFramework) \
    X(CLSID_KeConfigurationNodes, CConfigurationNodes)

#define KE_MAP_ENTRY(clsid, Class) OBJECT_ENTRY(clsid, Class),
#define KE_MAP_NAME(clsid, Class) KeTypeName<Class>(),

constinit ke::atl::ObjectMapEntry g_objectMap[] = {KE_SERVER_CLASSES(KE_MAP_ENTRY)};
constexpr const char* g_classNames[] = {KE_SERVER_CLASSES(KE_MAP_NAME)};
static_assert(std::size(g_objectMap) == std::size(g_classNames));

#undef KE_MAP_NAME
#undef KE_MAP_ENTRY
#undef KE_SERVER_CLASSES

}  // namespace

ke::atl::ObjectMap ServerObjectMap() noexcept {
    return g_objectMap;
}

std::span<const char* const> ServerObjectMapClassNames() noexcept {
    return g_classNames;
}

}  // namespace ke::framework
