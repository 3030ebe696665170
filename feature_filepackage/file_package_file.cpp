#include "feature_filepackage/file_package_file.h"

#include "crypto/sha256.h"
#include "typelib/error_codes.h"
#include "feature_filepackage/file_package_hresults.h"
#include "feature_filepackage/hand_out.h"
#include "feature_filepackage/package_names.h"
#include "feature_filepackage/package_services.h"
#include "feature_filepackage/whole_file.h"
#include "storage/stream_limit.h"
#include "storage/zip_error.h"
#include "ke_common/errors/exception_mapping.h"
#include "ke_common/log/function_trace.h"
#include "ke_common/errors/method_boundary.h"
#include "ke_common/errors/throw.h"
#include "platform/atl/com_bstr.h"
#include "platform/win32/codepage.h"
#include "platform/win32/strings.h"

namespace ke::filepackage {

STDMETHODIMP CFilePackageFile::get_Name(BSTR* out) try {
    if (!out)
        return Error(KE_E_FP_INVALID_ARGUMENT);
    *out = nullptr;
    if (node_)
        return node_->GetString(CComBSTR(L"Name"), out);
    *out = SysAllocString(name_.c_str());
    return *out ? S_OK : MakeHr(E_OUTOFMEMORY);
}
KE_CATCH_RETURN()

std::wstring CFilePackageFile::NameText() {
    // Throws when the name cannot be had, so callers need a catch around them. A null BSTR becomes
    // an empty name, which StaysInsideFolder refuses.
    CComBSTR name;
    KE_THROW_IF_FAILED(get_Name(&name));
    return name ? std::wstring(name) : std::wstring();
}

STDMETHODIMP CFilePackageFile::get_Stream(IStream** out) try {
    if (!out)
        return Error(KE_E_FP_INVALID_ARGUMENT);
    *out = nullptr;
    // The parent decides, not listed_: listed and unlisted entries both come from the archive.
    if (parent_)
        return OpenArchiveEntry(out);
    std::vector<std::uint8_t> content;
    const HRESULT hr = CheckDigest(content);
    if (FAILED(hr))
        return hr;
    *out = StreamOverContent(folder_ + NameText(), std::move(content)).Detach();
    return S_OK;
}
KE_CATCH_RETURN()

STDMETHODIMP CFilePackageFile::get_Configuration(IKeConfiguration** out) try {
    return HandOutMember(*this, node_, out);
}
KE_CATCH_RETURN()

STDMETHODIMP CFilePackageFile::get_ParentFile(IFilePackageFile** out) try {
    return HandOutMember(*this, parent_, out);
}
KE_CATCH_RETURN()

STDMETHODIMP CFilePackageFile::get_IsListed(VARIANT_BOOL* out) try {
    if (!out)
        return Error(KE_E_FP_INVALID_ARGUMENT);
    *out = listed_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
KE_CATCH_RETURN()

HRESULT CFilePackageFile::Initialize(std::wstring folder, IKeConfiguration* node,
                                     CFilePackageFile* parent, bool listed) {
    // Paths are built as folder_ + name, so "C:\pkg" must become "C:\pkg\". An empty folder stays
    // empty, as a lone "\" would make the name rooted.
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    folder_ = std::move(folder);
    // The counted reference keeps the archive object alive as long as its entry.
    parent_ = parent;
    node_ = node;
    listed_ = listed;
    return S_OK;
}

// The folder must already end in "\", because OpenArchiveEntry puts the archive's name directly
// behind it. node_ stays null, which makes get_Name fall back to name_.
HRESULT CFilePackageFile::InitializeArchiveEntry(std::wstring folder, std::wstring name,
                                                 CFilePackageFile* parent) {
    listed_ = false;
    folder_ = std::move(folder);
    name_ = std::move(name);
    parent_ = parent;
    return S_OK;
}

HRESULT CFilePackageFile::CheckDigest(std::vector<std::uint8_t>& content) try {
    // A file never loaded has nothing to read.
    if (!node_)
        return HrFromUnknownException(GetLogWrapper());
    const std::wstring name = NameText();
    const std::wstring expected = ConfigurationText(node_, L"Digest");
    return ReadAndCompare(name, &expected, &content, nullptr);
}
KE_CATCH_RETURN()

HRESULT CFilePackageFile::OpenArchive(std::optional<win32::ConfinedFile>& opened) try {
    if (!node_)
        return HrFromUnknownException(GetLogWrapper());
    CComBSTR expected;
    const HRESULT hr = node_->GetString(CComBSTR(L"Digest"), &expected);
    if (hr != KE_E_CONFIG_NOT_FOUND)
        KE_THROW_IF_FAILED(hr);
    const std::wstring text = expected ? std::wstring(expected) : std::wstring();
    return ReadAndCompare(NameText(), hr == KE_E_CONFIG_NOT_FOUND ? nullptr : &text, nullptr,
                          &opened);
}
KE_CATCH_RETURN()

HRESULT CFilePackageFile::CheckArchiveDigest() try {
    if (!node_)
        return HrFromUnknownException(GetLogWrapper());
    CComBSTR expected;
    const HRESULT hr = node_->GetString(CComBSTR(L"Digest"), &expected);
    if (hr == KE_E_CONFIG_NOT_FOUND)
        return S_OK;
    KE_THROW_IF_FAILED(hr);
    const std::wstring text = expected ? std::wstring(expected) : std::wstring();
    return ReadAndCompare(NameText(), &text, nullptr, nullptr);
}
KE_CATCH_RETURN()

HRESULT CFilePackageFile::ReadAndCompare(const std::wstring& name, const std::wstring* expected,
                                         std::vector<std::uint8_t>* content,
                                         std::optional<win32::ConfinedFile>* opened) {
    // Beneath the package folder, regular files only: a name or link leading out of it is
    // answered as a file that cannot be read.
    auto file =
        StaysInsideFolder(name) ? win32::OpenConfined(folder_, name) : win32::ConfinedOpenResult{};
    if (!file)
        return Error(KE_E_FP_FILE_ACCESS, name);
    crypto::Sha256Context sha;
    crypto::Sha256Init(&sha);
    if (content) {
        const std::uint64_t limit = storage::StreamMemoryLimit();
        if (file.file->size() > limit)
            return Error(KE_E_FP_FILE_ACCESS,
                         name + L" (" + AboveLimitText(file.file->size(), limit) + L")");
        if (!ReadWholeFile(*file.file, *content, &sha, limit))
            return Error(KE_E_FP_FILE_ACCESS, name);
    } else if (expected && !DigestWholeFile(*file.file, sha)) {
        return Error(KE_E_FP_FILE_ACCESS, name);
    }
    if (expected) {
        std::uint32_t words[8];
        crypto::Sha256Final(&sha, words);
        if (!win32::EqualsNoCase(win32::Utf8ToWide(crypto::Sha256WordsHexText(words)), *expected)) {
            if (content)
                *content = {};
            return Error(KE_E_FP_DIGEST_MISMATCH, name);
        }
    }
    if (opened)
        *opened = std::move(file.file);
    return S_OK;
}

HRESULT CFilePackageFile::OpenArchiveEntry(IStream** out) {
    std::optional<win32::ConfinedFile> archive;
    const HRESULT hr = parent_->OpenArchive(archive);
    if (FAILED(hr))
        return hr;
    const std::wstring archiveName = parent_->NameText();
    CFunctionTrace trace("CFilePackageFile::GetZipStorage", GetLogWrapper());
    try {
        *out = StreamOverArchiveEntry(*archive, folder_ + archiveName, NameText()).Detach();
    } catch (const storage::ZipError&) {
        return Error(KE_E_FP_FILE_ACCESS, archiveName);
    } catch (const ArchiveChanged&) {
        return Error(KE_E_FP_FILE_ACCESS, archiveName);
    }
    return S_OK;
}

}  // namespace ke::filepackage
