// The file storages of an owner: each File entry of the VariantConfiguration document whose
// Owner is the owner's text, paired with the open storage that holds its file.
//
// Location empty: the file lies below the packing list's folder (Name may hold a folder part);
// absolute: the file lies in that folder; relative: the name of a sub-storage inside one of the
// variant's DCP archives, the first archive holding the file winning. Relative names never
// leave their storage: a Name that climbs out of the packing list's folder is left out, and
// names inside archives are opened through the archive's storages, which refuse such names.
#include <string>
#include <vector>

#include "typelib/error_codes.h"
#include "feature_datapackageaccess/dcp_archives.h"
#include "feature_datapackageaccess/file_storage.h"
#include "feature_datapackageaccess/file_storages.h"
#include "feature_datapackageaccess/framework_services.h"
#include "feature_datapackageaccess/package_discovery.h"
#include "feature_datapackageaccess/signature_files.h"
#include "feature_datapackageaccess/variant_configuration.h"
#include "ke_common/log/function_trace.h"
#include "ke_common/errors/method_boundary.h"
#include "ke_common/objects/new_object.h"
#include "ke_common/errors/throw.h"
#include "platform/atl/com_bstr.h"
#include "platform/atl/com_text.h"
#include "platform/win32/codepage.h"
#include "platform/win32/strings.h"

namespace ke::datapackage {

namespace {

constexpr const wchar_t kFilesPath[] = L"/VariantConfiguration/Variant/FileList/File";
constexpr const wchar_t kFilesWithOwnerPath[] =
    L"/VariantConfiguration/Variant/FileList/File[Owner]";

// The File elements with an Owner child whose text equals the owner (any of them, as the
// expression File[Owner='...'] selects), compared here rather than spliced into an expression,
// so no text of the owner changes what is selected. Only Files that have an Owner are read, so
// a File without one costs no failed read.
std::vector<CComPtr<IKeConfiguration>> FilesOfOwner(IKeConfiguration* document,
                                                    std::wstring_view owner) {
    std::vector<CComPtr<IKeConfiguration>> files;
    const auto nodes = [](IKeConfiguration* from, const std::wstring& path) {
        std::vector<CComPtr<IKeConfiguration>> found;
        CComPtr<IKeConfigurationNodes> list;
        const HRESULT hr = from->GetNodes(CComBSTR(path), &list);
        if (hr == KE_E_CONFIG_NOT_FOUND)
            return found;
        KE_THROW_IF_FAILED(hr);
        KE_THROW_IF_NO_INTERFACE(list.p, IKeConfigurationNodes);
        LONG count = 0;
        KE_THROW_IF_FAILED(list->get_Count(&count));
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IKeConfiguration> node;
            KE_THROW_IF_FAILED(list->get_Item(i, &node));
            found.push_back(node);
        }
        return found;
    };
    for (const CComPtr<IKeConfiguration>& file : nodes(document, kFilesWithOwnerPath)) {
        for (const CComPtr<IKeConfiguration>& fileOwner : nodes(file, L"Owner")) {
            CComBSTR text;
            if (SUCCEEDED(fileOwner->GetString(CComBSTR(L"."), &text)) && text == owner) {
                files.push_back(file);
                break;
            }
        }
    }
    return files;
}

// The selection as a reader of the error would write it, the owner as a quoted literal.
std::wstring OwnerExpression(std::wstring_view owner) {
    const wchar_t quote = owner.find(L'\'') == std::wstring_view::npos ? L'\'' : L'"';
    return std::wstring(kFilesPath) + L"[Owner=" + quote + std::wstring(owner) + quote + L"]";
}

}  // namespace

bool CKeVariantConfiguration::ContainsElement(const std::wstring& name, IStorage* storage) {
    CComPtr<IEnumSTATSTG> elements;
    KE_THROW_IF_FAILED(storage->EnumElements(0, nullptr, 0, &elements));
    const std::wstring wanted = win32::ToLowerAscii(name);
    STATSTG stat{};
    bool found = false;
    while (!found && elements->Next(1, &stat, nullptr) == S_OK) {
        found = stat.pwcsName && win32::ToLowerAscii(std::wstring_view(stat.pwcsName)) == wanted;
        CoTaskMemFree(stat.pwcsName);
    }
    return found;
}

