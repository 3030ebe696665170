// The server's module: the lock count, the object map's load and unload hooks and the two
// exports. Built when the library is loaded and destroyed when it is unloaded (the shared
// library's constructor and destructor stand in for the DLL entry point).
#pragma once

#include "platform/atl/object_map.h"

namespace ke::framework {

class Cke_framework_implModule : public CAtlDllModuleT<Cke_framework_implModule> {
public:
    // Sets the module's type library identity and runs every entry's load hook, in map order.
    Cke_framework_implModule() noexcept;

    const GUID& TypeLibraryId() const noexcept { return libid_; }
    WORD TypeLibraryMajor() const noexcept { return 1; }
    WORD TypeLibraryMinor() const noexcept { return 0; }

private:
    GUID libid_;
};

Cke_framework_implModule& ServerModule() noexcept;

}  // namespace ke::framework
