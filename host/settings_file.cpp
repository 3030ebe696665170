/*
 * Builds the settings as registry export text in memory and writes them in one step. A value that
 * is not set produces no section at all.
 */
#include "host/settings_file.h"

#include <cstdint>
#include <sstream>
#include <stdexcept>

#include "platform/win32/file_io.h"

namespace ke::host {

namespace {

// Backslashes and quotes get a backslash in front, as the quoted strings of the format need: \a\b
// is written as \\a\\b.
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

// The file is replaced whole, so that a server reading it at the same time sees the old settings
// or the new ones.
void WriteSettingsFile(const std::string& nativePath, const HostSettings& settings) {
    std::ostringstream file;
    file << "Windows Registry Editor Version 5.00\n\n";
    // This folder is a native path and is converted before escaping; installPath is written as
    // given, so its caller converts it first.
    if (settings.logLibraryFolder) {
        file << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Omrik\\ZOR\\Hesk]\n"
             << "\"InstallationPath\"=\"" << Escape(WindowsShape(*settings.logLibraryFolder))
             << "\"\n\n";
    }
    if (settings.installPath) {
        file << "[HKEY_LOCAL_MACHINE\\Software\\Omrik\\ZOR\\Oxlet A]\n"
             << "\"InstPath\"=\"" << Escape(*settings.installPath) << "\"\n\n";
    }
    const std::string text = file.str();
    // A true result means failure. The bytes are a view of text, which must outlive the call.
    if (win32::WriteNativeFileAtomic(
            nativePath, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}))
        throw std::runtime_error("cannot write the settings file " + nativePath);
}

}  // namespace ke::host
