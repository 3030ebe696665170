#include "feature_configuration/configuration_access.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "feature_configuration/configuration.h"
#include "feature_configuration/configuration_hresults.h"
#include "feature_configuration/empty_configuration_file.h"
#include "feature_configuration/stream_name.h"
#include "ke_common/log/function_trace.h"
#include "ke_common/errors/method_boundary.h"
#include "ke_common/objects/new_object.h"
#include "ke_common/errors/throw.h"
#include "platform/atl/com_ptr.h"
#include "platform/atl/com_text.h"
#include "platform/win32/codepage.h"
#include "platform/win32/confined_file.h"
#include "platform/win32/file_ops.h"
#include "platform/win32/path_text.h"
#include "platform/xml/text.h"

namespace ke::configuration {
namespace {

constexpr const char* kCheckInput = "Check input parameters";
constexpr const char* kNoConfiguration = "Could not create a configuration to return.";

// Inside the handler of a failed open: its insert. A standard exception gives its own text; a
// failed parser call, or anything that is no standard exception, the fixed text with the path.
std::wstring OpenFailureText(const std::wstring& file) {
    const std::exception* e = CurrentExceptionAs<std::exception>();
    if (e && !CurrentExceptionAs<XmlCallError>())
        return win32::Utf8ToWide(e->what());
    return L"Could not create a configuration to return for file (file loading failed): " + file;
}

}  // namespace

std::size_t CConfigurationAccess::CachedRecordCount() {
    std::lock_guard lock(cacheLock_);
    DropDeadRecords();
    return cache_.size();
}

void CConfigurationAccess::DropDeadRecords() {
    // A record is dead once its use count falls below 1, even though the cache's own pointer still
    // keeps it in memory. With 100 survivors the next sweep comes at 200 entries; with 10 it comes
    // at 64, the minimum.
    std::erase_if(cache_, [](const auto& entry) { return entry.second->GetUseCount() < 1; });
    // The next sweep once the cache has doubled: each open costs amortised constant time.
    pruneAt_ = std::max(kFirstPrune, 2 * cache_.size());
}

bool CConfigurationAccess::IsCachedAlive(const std::wstring& path) {
    std::lock_guard lock(cacheLock_);
    const auto it = cache_.find(path);
    return it != cache_.end() && it->second->GetUseCount() >= 1;
}

std::shared_ptr<CConfigurationXMLFile> CConfigurationAccess::FindCachedXMLFile(
    const std::wstring& path) {
    // The sweep has to come before the lookup, since erasing afterwards could invalidate the
    // iterator.
    if (cache_.size() >= pruneAt_)
        DropDeadRecords();
    const auto it = cache_.find(path);
    if (it == cache_.end())
        return nullptr;
    // A record found alive may still die before the use is added: then it is dead and dropped
    // here like any other.
    if (it->second->GetUseCount() >= 1 && it->second->AddUseIfAlive())
        return it->second;
    // Dropping the dead entry and answering null makes OpenXMLFile load the file afresh.
    cache_.erase(it);
    return nullptr;
}

CConfigurationAccess* CConfigurationAccess::FromInterface(
    IKeConfigurationAccess2* access) noexcept {
    return OwnObjectOf<CConfigurationAccess>(access, kConfigurationAccessIdentity);
}

std::shared_ptr<CConfigurationXMLFile> CConfigurationAccess::OpenXMLFile(const std::wstring& path,
                                                                         const DocumentLoad& load) {
    {
        std::lock_guard lock(cacheLock_);
        if (std::shared_ptr<CConfigurationXMLFile> cached = FindCachedXMLFile(path))
            return cached;
    }
    // Loaded outside the cache's lock: a slow disk delays this open only, never the opens of
    // other paths. Two threads that load one path at once both read it; the first record to
    // reach the cache is the one both get.
    std::unique_ptr<CMSXML6Wrapper> document = load();
    auto record = std::make_shared<CConfigurationXMLFile>(path, GetLogWrapper());
    record->SetDocument(std::move(document));
    record->AddUse();
    std::lock_guard lock(cacheLock_);
    if (std::shared_ptr<CConfigurationXMLFile> cached = FindCachedXMLFile(path))
        return cached;
    cache_.insert_or_assign(path, record);
    return record;
}

void CConfigurationAccess::ReleaseXMLFileCache() {
    std::lock_guard lock(cacheLock_);
    // Records still in use live on with their configurations (shared ownership).
    cache_.clear();
}

STDMETHODIMP CConfigurationAccess::GetConfiguration(BSTR path,
                                                    IKeConfiguration** configuration) try {
    CFunctionTrace trace("CConfigurationAccess::GetConfiguration", GetLogWrapper());
    if (!configuration)
        return MakeHr(E_POINTER);
    *configuration = nullptr;
    const std::wstring file(atl::BstrView(path));
    if (file.empty())
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, L"The file parameter is invalid: " + file);
    // A read that succeeds shows that the file exists: a document that is not cached is read at
    // once, and the existence test (a walk of the whole path) is made only where it decides
    // something, before a cached document is shared or after the read failed. Either way the
    // answer is the one the test first would give.
    if (!IsCachedAlive(file)) {
        if (std::unique_ptr<CMSXML6Wrapper> read = TryLoadDocument(file))
            return NewFileConfiguration(
                file, [&] { return std::move(read); }, configuration);
    }
    if (!win32::PathFileExistsW(file.c_str()) && !win32::PathIsURLW(file.c_str()))
        return Error(KE_E_CONFIG_NO_FILE, file);

