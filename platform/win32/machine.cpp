#include "platform/win32/machine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace ke::win32::machine {
namespace {

// A variable's value, or the fallback when it is unset or empty.
std::string Variable(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

std::string SettingsFile() {
    return Variable("KE_REGISTRY_FILE", "/etc/ke_framework/registry.reg");
}

std::string CommonFilesFolder() {
    return Variable("KE_COMMON_FILES", "/usr/local/share");
}

std::string TempFolder() {
    return Variable("TMPDIR", "/tmp");
}

std::string DebugOutputDestination() {
    return Variable("KE_DEBUG_OUTPUT", "");
}

namespace {

std::string& LockFolderOverride() {
    static std::string folder;
    return folder;
}

}  // namespace

std::string LockFolder() {
    if (const std::string& chosen = LockFolderOverride(); !chosen.empty())
        return chosen;
    // Lock files come and go with every take of a mutex: memory-backed where the machine has it.
    // Never from the environment: a service and a session of one user must find the same file.
    static const bool sharedMemory = [] {
        struct stat st {};
        return ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode);
    }();
    return (sharedMemory ? "/dev/shm/ke_framework-" : "/tmp/ke_framework-") +
           std::to_string(::geteuid());
}

void SetLockFolderForThisProcess(std::string folder) {
    LockFolderOverride() = std::move(folder);
}

}  // namespace ke::win32::machine
