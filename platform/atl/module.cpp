#include "platform/atl/module.h"

#include <type_traits>

namespace ke::atl {

// Trivially destructible and constant-initialised: no static initialisation or destruction
// order can leave an object without its module.
static_assert(std::is_trivially_destructible_v<Module>);
namespace {
constinit Module g_module;
}  // namespace

Module& GetModule() noexcept {
    return g_module;
}

}  // namespace ke::atl
