/*
 * Creates a configuration file that holds only an XML declaration and an empty root element, along
 * with the folders leading to it. The folders come first, and each one really made is reported to
 * the caller; the content is then built in memory and handed to a single create-new write. Nothing
 * here undoes the folders when the write fails: a caller that wants them gone passes the same list
 * to RemoveCreatedFolders.
 */
#include "feature_configuration/empty_configuration_file.h"

#include <span>
#include <string>

#include "feature_configuration/configuration_hresults.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file_find.h"
#include "platform/win32/atomic_write.h"
#include "platform/win32/file_ops.h"
#include "platform/win32/native_path.h"
#include "platform/win32/path_text.h"

namespace ke::configuration {
namespace {

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = win32::GetFileAttributesW(path.c_str());
    return attributes != win32::INVALID_FILE_ATTRIBUTES &&
           (attributes & win32::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

HRESULT CreateParentFolders(std::wstring_view path, std::vector<std::wstring>* created) {
    const bool absolute = !path.empty() && win32::IsPathSeparator(path[0]) &&
                          !(path.size() > 1 && win32::IsPathSeparator(path[1]));
    if (!absolute)
        return S_OK;
    // Acts only at separators, starting after the leading one: for \a\b\c.xml it tries \a and then
    // \a\b, and never c.xml, because no separator follows it.
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (!win32::IsPathSeparator(path[i]))
            continue;
        const std::wstring folder(path.substr(0, i));
        if (IsFolder(folder))
            continue;
        if (win32::CreateDirectoryW(folder.c_str(), nullptr)) {
            if (created)
                created->push_back(folder);
        } else if (!IsFolder(folder)) {
            // Reached only if the folder still does not exist, so a create that lost a race
            // against another process counts as success. Folders made before the failure stay
            // listed in created.
            return E_FAIL;
        }
    }
    return S_OK;
}

void RemoveCreatedFolders(const std::vector<std::wstring>& created) {
    // Innermost first; a folder that something else has filled meanwhile stays.
    for (auto folder = created.rbegin(); folder != created.rend(); ++folder)
        win32::RemoveDirectoryW(folder->c_str());
}

HRESULT WriteEmptyConfigurationFile(std::wstring_view path, std::wstring_view rootName,
                                    std::vector<std::wstring>* createdFolders) {
    if (FAILED(CreateParentFolders(path, createdFolders)))
        return KE_E_CONFIG_UNEXPECTED;
    // Written whole under no name and linked in without replacing: a failed write (a full
    // disk) leaves nothing that would make a retry fail.
    const std::string root = win32::WideToUtf8(rootName);
    const std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<" + root + ">\r\n</" + root + ">";
    // Answers the usual case early; a file that appears after this check is still caught by the
    // write below.
    if (win32::PathFileExistsW(std::wstring(path).c_str()))
        return KE_E_CONFIG_CREATE_FAILED;
    win32::NewFileStep failed = win32::NewFileStep::kCreate;
    // A true result means failure. Since failed starts as kCreate, only a failure reported for the
    // write step gives KE_E_CONFIG_UNEXPECTED.
    if (win32::WriteNewNativeFile(
            win32::ToNativePathForCreate(path),
            std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()),
            &failed))
        return failed == win32::NewFileStep::kWrite ? KE_E_CONFIG_UNEXPECTED
                                                    : KE_E_CONFIG_CREATE_FAILED;
    return S_OK;
}

}  // namespace ke::configuration