CComPtr<IStorage> CKeVariantConfiguration::FindStorageInDcpFiles(
    const std::wstring& name, const std::wstring& folder, const std::vector<std::wstring>& dcpNames,
    const std::wstring& location) {
    CComPtr<IKeZipStorage> zip = ZipStorageOf(GetSubsystemAccess());
    for (const std::wstring& dcpName : dcpNames) {
        CComPtr<IStorage> archive = OpenDcp(zip, folder, dcpName);
        CComPtr<IStorage> sub = OpenDcpSubStorage(archive, dcpName, location);
        if (sub && ContainsElement(name, sub))
            return sub;
    }
    return nullptr;
}

CComPtr<IStorage> CKeVariantConfiguration::OpenFileFolder(
    IKeFileSystemStorage* folders, const std::wstring& folder, const std::wstring& name,
    const std::wstring& location, const std::vector<std::wstring>& dcpNames) {
    CComPtr<IStorage> storage;
    if (location.empty()) {
        if (ClimbsAboveFolder(name))
            return nullptr;
        KE_THROW_IF_FAILED(folders->Open(CComBSTR(folder + GetFolderPart(name)), 0, &storage));
        return ContainsElement(GetFilePart(name), storage) ? storage : nullptr;
    }
    if (IsAbsolutePath(win32::WideToUtf8(location))) {
        KE_THROW_IF_FAILED(folders->Open(CComBSTR(location), 0, &storage));
        return ContainsElement(name, storage) ? storage : nullptr;
    }
    return FindStorageInDcpFiles(name, folder, dcpNames, location);
}

STDMETHODIMP CKeVariantConfiguration::FindStorages(BSTR owner, IKeFileStorages** storages) try {
    CFunctionTrace trace("CKeVariantConfiguration::FindStorages", GetLogWrapper());
    if (storages)
        *storages = nullptr;
    ISubsystemAccess* broker = GetSubsystemAccess();
    CComPtr<IKeFileSystemStorage> folders = FolderStorageOf(broker);
    CComPtr<CKeFileStorages> found = NewChild<CKeFileStorages, IKeFileStorages>(broker);
    const std::wstring folder = GetFolderPart(GetPackingListPath());
    const std::vector<std::wstring> dcpNames = GetDcpFileNames();
    CComPtr<IKeConfiguration> document;
    KE_THROW_IF_FAILED(get_Configuration(&document));

    const std::wstring_view ownerText = atl::BstrView(owner);
    const std::vector<CComPtr<IKeConfiguration>> files = FilesOfOwner(document, ownerText);
    if (files.empty())
        KE_THROW_IF_FAILED(Error(KE_E_CONFIG_NOT_FOUND, OwnerExpression(ownerText)));

    for (const CComPtr<IKeConfiguration>& file : files) {
        // A File without Location is one with an empty Location.
        CComBSTR location;
        file->GetString(CComBSTR(L"Location"), &location);
        CComBSTR name;
        KE_THROW_IF_FAILED(file->GetString(CComBSTR(L"Name"), &name));
        CComPtr<CKeFileStorage> pair = NewChild<CKeFileStorage, IKeFileStorage>(broker);
        CComPtr<IStorage> storage = OpenFileFolder(folders, folder, std::wstring(name.View()),
                                                   std::wstring(location.View()), dcpNames);
        if (!storage)
            continue;
        pair->SetNodeAndStorage(file, storage);
        found->AddFileStorage(pair);
    }
    if (!storages)
        return MakeHr(E_POINTER);
    *storages = CComPtr<IKeFileStorages>(found).Detach();
    return S_OK;
}
KE_CATCH_RETURN()

}  // namespace ke::datapackage
