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
    CComBSTR name;
    // A file element without a Name names the folder alone; the failure is not passed on.
    get_Name(&name);
    *filename = atl::AllocBstr(folder_ + std::wstring(atl::BstrView(name)));
    return S_OK;
}
KE_CATCH_RETURN()

STDMETHODIMP CVelmFile::CheckDigest() try {
    if (!node_)
        return Error(KE_E_VELM_NO_ELEMENT);
    const CheckedFile file = FileToCheck();
    bool anyStored = false;
    for (const char* method : kCheckedMethods) {
        const std::vector<std::wstring> expected = StoredDigests(method);
        if (expected.empty())
            continue;
        anyStored = true;
        if (!AllMatch(file, method, expected))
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
    if (!AllMatch(file, method, StoredDigests(method)))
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
    CComBSTR filename;
    get_Filename(&filename);
    std::wstring path(atl::BstrView(filename));
    // get_Filename is the folder followed by the Name as it stands.
    std::wstring name = path.size() >= folder_.size() ? path.substr(folder_.size()) : path;
    return {std::move(path), folder_, std::move(name)};
}

std::vector<std::wstring> CVelmFile::StoredDigests(std::string_view method) {
    std::vector<std::wstring> texts;
    CComPtr<IKeConfigurationNodes> nodes;
    // Only whether digests came back counts; a missing digest is no failure of its own.
    if (FAILED(node_->GetNodes(CComBSTR(DigestPathFor(method)), &nodes)) || !nodes)
        return texts;
    LONG count = 0;
    nodes->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IKeConfiguration> digest;
        CComBSTR text;
        if (SUCCEEDED(nodes->get_Item(i, &digest)) && digest)
            digest->GetString(CComBSTR(L"."), &text);
        // A Digest element whose text cannot be read is a digest that does not match.
        texts.emplace_back(text ? std::wstring(atl::BstrView(text)) : std::wstring());
    }
    return texts;
}

bool CVelmFile::AllMatch(const CheckedFile& file, std::string_view method,
                         const std::vector<std::wstring>& expected) {
    if (expected.empty())
        return false;
    for (const std::wstring& text : expected)
        if (!Matches(file, method, text))
            return false;
    return true;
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
    // The path fills the %1 insert of the message.
    return Error(KE_E_VELM_DIGEST_FAILED, file.path);
}

}  // namespace ke::markup
