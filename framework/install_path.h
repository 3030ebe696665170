// The product's install folder from the settings: HKEY_LOCAL_MACHINE
// "Software\Omrik\ZOR\Oxlet A", value "InstPath".
#pragma once

#include <string>

namespace ke::framework {

// The folder as narrow text ending in a backslash (one is added when the value lacks it).
// Throws Zor::CException "Could not read Oxlet A installation path from registry. ..." with
// the system text of the failure and the location of the failing step when the key or value
// cannot be read or the value is empty.
std::string ReadInstallPath();

}  // namespace ke::framework