    return NewFileConfiguration(
        file, [&] { return LoadDocument(file); }, configuration);
}
KE_CATCH_RETURN()

std::unique_ptr<CMSXML6Wrapper> CConfigurationAccess::LoadDocument(const std::wstring& file) {
    auto document = std::make_unique<CMSXML6Wrapper>();
    document->Load(file);
    return document;
}

std::unique_ptr<CMSXML6Wrapper> CConfigurationAccess::TryLoadDocument(
    const std::wstring& file) noexcept {
    try {
        return LoadDocument(file);
    } catch (...) {
        // Read again on the road that reports the failure.
        return nullptr;
    }
}

HRESULT CConfigurationAccess::GetConfigurationBeneath(const std::wstring& path,
                                                      std::wstring_view root,
                                                      std::wstring_view name,
                                                      IKeConfiguration** configuration) try {
    CFunctionTrace trace("CConfigurationAccess::GetConfiguration", GetLogWrapper());
    if (!configuration)
        return MakeHr(E_POINTER);
    *configuration = nullptr;
    if (path.empty())
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, L"The file parameter is invalid: " + path);
    win32::ConfinedOpenResult opened = win32::OpenConfined(root, name);
    const int openError = errno;
    switch (opened.error) {
        case win32::ConfinedOpenError::kNone:
            break;
        case win32::ConfinedOpenError::kMissing:
            return Error(KE_E_CONFIG_NO_FILE, path);
        case win32::ConfinedOpenError::kOutside:
            return Error(KE_E_CONFIG_PARSE_FAILED, path, L"The name leads outside its folder.");
        case win32::ConfinedOpenError::kNotRegular:
            return Error(KE_E_CONFIG_PARSE_FAILED, path, L"The name is not that of a file.");
        case win32::ConfinedOpenError::kUnreadable:
            return Error(KE_E_CONFIG_PARSE_FAILED, path,
                         openError != 0
                             ? win32::Utf8ToWide(std::generic_category().message(openError))
                             : std::wstring(L"The file cannot be read."));
    }
    const win32::ConfinedFile& file = *opened.file;
    return NewFileConfiguration(
        path,
        [&] {
            auto document = std::make_unique<CMSXML6Wrapper>();
            document->LoadOpenFile(file.fd(), file.stamp());
            return document;
        },
        configuration);
}
KE_CATCH_RETURN()

HRESULT CConfigurationAccess::NewFileConfiguration(const std::wstring& file,
                                                   const DocumentLoad& load,
                                                   IKeConfiguration** configuration) {
    CComPtr<IKeConfiguration> holder;
    CComPtr<IKeConfiguration> created;
    KE_THROW_IF_FAILED((
        get_NewObject<CConfiguration, IKeConfiguration>(&created.p, holder, GetSubsystemAccess())));
    CConfiguration* target = CConfiguration::FromInterface(created);
    if (!target)
        return Error(KE_E_CONFIG_UNEXPECTED,
                     L"Could not create a configuration to return for file (object "
                     L"allocation failed): " +
                         file);
    if (const HRESULT hr = AttachFileDocument(*target, file, load); FAILED(hr))
        return hr;
    *configuration = created.Detach();
    return S_OK;
}

