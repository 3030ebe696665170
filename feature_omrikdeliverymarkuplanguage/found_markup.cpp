#include "feature_omrikdeliverymarkuplanguage/found_markup.h"

#include <string_view>

#include "feature_configuration/configuration_access.h"
#include "storage/sa_dir_read.h"

namespace ke::markup {

std::vector<std::wstring> MarkupFilesBelow(const std::wstring& folder) {
    storage::CSADirRead reader;
    reader.GetDirs(folder.c_str(), true);
    reader.GetFiles(L"*.velm", true, false);
    std::vector<std::wstring> paths;
    paths.reserve(reader.m_fileEntries.size());
    for (const storage::SADirFileEntry& entry : reader.m_fileEntries)
        paths.push_back(entry.path);
    return paths;
}

HRESULT OpenFoundFile(IKeConfigurationAccess2* access, const std::wstring& folder,
                      const std::wstring& path, IKeConfiguration** document) {
    configuration::CConfigurationAccess* own =
        configuration::CConfigurationAccess::FromInterface(access);
    if (!own)
        return E_NOINTERFACE;
    // The reader lists the start folder as its text without trailing separators, then "\".
    std::size_t start = folder.find_last_not_of(L"\\/");
    start = start == std::wstring::npos ? 0 : start + 1;
    const bool beneath = path.size() > start && path.compare(0, start, folder, 0, start) == 0 &&
                         path[start] == L'\\';
    // A path the reader did not form from the folder is refused as a name that leaves it.
    const std::wstring_view root =
        beneath ? std::wstring_view(path).substr(0, start + 1) : std::wstring_view();
    const std::wstring_view name =
        beneath ? std::wstring_view(path).substr(start + 1) : std::wstring_view(path);
    return own->GetConfigurationBeneath(path, root, name, document);
}

}  // namespace ke::markup
