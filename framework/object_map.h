// The server's object map: one entry per creatable class, in the fixed order of the map.
// Classes that do not exist yet are simply absent; the first entry whose class identity
// matches a request wins (so the folder storage class, standing before the folder storage
// form that shares its identity, is the one created).
#pragma once

#include <span>

#include "platform/atl/object_map.h"

namespace ke::framework {

ke::atl::ObjectMap ServerObjectMap() noexcept;
// The type name ("class CFramework") of each entry, parallel to the map.
std::span<const char* const> ServerObjectMapClassNames() noexcept;

}  // namespace ke::framework
