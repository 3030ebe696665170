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

// Where the debug output (OutputDebugString) goes: $KE_DEBUG_OUTPUT, "stderr" or a file's path;
// empty (unset) for nowhere. Read at every call.
std::string DebugOutputDestination();

// The per-user folder of the named mutexes' lock files: /dev/shm/ke_framework-<effective uid>
// where /dev/shm is a folder, else /tmp/ke_framework-<effective uid>. It depends on the machine
// and the user alone, never on the environment, so that every process of the user that opens a
// name (a service beside a session, a program started with another runtime folder) finds the
// same lock. The user is part of it because a folder that others may write is refused.
std::string LockFolder();

// Moves this process's lock folder elsewhere (empty: back to the machine's). For tests, which
// must not share the machine's folder with every other program that runs at the same time.
void SetLockFolderForThisProcess(std::string folder);

}  // namespace ke::win32::machine
