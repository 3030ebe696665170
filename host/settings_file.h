// Writes a settings file (the registry export format the platform reads) with the two values
// the system reads: the folder of the log library and, optionally, the install path.
#pragma once

#include <optional>
#include <string>

namespace ke::host {

struct HostSettings {
    std::optional<std::string> logLibraryFolder;  // native path: "InstallationPath" under Hesk
    std::optional<std::string> installPath;       // text as stored: "InstPath" under Oxlet A
};

// Writes the file (replacing it); throws std::runtime_error when it cannot be written.
void WriteSettingsFile(const std::string& nativePath, const HostSettings& settings);

// A native path in the Windows shape the system works with ("/a/b" becomes "\a\b").
std::string WindowsShape(const std::string& nativePath);

}  // namespace ke::host
