#include "feature_datapackageaccess/dcp_archives.h"

#include "feature_datapackageaccess/package_discovery.h"
#include "feature_datapackageaccess/signature_files.h"
#include "ke_common/errors/error_info.h"
#include "ke_common/errors/throw.h"
#include "platform/atl/com_bstr.h"
#include "platform/win32/confined_file.h"
#include "typelib/error_codes.h"

namespace ke::datapackage {

namespace {

CComPtr<IStorage> TryOpenStorage(IStorage* parent, const std::wstring& name, HRESULT& hr) {
    CComPtr<IStorage> sub;
    hr = parent->OpenStorage(name.c_str(), nullptr, 0, nullptr, 0, &sub);
    if (FAILED(hr))
        return nullptr;
    return sub;
}

}  // namespace

CComPtr<IStorage> OpenDcpArchive(IKeZipStorage* zip, const std::wstring& folder,
                                 const std::wstring& name, IHeskInterface* log) {
    const std::wstring path = folder + name;
    if (!win32::OpenConfined(folder, name))
        KE_THROW_IF_FAILED(ReportHr(log, KE_E_STG_PATH_NOT_FOUND, path));
    return OpenDcpArchive(zip, path);
}

CComPtr<IStorage> OpenDcpArchive(IKeZipStorage* zip, const std::wstring& path) {
    CComPtr<IStorage> archive;
    KE_THROW_IF_FAILED(zip->Open(CComBSTR(path), 0, &archive));
    return archive;
}

CComPtr<IStorage> OpenDcpSubStorage(IStorage* archive, const std::wstring& archiveName,
                                    const std::wstring& location) {
    HRESULT hr = S_OK;
    CComPtr<IStorage> sub = TryOpenStorage(archive, location, hr);
    // Only "not found" sends the search below the stem; any other failure skips the archive,
    // except a checked archive found changed (its storages refuse to read it): that is refused.
    if (!sub && hr == KE_E_STG_NO_STORAGE)
        sub = TryOpenStorage(archive, StripExtension(archiveName) + L"\\" + location, hr);
    if (hr == KE_E_DP_SIGNATURES_INVALID)
        KE_THROW_IF_FAILED(hr);
    return sub;
}

}  // namespace ke::datapackage
