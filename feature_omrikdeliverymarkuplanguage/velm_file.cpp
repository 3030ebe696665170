#include "feature_omrikdeliverymarkuplanguage/velm_file.h"

#include "crypto/file_digest.h"
#include "feature_omrikdeliverymarkuplanguage/digest_path.h"
#include "feature_omrikdeliverymarkuplanguage/element_getters.h"
#include "feature_omrikdeliverymarkuplanguage/markup_hresults.h"
#include "feature_omrikdeliverymarkuplanguage/markup_paths.h"
#include "ke_common/log/function_trace.h"
#include "ke_common/errors/method_boundary.h"
#include "platform/atl/com_bstr.h"
#include "platform/atl/com_text.h"
#include "platform/win32/codepage.h"
#include "platform/win32/confined_file.h"

namespace ke::markup {

namespace {
// The methods whose digests CheckDigest demands, cheapest first so that a mismatch is found
// before the expensive digests are computed.
constexpr const char* kCheckedMethods[] = {"Crc32", "Sha1", "Sha256"};
}  // namespace

STDMETHODIMP CVelmFile::get_Name(BSTR* name) try {
    CFunctionTrace trace("CVelmFile::get_Name", GetLogWrapper());
    return ElementText(*this, node_, L"Name", name);
}
KE_CATCH_RETURN()

STDMETHODIMP CVelmFile::get_Configuration(IKeConfiguration** configuration) try {
    CFunctionTrace trace("CVelmFile::get_Configuration", GetLogWrapper());
    return ElementItself(*this, node_, configuration);
}
KE_CATCH_RETURN()

STDMETHODIMP CVelmFile::get_Filename(BSTR* filename) try {
    CFunctionTrace trace("CVelmFile::get_Filename", GetLogWrapper());
    if (!filename)
        return Error(KE_E_VELM_MISSING_ARGUMENT);
    *filename = nullptr;
    *filename = atl::AllocBstr(FileToCheck().path);
    return S_OK;
}
KE_CATCH_RETURN()

STDMETHODIMP CVelmFile::CheckDigest() try {
    if (!node_)
        return Error(KE_E_VELM_NO_ELEMENT);
    const CheckedFile file = FileToCheck();
    bool anyStored = false;
    for (const char* method : kCheckedMethods) {
        const std::optional<std::wstring> expected = StoredDigest(method);
        if (!expected)
            continue;
        anyStored = true;
        if (!Matches(file, method, *expected))
            return DigestFailed(file);
    }
    return anyStored ? S_OK : DigestFailed(file);
}
KE_CATCH_RETURN()

STDMETHODIMP CVelmFile::CheckDigestByMethod(BSTR methodText) try {
    const std::string method = win32::WideToUtf8(atl::BstrView(methodText));
    if (!node_)
        return Error(KE_E_VELM_NO_ELEMENT);
    const CheckedFile file = FileToCheck();
    const std::optional<std::wstring> expected = StoredDigest(method);
    if (!expected || !Matches(file, method, *expected))
        return DigestFailed(file);
    return S_OK;
}
KE_CATCH_RETURN()

HRESULT CVelmFile::LoadConfiguration(std::wstring folder, IKeConfiguration* node) noexcept try {
    CFunctionTrace trace("CVelmFile::LoadConfiguration", GetLogWrapper());
    if (!node)
        return Error(KE_E_VELM_NO_ELEMENT);
    node_ = node;
    folder_ = std::move(folder);
    return S_OK;
}
KE_CATCH_RETURN()

CVelmFile::CheckedFile CVelmFile::FileToCheck() {
    CComBSTR name;
    // A file element without a Name names the folder alone; the failure is not passed on.
    get_Name(&name);
    return {folder_ + std::wstring(atl::BstrView(name)), folder_,
            std::wstring(atl::BstrView(name))};
}

std::optional<std::wstring> CVelmFile::StoredDigest(std::string_view method) {
    CComBSTR text;
    // Only whether a text came back counts; a missing digest is no failure of its own.
    node_->GetString(CComBSTR(DigestPathFor(method)), &text);
    if (!text)
        return std::nullopt;
    return std::wstring(atl::BstrView(text));
}

bool CVelmFile::Matches(const CheckedFile& file, std::string_view method,
                        std::wstring_view expected) {
    // Opened beneath the markup file's folder: a name or link that leads out of it, and anything
    // that is no regular file, is never read and does not match.
    auto opened = win32::OpenConfined(file.folder, file.name);
    if (!opened)
        return false;
    return crypto::CheckFileDigest(crypto::DigestMethodFromName(method), std::move(*opened.file),
                                   expected) == crypto::kDigestMatch;
}

HRESULT CVelmFile::DigestFailed(const CheckedFile& file) noexcept {
    return Error(KE_E_VELM_DIGEST_FAILED, file.path);
}

}  // namespace ke::markup