HRESULT CConfigurationAccess::AttachFileDocument(CConfiguration& target, const std::wstring& file,
                                                 const DocumentLoad& load) try {
    if (const auto failure = ParseFailure([&] { target.AttachXMLFile(OpenXMLFile(file, load)); }))
        return Error(KE_E_CONFIG_PARSE_FAILED, file, *failure);
    return S_OK;
}
KE_CATCH_RETURN_AS(KE_E_CONFIG_UNEXPECTED, OpenFailureText(file))

STDMETHODIMP CConfigurationAccess::CreateConfiguration(BSTR path, BSTR rootName,
                                                       IKeConfiguration** configuration) try {
    if (!configuration)
        return MakeHr(E_POINTER);
    *configuration = nullptr;
    const std::wstring file(atl::BstrView(path));
    if (file.empty() || atl::BstrView(rootName).empty() || !xml::IsNCName(atl::BstrView(rootName)))
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, kCheckInput);
    // A call that fails leaves nothing behind: neither a file it wrote and cannot open nor the
    // folders it made for it.
    std::vector<std::wstring> createdFolders;
    if (const HRESULT hr =
            WriteEmptyConfigurationFile(file, atl::BstrView(rootName), &createdFolders);
        FAILED(hr)) {
        RemoveCreatedFolders(createdFolders);
        return Error(hr, file);
    }
    const HRESULT hr =
        static_cast<IKeConfigurationAccess*>(this)->GetConfiguration(path, configuration);
    if (FAILED(hr)) {
        win32::DeleteFileW(file.c_str());
        RemoveCreatedFolders(createdFolders);
    }
    return hr;
}
KE_CATCH_RETURN()

STDMETHODIMP CConfigurationAccess::MergeFile(IKeConfiguration* target, BSTR path,
                                             IKeConfiguration** result) try {
    if (!result)
        return MakeHr(E_POINTER);
    *result = nullptr;
    CConfiguration* configuration = CConfiguration::FromInterface(target);
    if (!configuration || atl::BstrView(path).empty())
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, kCheckInput);
    return configuration->MergeFile(path, result);
}
KE_CATCH_RETURN()

STDMETHODIMP CConfigurationAccess::MergeStream(IKeConfiguration* target, IStream* stream,
                                               IKeConfiguration** result) try {
    if (!result)
        return MakeHr(E_POINTER);
    *result = nullptr;
    CConfiguration* configuration = CConfiguration::FromInterface(target);
    if (!configuration || !stream)
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, kCheckInput);
    return configuration->MergeStream(stream, result);
}
KE_CATCH_RETURN()

STDMETHODIMP CConfigurationAccess::GetConfigurationFromStream(
    IStream* stream, IKeConfiguration** configuration) try {
    if (!configuration)
        return MakeHr(E_POINTER);
    *configuration = nullptr;
    if (!stream)
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, "The input stream parameter was invalid");
    ISubsystemAccess* broker = GetSubsystemAccess();
    CComPtr<IKeConfiguration> holder;
    CComPtr<IKeConfiguration> created;
    if (FAILED((get_NewObject<CConfiguration, IKeConfiguration>(&created.p, holder, broker))))
        return Error(KE_E_CONFIG_UNEXPECTED, kNoConfiguration);
    CConfiguration* target = CConfiguration::FromInterface(created);
    if (!target)
        return Error(KE_E_CONFIG_UNEXPECTED, kNoConfiguration);
    if (const HRESULT hr = AttachStreamDocument(*target, stream); FAILED(hr))
        return hr;
    *configuration = created.Detach();
    return S_OK;
}
KE_CATCH_RETURN()

HRESULT CConfigurationAccess::AttachStreamDocument(CConfiguration& target, IStream* stream) try {
    auto document = std::make_unique<CMSXML6Wrapper>();
    // Parsing comes first, so a stream that does not parse leaves target untouched.
    if (const auto failure = ParseFailure([&] { document->LoadFromStream(stream); }))
        return Error(KE_E_CONFIG_PARSE_FAILED, StreamName(stream), *failure);
    // Not cached and without a name: the record lives as long as its configurations.
    auto record = std::make_shared<CConfigurationXMLFile>();
    record->SetDocument(std::move(document));
    record->AddUse();
    target.AttachXMLFile(std::move(record));
    return S_OK;
}
KE_CATCH_RETURN_AS(KE_E_CONFIG_UNEXPECTED, kNoConfiguration)

}  // namespace ke::configuration
