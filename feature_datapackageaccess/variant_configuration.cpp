/*
 * Reads product code, version and DCP file names from one packing list and merges the XML
 * documents inside those DCP archives into one configuration. LoadPackingList supplies the
 * document, either loaded from the path or put in place by InstallVerified after a signature
 * check. BuildDocument then runs GetDcpFileNames, OpenDcpStreams and MergeDocuments in turn. After
 * a check, files that it recorded must still carry the same stamp when they are used. One lock
 * guards the path, the cached values and the check's record.
 */
#include "feature_datapackageaccess/variant_configuration.h"

#include "feature_datapackageaccess/data_package_hresults.h"
#include "ke_common/errors/error_info.h"
#include "storage/stream_on_file.h"
#include "storage/zip_storage.h"

#include "feature_datapackageaccess/dcp_archives.h"
#include "feature_datapackageaccess/file_storages.h"
#include "feature_datapackageaccess/framework_services.h"
#include "feature_datapackageaccess/package_discovery.h"
#include "feature_datapackageaccess/variant_hresults.h"
#include "ke_common/log/function_trace.h"
#include "ke_common/errors/method_boundary.h"
#include "ke_common/objects/new_object.h"
#include "ke_common/errors/throw.h"
#include "platform/atl/com_text.h"
#include "platform/atl/safe_array.h"
#include "platform/win32/codepage.h"

