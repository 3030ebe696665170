// How the Windows machine the system was written for maps onto this one: every environment
// variable and fixed place that the platform reads is named here, and the README's table of what
// the system reads mirrors this file.
#pragma once

#include <string>

namespace ke::win32::machine {

// The settings file that stands in for the registry: $KE_REGISTRY_FILE, else
// /etc/ke_framework/registry.reg.
std::string SettingsFile();

// The common program files folder (CSIDL_PROGRAM_FILES_COMMON), native: $KE_COMMON_FILES, else
// /usr/local/share.
std::string CommonFilesFolder();

// The temporary folder (GetTempPath), native: $TMPDIR, else /tmp.
std::string TempFolder();

// The per-user folder of the named mutexes' lock files: $XDG_RUNTIME_DIR/ke_framework when that
// variable names an absolute folder, else /dev/shm/ke_framework-<effective uid> where /dev/shm is
// a folder, else /tmp/ke_framework-<effective uid>.
std::string LockFolder();

}  // namespace ke::win32::machine
