#include "framework/module.h"

#include "framework/object_map.h"
#include "typelib/ids.h"

namespace ke::framework {

Cke_framework_implModule::Cke_framework_implModule() noexcept
    : CAtlDllModuleT(ServerObjectMap()), libid_(LIBID_ke_framework_implLib) {}

namespace {
// Constructed first among the server's own static objects; its destructor releases the cached
// class factories at unload.
Cke_framework_implModule g_module;
}  // namespace

Cke_framework_implModule& ServerModule() noexcept {
    return g_module;
}

}  // namespace ke::framework