namespace ke::datapackage {

namespace {

constexpr const wchar_t kProductCodePath[] =
    L"/VariantPackingList/Variant/VariantIdentification/ProductCode";
constexpr const wchar_t kVersionPath[] = L"/VariantPackingList/Variant/VariantVersion";
// translate maps the letters D, C and P to lower case, so "DCP", "Dcp" and "dcp" all match.
constexpr const wchar_t kDcpFilesPath[] =
    L"/VariantPackingList/Variant/FileList/File[translate(FileType, 'DCP','dcp') = 'dcp']";

// The insert of 0x840E0814 for a signed file that is no longer the one the check read.
std::wstring ChangedFileInsert(const VerifiedFile& file) {
    return L"\"" + file.where.Path() + L"\"";
}

}  // namespace

void CKeVariantConfiguration::OnFeatureInitialize() {
    CFunctionTrace trace("CKeVariantConfiguration::OnFeatureInitialize", GetLogWrapper());
}

void CKeVariantConfiguration::SetPackingListPath(const std::wstring& path) {
    std::lock_guard lock(lock_);
    // Affects later loads only: a document already loaded and the values cached from it stay.
    packingListPath_ = path;
}

std::wstring CKeVariantConfiguration::GetPackingListPath() const {
    std::lock_guard lock(lock_);
    return packingListPath_;
}

CComPtr<IKeConfiguration> CKeVariantConfiguration::VerifiedDocument(IKeConfigurationAccess2* access,
                                                                    const Verified& verified) {
    CComPtr<IStream> stream;
    // The document is made from the bytes held in memory, not by opening the path again, so it
    // matches what was checked even if the file has changed since.
    KE_THROW_IF_FAILED(
        storage::CKeStreamOnFile::FromContent(verified.path, verified.bytes, &stream.p));
    CComPtr<IKeConfiguration> document;
    KE_THROW_IF_FAILED(access->GetConfigurationFromStream(stream, &document));
    return document;
}

void CKeVariantConfiguration::InstallVerified(std::shared_ptr<const Verified> verified) {
    // Parsed before anything is replaced: if this throws, the earlier document and its cached
    // values remain in use.
    CComPtr<IKeConfiguration> document = VerifiedDocument(GetConfigurationAccess(), *verified);
    InstallVerified(std::move(verified), std::move(document));
}

void CKeVariantConfiguration::InstallVerified(std::shared_ptr<const Verified> verified,
                                              CComPtr<IKeConfiguration> document) {
    std::lock_guard lock(lock_);
    // Document, cached values and check record change under one lock. Without the resets, a getter
    // could hand out the old list's product code or version beside the new document. Empty texts
    // and -1 mean not read yet.
    packingList_ = document;
    productCode_.Empty();
    versionText_.Empty();
    version_ = -1;
    variantConfiguration_.Release();
    verified_ = std::move(verified);
}

CComPtr<IKeConfigurationAccess2> CKeVariantConfiguration::GetConfigurationAccess() {
    // LoadPackingList calls this with lock_ already held, so lock_ has to be one that the same
    // thread can take again.
    std::lock_guard lock(lock_);
    if (!configurationAccess_)
        configurationAccess_ = ConfigurationAccessOf(GetSubsystemAccess(), GetterCode::kPassedOn);
    return configurationAccess_;
}

CComPtr<IKeConfiguration> CKeVariantConfiguration::LoadPackingList() {
    std::lock_guard lock(lock_);
    // A document set by InstallVerified is found here, and the path is not read again. A failed
    // load stores nothing, so the next call tries once more.
    if (!packingList_) {
        CComPtr<IKeConfiguration> document;
        KE_THROW_IF_FAILED(
            GetConfigurationAccess()->GetConfiguration(CComBSTR(packingListPath_), &document));
        packingList_ = document;
    }
    return packingList_;
}

HRESULT CKeVariantConfiguration::HandOutPackingListText(CComBSTR& cache, const wchar_t* path,
                                                        BSTR* out) {
    // Cleared first, so the caller does not find a stale pointer after a failure.
    if (out)
        *out = nullptr;
    std::lock_guard lock(lock_);
    // An empty cache means not read yet; a packing list whose text is itself empty is therefore
    // asked again on each call.
    if (cache.Length() == 0) {
        // Read into a local text and swapped in on success, so a failed read leaves the cache
        // empty.
        CComBSTR read;
        KE_THROW_IF_FAILED(LoadPackingList()->GetString(CComBSTR(path), &read));
        cache.Swap(read);
    }
    if (!out)
        return MakeHr(E_POINTER);
    return cache.CopyTo(out);
}

STDMETHODIMP CKeVariantConfiguration::get_ProductCode(BSTR* code) try {
    CFunctionTrace trace("CKeVariantConfiguration::get_ProductCode", GetLogWrapper());
    return HandOutPackingListText(productCode_, kProductCodePath, code);
}
KE_CATCH_RETURN()

STDMETHODIMP CKeVariantConfiguration::get_PackingList(IKeConfiguration** packingList) try {
    CFunctionTrace trace("CKeVariantConfiguration::get_PackingList", GetLogWrapper());
    if (packingList)
        *packingList = nullptr;
    // The local pointer holds a reference of its own, which Detach passes to the caller without a
    // further count.
    CComPtr<IKeConfiguration> document = LoadPackingList();
    if (!packingList)
        return MakeHr(E_POINTER);
    *packingList = document.Detach();
    return S_OK;
}
KE_CATCH_RETURN()

STDMETHODIMP CKeVariantConfiguration::get_Version(LONG* version) try {
    CFunctionTrace trace("CKeVariantConfiguration::get_Version", GetLogWrapper());
    std::lock_guard lock(lock_);
    // The same element that get_VersionString gives as text is read here as a number. -1 stands
    // for not read yet, so a list that really holds -1 is read on every call.
    if (version_ == -1) {
        LONG read = -1;
        KE_THROW_IF_FAILED(LoadPackingList()->GetLong(CComBSTR(kVersionPath), &read));
        version_ = read;
    }
    if (!version)
        return MakeHr(E_POINTER);
    *version = version_;
    return S_OK;
}
KE_CATCH_RETURN()

STDMETHODIMP CKeVariantConfiguration::get_VersionString(BSTR* version) try {
    CFunctionTrace trace("CKeVariantConfiguration::get_Version", GetLogWrapper());
    return HandOutPackingListText(versionText_, kVersionPath, version);
}
KE_CATCH_RETURN()

STDMETHODIMP CKeVariantConfiguration::get_Configuration(IKeConfiguration** configuration) try {
    CFunctionTrace trace("CKeVariantConfiguration::get_Configuration", GetLogWrapper());
    if (configuration)
        *configuration = nullptr;
    // Held until the document is built, so concurrent first calls share one result. If building
    // throws, the member stays empty and a later call starts over.
    std::unique_lock lock(lock_);
    if (!variantConfiguration_)
        variantConfiguration_ =
            BuildDocument(L"VariantConfiguration", KE_E_DP_NO_VARIANT_DOCUMENTS);
    if (!configuration)
        return MakeHr(E_POINTER);
    return variantConfiguration_.CopyTo(configuration);
}
KE_CATCH_RETURN()

CComPtr<IKeConfiguration> CKeVariantConfiguration::BuildProductConfiguration() {
    // Not cached, unlike the variant configuration: each call opens the archives and merges again.
    return BuildDocument(L"ProductConfiguration", KE_E_DP_NO_PRODUCT_DOCUMENTS);
}

CComPtr<IKeConfiguration> CKeVariantConfiguration::BuildDocument(const wchar_t* kind,
                                                                 HRESULT noDocumentCode) {
    // Keeps InstallVerified on another thread from exchanging the list or the check record between
    // reading the names and opening the files.
    std::lock_guard lock(lock_);
    LoadPackingList();
    const std::vector<std::wstring> names = GetDcpFileNames();
    const StreamList streams = OpenDcpStreams(GetFolderPart(packingListPath_), names, kind);
    // MergeDocuments takes the first stream without asking, so an empty list must be stopped here.
    KE_THROW_UNHANDLED_IF_FALSE(!streams.empty(), noDocumentCode);
    return MergeDocuments(streams);
}

std::vector<std::wstring> CKeVariantConfiguration::GetDcpFileNames() {
    CComSafeArray<BSTR> array;
    // A packing list without DCP entries gives no array; its code says no more than that.
    LoadPackingList()->GetStringArray(CComBSTR(kDcpFilesPath), CComBSTR(L"Name"),
                                      array.GetSafeArrayPtr());
    KE_THROW_UNHANDLED_IF_FALSE(static_cast<SAFEARRAY*>(array) != nullptr, KE_E_DP_NO_DCP_FILES);
    std::vector<std::wstring> names;
    names.reserve(array.GetCount());
    // The upper bound of a SAFEARRAY is its last index, hence <=, and the lower bound need not be
    // 0. An empty array, with bounds 0 and -1, skips the loop.
    for (LONG i = array.GetLowerBound(); i <= array.GetUpperBound(); ++i) {
        names.emplace_back(atl::BstrView(array.GetAt(i)));
    }
    return names;
}

CKeVariantConfiguration::StreamList CKeVariantConfiguration::OpenDcpStreams(
    const std::wstring& folder, const std::vector<std::wstring>& names, const wchar_t* kind) {
    CComPtr<IKeZipStorage> zip = ZipStorageOf(GetSubsystemAccess());
    StreamList streams;
    for (const std::wstring& name : names) {
        CComPtr<IStorage> archive = OpenDcp(zip, folder, name);
        // An archive that yields no sub-storage of this kind adds no streams and is not an error.
        // Streams are collected in the order of the names, which is also the merge order.
        if (CComPtr<IStorage> sub = OpenDcpSubStorage(archive, name, kind))
            CollectXmlStreams(sub, streams);
        // The streams hold their content now: what they hold came from the file the check read
        // when that file is still the one at its name.
        RequireUnchanged(name);
    }
    return streams;
}

CComPtr<IStorage> CKeVariantConfiguration::OpenDcp(IKeZipStorage* zip, const std::wstring& folder,
                                                   const std::wstring& name) {
    std::lock_guard lock(lock_);
    // A name the check did not record, or any name when no check was installed, takes the ordinary
    // way by folder and name below.
    if (const VerifiedFile* file = verified_ ? verified_->Find(name) : nullptr) {
        // Tested before opening, so a file already exchanged is refused before its archive is
        // read.
        RequireUnchanged(name);
        CComPtr<IStorage> archive = OpenDcpArchive(zip, file->where.Path());
        // The storages of the archive read it again at each use, long after this: every read
        // session they open must find the file the check read.
        storage::ArchivePin pin{file->stamp, KE_E_DP_SIGNATURES_INVALID, ChangedFileInsert(*file)};
        // An archive that cannot be pinned is refused with the same code and insert as a changed
        // file, since later reads of it could not be held to the stamp.
        if (!storage::PinArchive(archive, pin))
            KE_THROW_IF_FAILED(MakeHr(pin.refusal, pin.refusalInsert));
        return archive;
    }
    return OpenDcpArchive(zip, folder, name, GetLogWrapper());
}

void CKeVariantConfiguration::RequireUnchanged(const std::wstring& name) {
    std::lock_guard lock(lock_);
    const VerifiedFile* file = verified_ ? verified_->Find(name) : nullptr;
    if (!file)
        return;
    // Opened at the place the check stored, not resolved anew. A file that can no longer be opened
    // counts as changed, just like one with another stamp.
    const auto now = OpenListed(file->where);
    if (!now || now.file->stamp() != file->stamp)
        KE_THROW_IF_FAILED(MakeHr(KE_E_DP_SIGNATURES_INVALID, ChangedFileInsert(*file)));
}

void CKeVariantConfiguration::CollectXmlStreams(IStorage* storage, StreamList& streams) {
    CComPtr<IEnumSTATSTG> elements;
    KE_THROW_IF_FAILED(storage->EnumElements(0, nullptr, 0, &elements));
    STATSTG stat{};
    // Elements are fetched one at a time; any answer but S_OK, which includes the normal S_FALSE
    // at the end, stops the loop.
    while (elements->Next(1, &stat, nullptr) == S_OK) {
        // The enumerator allocates this name for its caller, so it is taken over before the filter
        // can skip the element.
        const std::wstring name = atl::TakeTaskMemText(stat.pwcsName);
        if (!IsXmlFileName(win32::WideToUtf8(name)))
            continue;
        CComPtr<IStream> stream;
        KE_THROW_IF_FAILED(storage->OpenStream(name.c_str(), nullptr, 0, 0, &stream));
        streams.push_back(stream);
    }
}

CComPtr<IKeConfiguration> CKeVariantConfiguration::MergeDocuments(const StreamList& streams) {
    CComPtr<IKeConfigurationAccess2> access = GetConfigurationAccess();
    CComPtr<IKeConfiguration> document;
    // The first stream is the base and the others are merged onto it in order: with three streams,
    // the second is merged into the first and the third into that result.
    KE_THROW_IF_FAILED(access->GetConfigurationFromStream(streams.front(), &document));
    for (std::size_t i = 1; i < streams.size(); ++i) {
        // A fresh pointer for each pass, because document is still the input of the call that
        // fills it.
        CComPtr<IKeConfiguration> merged;
        KE_THROW_IF_FAILED(access->MergeStream(document, streams[i], &merged));
        document = merged;
    }
    return document;
}

STDMETHODIMP CKeVariantConfiguration::CreateKeFileStorages(IKeFileStorages2** storages) try {
    CFunctionTrace trace("CKeVariantConfiguration::CreateKeFileStorages", GetLogWrapper());
    if (storages)
        *storages = nullptr;
    // Each call makes a new object. It is created before the argument is tested, so a failed
    // creation is reported first; with a null argument the local pointer releases it.
    CComPtr<IKeFileStorages2> created(
        NewChild<CKeFileStorages, IKeFileStorages2>(GetSubsystemAccess()));
    if (!storages)
        return MakeHr(E_POINTER);
    *storages = created.Detach();
    return S_OK;
}
KE_CATCH_RETURN()

}  // namespace ke::datapackage
