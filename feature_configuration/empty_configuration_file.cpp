/*
 * Creates a minimal XML file for a new configuration. WriteEmptyConfigurationFile first has
 * CreateParentFolders make the missing folders, then creates the file exclusively and writes its
 * whole text in one call. A file that cannot be created gets its own code, apart from folder and
 * write failures.
 */
#include "feature_configuration/empty_configuration_file.h"

#include <memory>
#include <string>

#include "feature_configuration/configuration_hresults.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file_find.h"
#include "platform/win32/file_io.h"
#include "platform/win32/file_ops.h"
#include "platform/win32/path_text.h"

namespace ke::configuration {
namespace {

using FileHandle = win32::UniqueHandle;

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = win32::GetFileAttributesW(path.c_str());
    return attributes != win32::INVALID_FILE_ATTRIBUTES &&
           (attributes & win32::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

HRESULT CreateParentFolders(std::wstring_view path) {
    // /cfg/a.xml counts as absolute; //server/a.xml, C:/a.xml and a.xml do not, and get S_OK with
    // no folder made.
    const bool absolute = !path.empty() && win32::IsPathSeparator(path[0]) &&
                          !(path.size() > 1 && win32::IsPathSeparator(path[1]));
    if (!absolute)
        return S_OK;
    // Starts at 1 to skip the leading separator. /a/b/c.xml is cut at 2 and 4, giving /a and then
    // /a/b.
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (!win32::IsPathSeparator(path[i]))
            continue;
        const std::wstring folder(path.substr(0, i));
        if (IsFolder(folder))
            continue;
        // The second IsFolder accepts a folder that another process made between the test and the
        // call.
        if (!win32::CreateDirectoryW(folder.c_str(), nullptr) && !IsFolder(folder))
            return E_FAIL;
    }
    return S_OK;
}

HRESULT WriteEmptyConfigurationFile(std::wstring_view path, std::wstring_view rootName) {
    if (FAILED(CreateParentFolders(path)))
        return KE_E_CONFIG_UNEXPECTED;
    const std::wstring file(path);
    FileHandle handle(win32::CreateFileW(file.c_str(), win32::GENERIC_WRITE, win32::FILE_SHARE_READ,
                                         nullptr, win32::CREATE_NEW, win32::FILE_ATTRIBUTE_NORMAL,
                                         nullptr));
    if (!handle || handle.get() == win32::INVALID_HANDLE_VALUE) {
        // Gives the value up without closing it, as it is not an open handle.
        handle.release();
        return KE_E_CONFIG_CREATE_FAILED;
    }
    const std::string root = win32::WideToUtf8(rootName);
    const std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<" + root + ">\r\n</" + root + ">";
    DWORD written = 0;
    if (!win32::WriteFile(handle.get(), content.data(), static_cast<DWORD>(content.size()),
                          &written, nullptr) ||
        written != content.size())
        return KE_E_CONFIG_UNEXPECTED;
    return S_OK;
}

}  // namespace ke::configuration
