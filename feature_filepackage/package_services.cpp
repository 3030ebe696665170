#include "feature_filepackage/package_services.h"

#include <fcntl.h>

#include "feature_filepackage/whole_file.h"

#include "ke_common/errors/hresults.h"
#include "ke_common/errors/throw.h"
#include "ke_common/objects/broker_framework.h"
#include "platform/atl/com_bstr.h"
#include "platform/win32/codepage.h"
#include "storage/reasoned_error.h"
#include "storage/stream_limit.h"
#include "storage/stream_on_file.h"
#include "storage/zip_archive.h"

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

CComPtr<IStream> StreamOverArchiveEntry(const win32::ConfinedFile& archive,
                                        const std::wstring& path, const std::wstring& entry) {
    const int fd = ::fcntl(archive.fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        throw ArchiveChanged("the archive's descriptor cannot be shared");
    const storage::ZipArchive zip =
        storage::ZipArchive::ReadDescriptor(fd, win32::WideToUtf8(path));
    const auto found = zip.FindFile(win32::WideToUtf8(entry));
    if (!found)
        KE_THROW_IF_FAILED(STG_E_FILENOTFOUND);
    const std::uint64_t limit = storage::StreamMemoryLimit();
    if (found->size > limit)
        storage::ThrowWithReason(STG_E_INSUFFICIENTMEMORY,
                                 win32::WideToUtf8(entry) + ": " +
                                     win32::WideToUtf8(AboveLimitText(found->size, limit)));
    storage::ZipBytes content = zip.Read(*found);
    if (!archive.Unchanged())
        throw ArchiveChanged("the archive changed while it was read");
    return StreamOverContent(path + L"\\" + entry, std::move(content));
}

CComPtr<IStream> StreamOverContent(const std::wstring& path, std::vector<std::uint8_t> content) {
    CComPtr<IStream> stream;
    // The buffer is moved along, so large content is not copied here.
    KE_THROW_IF_FAILED(storage::CKeStreamOnFile::FromContent(path, std::move(content), &stream.p));
    return stream;
}

}  // namespace ke::filepackage
