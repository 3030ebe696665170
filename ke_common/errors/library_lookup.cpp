#include "ke_common/errors/library_lookup.h"

#include "platform/com/hresult.h"
#include "platform/win32/codepage.h"
#include "platform/win32/module.h"
#include "platform/win32/folders.h"

namespace ke {

namespace {

std::string WithBackslash(std::string folder) {
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    return folder;
}

// A library name exists when the file does, or when the library loader would take its Linux
// form from the same folder ("X.dll" -> "libX.so" or the message catalog "X.mc").
bool LibraryFileExists(const std::string& path) {
    return win32::LibraryFileExists(win32::Utf8ToWide(path).c_str()) != FALSE;
}

std::string CommonFilesFolder() {
    wchar_t buffer[1024] = {};
    if (FAILED(win32::SHGetFolderPathW(nullptr, win32::CSIDL_PROGRAM_FILES_COMMON, nullptr,
                                       win32::SHGFP_TYPE_CURRENT, buffer)))
        return std::string();
    return win32::WideToUtf8(buffer);
}

}  // namespace

std::string GetOwnModulePath() {
    // The address of a function of this library names the binary it is linked into.
    return win32::WideToUtf8(
        win32::ModuleFilePathFromAddress(reinterpret_cast<const void*>(&GetOwnModulePath)));
}

std::string GetOwnModuleFolder() {
    const std::string path = GetOwnModulePath();
    const std::size_t cut = path.find_last_of("\\/");
    return WithBackslash(cut == std::string::npos ? std::string() : path.substr(0, cut));
}

std::string LocateLibraryFile(const char* fileName) {
    const std::string name = fileName ? fileName : "";
    const std::string folder = GetOwnModuleFolder();
    for (const std::string& candidate : {folder + name, folder + "..\\ke_libs\\" + name})
        if (LibraryFileExists(candidate))
            return candidate;
    const std::string common = CommonFilesFolder();
    const std::string oxletLibraries = common + "\\Omrik\\Zor\\Oxlet Libraries\\" + name;
    if (LibraryFileExists(oxletLibraries))
        return oxletLibraries;
    return common + "\\Omrik\\Zor\\Pellor\\" + name;
}

const std::string& GetErrorMessageModulePath() {
    // Filled once, then only read; a failed lookup leaves the empty path, which makes the
    // descriptions come from the own module.
    static const std::string path = [] {
        try {
            return LocateLibraryFile(kErrorMessageLibraryName);
        } catch (...) {
            return std::string();
        }
    }();
    return path;
}

}  // namespace ke
