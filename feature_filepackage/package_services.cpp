/*
 * Wraps the COM calls that file packages need and turns their failures into exceptions, so callers
 * must run under a catch that maps them back to an HRESULT.
 */
#include "feature_filepackage/package_services.h"

#include "ke_common/errors/hresults.h"
#include "ke_common/errors/throw.h"
#include "ke_common/objects/broker_framework.h"
#include "platform/atl/com_bstr.h"
#include "storage/stream_on_file.h"

namespace ke::filepackage {

std::wstring ConfigurationText(IKeConfiguration* node, const wchar_t* path) {
    CComBSTR text;
    KE_THROW_IF_FAILED(node->GetString(CComBSTR(path), &text));
    // A std::wstring must not be built from a null pointer.
    return text ? std::wstring(text) : std::wstring();
}

CComPtr<IStorage> OpenPackageArchive(ISubsystemAccess* broker, const std::wstring& path) {
    CComPtr<IKeZipStorage> factory;
    KE_THROW_IF_FAILED(BrokerFramework<IKeFramework6>(broker)->get_KeZipStorage(&factory.p));
    // Catches a getter that reports success but gives no factory, before it is called through.
    KE_THROW_UNHANDLED_IF_FALSE(factory != nullptr, KE_E_UNKNOWN_EXCEPTION);
    CComPtr<IStorage> archive;
    KE_THROW_IF_FAILED(factory->Open(CComBSTR(path.c_str()), 0, &archive.p));
    return archive;
}

CComPtr<IStream> StreamOverContent(const std::wstring& path, std::vector<std::uint8_t> content) {
    CComPtr<IStream> stream;
    // The buffer is moved along, so large content is not copied here.
    KE_THROW_IF_FAILED(storage::CKeStreamOnFile::FromContent(path, std::move(content), &stream.p));
    return stream;
}

}  // namespace ke::filepackage
