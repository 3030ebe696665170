#include "feature_filepackage/file_package.h"

#include "feature_filepackage/file_package_file.h"
#include "feature_filepackage/file_package_files.h"
#include "feature_filepackage/file_package_hresults.h"
#include "feature_filepackage/hand_out.h"
#include "feature_filepackage/package_names.h"
#include "feature_filepackage/package_services.h"
#include "ke_common/errors/exception_mapping.h"
#include "ke_common/log/function_trace.h"
#include "ke_common/errors/method_boundary.h"
#include "ke_common/objects/new_object.h"
#include "platform/atl/com_bstr.h"
#include "platform/atl/com_text.h"
#include "platform/com/runtime.h"
#include "platform/win32/codepage.h"
#include "platform/win32/strings.h"

namespace ke::filepackage {
namespace {

constexpr const wchar_t* kSeparators = L"\\/";

// A null format counts as empty text and so as no archive.
bool IsArchiveFormat(const wchar_t* format) {
    const std::wstring_view text = format ? format : L"";
    return win32::EqualsNoCase(text, L"Zip") || win32::EqualsNoCase(text, L"Kvo");
}

}  // namespace

STDMETHODIMP CFilePackage::get_Files(IFilePackageFiles** out) try {
    CFunctionTrace trace("CFilePackage::get_Files", GetLogWrapper());
    CComPtr<IFilePackageFiles> files;
    {
        // Only the pointer is copied under the lock; the reference in `files` keeps the collection
        // alive once the lock is released.
        std::lock_guard lock(lock_);
        files = files_;
    }
    return HandOutMember(*this, files, out);
}
KE_CATCH_RETURN()

STDMETHODIMP CFilePackage::get_Configuration(IKeConfiguration** out) try {
    return HandOutMember(*this, Root(), out);
}
KE_CATCH_RETURN()

STDMETHODIMP CFilePackage::get_Filename(BSTR* out) try {
    CFunctionTrace trace("CFilePackage::get_Filename", GetLogWrapper());
    if (!out)
        return Error(KE_E_FP_INVALID_ARGUMENT);
    *out = nullptr;
    std::wstring name;
    {
        std::lock_guard lock(lock_);
        const std::size_t separator = path_.find_last_of(kSeparators);
        name = separator == std::wstring::npos ? path_ : path_.substr(separator + 1);
    }
    *out = SysAllocString(name.c_str());
    return *out ? S_OK : MakeHr(E_OUTOFMEMORY);
}
KE_CATCH_RETURN()

STDMETHODIMP CFilePackage::get_PackageType(BSTR* out) try {
    CFunctionTrace trace("CFilePackage::get_PackageType", GetLogWrapper());
    if (out)
        *out = nullptr;
    CComPtr<IKeConfiguration> root = Root();
    if (!root)
        return HrFromUnknownException(GetLogWrapper());
    return root->GetString(CComBSTR(L"Description/PackageType"), out);
}
KE_CATCH_RETURN()

CComPtr<IKeConfiguration> CFilePackage::Root() {
    // Returns a counted copy, so callers can use the node without the lock. lock_ is a plain
    // std::mutex, so a method that already holds it must not call this or anything that goes
    // through GetFileNode.
    std::lock_guard lock(lock_);
    return root_;
}

HRESULT CFilePackage::LoadPackage(const std::wstring& path, IKeConfigurationAccess2* access) try {
    CFunctionTrace trace("CFilePackage::LoadPackage", GetLogWrapper());
    if (!access)
        return Error(KE_E_FP_INVALID_ARGUMENT);
    // The folder keeps its trailing separator ("C:\pkg\a.fpl" gives "C:\pkg\"), because
    // AddArchiveEntries joins it directly with a file name. Without a separator it is empty and
    // names stay relative.
    const std::size_t separator = path.find_last_of(kSeparators);
    const std::wstring folder =
        separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
    {
        // Must come before the signature check, since CheckFplSignature is passed no path.
        std::lock_guard lock(lock_);
        path_ = path;
    }
    std::vector<std::uint8_t> manifest;
    const HRESULT hr = CheckFplSignature(manifest);
    if (FAILED(hr))
        return hr;

    // The document is made from the bytes whose signature was just checked.
    CComPtr<IKeConfiguration> document;
    KE_THROW_IF_FAILED(access->GetConfigurationFromStream(
        StreamOverContent(path, std::move(manifest)), &document.p));
    CComPtr<IKeConfiguration> root;
    KE_THROW_IF_FAILED(document->GetNode(CComBSTR(L"/fp:FilePackage"), &root.p));
    CComPtr<CFilePackageFiles> files =
        NewChild<CFilePackageFiles, IFilePackageFiles>(GetSubsystemAccess());
    CComPtr<IKeConfiguration> list;
    KE_THROW_IF_FAILED(root->GetNode(CComBSTR(L"FileList"), &list.p));
    KE_THROW_IF_FAILED(files->SetConfiguration(list));
    {
        // Must precede the loop, because GetFileConfiguration reaches the File nodes through
        // root_. From here on the getters can hand out the collection while the loop is still
        // adding to it.
        std::lock_guard lock(lock_);
        root_ = root;
        files_ = static_cast<IFilePackageFiles*>(files.p);
    }

    // XPath positions start at 1, and the first failed lookup ends the list. With three File
    // nodes, File[4] fails and the loop stops; the nested loop works the same way.
    for (LONG i = 1;; ++i) {
        CComPtr<IKeConfiguration> node;
        if (FAILED(GetFileConfiguration(i, &node.p)))
            break;
        // NewFile appends at once, so the order of these calls is the order of the collection: the
        // file, its listed entries, then the remaining archive entries.
        CComPtr<CFilePackageFile> file = NewFile(files);
        file->Initialize(folder, node, nullptr, true);
        std::set<std::wstring> listed;
        for (LONG j = 1;; ++j) {
            CComPtr<IKeConfiguration> nested;
            if (FAILED(GetFileConfiguration(i, j, &nested.p)))
                break;
            NewFile(files)->Initialize(folder, nested, file, true);
            // Remembers the name so that AddArchiveEntries does not add the same entry a second
            // time.
            listed.insert(ConfigurationText(nested, L"Name"));
        }
        CComBSTR format;
        // A file without a Format is not treated as an archive.
        if (SUCCEEDED(node->GetString(CComBSTR(L"Format"), &format)) && IsArchiveFormat(format)) {
            // An archive that cannot be listed keeps what it added; loading goes on.
            AddArchiveEntries(folder, node, listed, file, files);
        }
    }
    return S_OK;
}
KE_CATCH_RETURN()

CComPtr<CFilePackageFile> CFilePackage::NewFile(CFilePackageFiles* files) {
    CComPtr<CFilePackageFile> file =
        NewChild<CFilePackageFile, IFilePackageFile>(GetSubsystemAccess());
    // A failed Add throws, so a file that is returned is also in the collection.
    KE_THROW_IF_FAILED(files->Add(file));
    return file;
}

HRESULT CFilePackage::GetFileConfiguration(LONG i, IKeConfiguration** out) {
    return GetFileNode("FileList/File[" + std::to_string(i) + "]", out);
}

HRESULT CFilePackage::GetFileConfiguration(LONG i, LONG j, IKeConfiguration** out) {
    // For i = 2 and j = 1 the path is "FileList/File[2]/FileList/File[1]", relative to the
    // package's root node.
    return GetFileNode(
        "FileList/File[" + std::to_string(i) + "]/FileList/File[" + std::to_string(j) + "]", out);
}

HRESULT CFilePackage::GetFileNode(const std::string& path, IKeConfiguration** out) try {
    CFunctionTrace trace("CFilePackage::GetFileConfiguration", GetLogWrapper());
    CComPtr<IKeConfiguration> root = Root();
    if (!root)
        return HrFromUnknownException(GetLogWrapper());
    return root->GetNode(CComBSTR(win32::Utf8ToWide(path).c_str()), out);
}
KE_CATCH_RETURN()

HRESULT CFilePackage::AddArchiveEntries(const std::wstring& folder, IKeConfiguration* node,
                                        const std::set<std::wstring>& listed,
                                        CFilePackageFile* archive, CFilePackageFiles* files) try {
    const std::wstring name = ConfigurationText(node, L"Name");
    if (!StaysInsideFolder(name))
        return Error(KE_E_FP_FILE_ACCESS, name);
    // Opened beneath the folder (and checked when it gives a Digest) before its entries are
    // listed: a link leading out of the folder lists nothing.
    std::optional<win32::ConfinedFile> opened;
    const HRESULT hr = archive->OpenArchive(opened);
    if (FAILED(hr))
        return hr;
    CComPtr<IStorage> storage;
    {
        CFunctionTrace zipTrace("CFilePackage::GetZipStorage", GetLogWrapper());
        storage = OpenPackageArchive(GetSubsystemAccess(), folder + name);
    }
    CComPtr<IEnumSTATSTG> elements;
    KE_THROW_IF_FAILED(storage->EnumElements(0, nullptr, 0, &elements.p));
    for (;;) {
        STATSTG element{};
        ULONG fetched = 0;
        if (elements->Next(1, &element, &fetched) != S_OK)
            break;
        const std::wstring entry = atl::TakeTaskMemText(element.pwcsName);
        if (listed.count(entry) == 0)
            NewFile(files)->InitializeArchiveEntry(folder, entry, archive);
    }
    return S_OK;
}
KE_CATCH_RETURN()

}  // namespace ke::filepackage
