#include "host/settings_file.h"

#include <fstream>
#include <stdexcept>

namespace ke::host {

namespace {

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

std::string WindowsShape(const std::string& nativePath) {
    std::string out = nativePath;
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

void WriteSettingsFile(const std::string& nativePath, const HostSettings& settings) {
    std::ofstream file(nativePath, std::ios::binary | std::ios::trunc);
    if (!file)
        throw std::runtime_error("cannot write the settings file " + nativePath);
    file << "Windows Registry Editor Version 5.00\n\n";
    if (settings.logLibraryFolder) {
        file << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Omrik\\ZOR\\Hesk]\n"
             << "\"InstallationPath\"=\"" << Escape(WindowsShape(*settings.logLibraryFolder))
             << "\"\n\n";
    }
    if (settings.installPath) {
        file << "[HKEY_LOCAL_MACHINE\\Software\\Omrik\\ZOR\\Oxlet A]\n"
             << "\"InstPath\"=\"" << Escape(*settings.installPath) << "\"\n\n";
    }
    if (!file.flush())
        throw std::runtime_error("cannot write the settings file " + nativePath);
}

}  // namespace ke::host
