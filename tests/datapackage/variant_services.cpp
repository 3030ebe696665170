/*
 * Stands in for the program's framework in tests: it hands out real configuration and storage
 * services, made through get_NewObject with the test's broker, and the test's own log. The three
 * service pointers are kept in members until ReleaseServices. Separately, WriteZipArchive writes
 * the archives the tests read.
 */
#include "tests/datapackage/variant_services.h"

#include <zip.h>

#include <memory>
#include <stdexcept>

#include "feature_configuration/configuration_access.h"
#include "ke_common/objects/new_object.h"
#include "storage/file_system_storage.h"
#include "storage/zip_storage.h"

using ke::configuration::CConfigurationAccess;

namespace ke::datapackage::test {

STDMETHODIMP VariantFramework::QueryInterface(REFIID iid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // IUnknown, IDispatch and IKeFramework share one cast, so a query for IUnknown gives the same
    // pointer each time, as COM identity requires.
    if (iid == IID_IKeFramework4)
        *ppv = static_cast<IKeFramework4*>(this);
    else if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKeFramework)
        *ppv = static_cast<IKeFramework*>(this);
    else
        return E_NOINTERFACE;
    // No AddRef is needed here: AddRef and Release return constants, and the object lives as long
    // as its C++ owner.
    return S_OK;
}

STDMETHODIMP VariantFramework::get_KeConfigurationAccess(IKeConfigurationAccess** out) {
    return get_NewObject<CConfigurationAccess, IKeConfigurationAccess>(out, access_, broker_);
}

STDMETHODIMP VariantFramework::get_KeDiagnosticLog(IKeDiagnosticLog** out) {
    *out = static_cast<IKeDiagnosticLog*>(&log_);
    // A COM out pointer carries a reference that the caller releases.
    log_.AddRef();
    return S_OK;
}

STDMETHODIMP VariantFramework::get_KeDataPackageAccess(IKeDataPackageAccess** out) {
    *out = nullptr;
    // The out value is null before the failure is returned, so a caller's smart pointer has
    // nothing to release.
    return E_NOTIMPL;
}

STDMETHODIMP VariantFramework::get_OxletConfiguration(IKeConfiguration** out) {
    *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP VariantFramework::get_KeZipStorage(IKeZipStorage** out) {
    return get_NewObject<storage::CZipStorage, IKeZipStorage>(out, zip_, broker_);
}

STDMETHODIMP VariantFramework::get_KeFileSystemStorage(IKeFileSystemStorage** out) {
    return get_NewObject<storage::CFileSystemStorage, IKeFileSystemStorage>(out, folders_, broker_);
}

void WriteZipArchive(const std::string& path, const ZipEntries& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("zip_open failed: " + std::to_string(error));
    // zip_close frees the archive only on success; the buffers are read by it.
    auto discard = [](zip_t* a) { zip_discard(a); };
    std::unique_ptr<zip_t, decltype(discard)> owner(archive, discard);
    for (const auto& [name, content] : entries) {
        // The last argument 0 leaves the buffer with the caller, so entries must stay alive and
        // unchanged until zip_close has read them.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (!source)
            throw std::runtime_error(zip_strerror(archive));
        if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // The archive takes over the source only when adding succeeds; after a failure it is
            // still ours to free.
            zip_source_free(source);
            throw std::runtime_error(zip_strerror(archive));
        }
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error(zip_strerror(archive));
    // A successful close has already freed the archive, so the owner must let go of it or it would
    // be discarded a second time.
    owner.release();
}

}  // namespace ke::datapackage::test
