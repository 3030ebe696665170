/*
 * Opens archives for reading and writes new versions of them, turning system errors into
 * exceptions. Opening learns of a failure from the win32 last error, writing from an errno value,
 * so each path has its own translation. A missing file is no exception on opening: it comes back
 * as an empty optional.
 */
#include "storage/archive_file.h"

#include <cerrno>

#include "platform/com/hresult.h"
#include "platform/win32/atomic_write.h"
#include "platform/win32/last_error.h"
#include "platform/win32/regular_file.h"
#include "storage/zip_error.h"

namespace ke::storage {
namespace {

bool IsAccessError(int error) noexcept {
    return error == EACCES || error == EPERM || error == EROFS;
}

}  // namespace

ZipAccessDenied::ZipAccessDenied(const std::string& archive)
    : Zor::CHrUnhandledException(("The archive '" + archive + "' may not be written.").c_str(),
                                 STG_E_ACCESSDENIED) {}

// EROFS, for example, ends as ZipAccessDenied, EEXIST as ZIP_ER_EXISTS and ENOSPC as ZIP_ER_WRITE.
void ThrowArchiveWriteError(int error, const std::string& archive) {
    if (IsAccessError(error))
        throw ZipAccessDenied(archive);
    ThrowZipEngineError(error == EEXIST ? ZIP_ER_EXISTS : ZIP_ER_WRITE);
}

std::optional<ArchiveFile> OpenArchiveFile(const std::string& nativePath) {
    win32::UniqueFd fd = win32::OpenRegularFile(nativePath);
    if (!fd) {
        const DWORD error = win32::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return std::nullopt;
        ThrowZipEngineError(ZIP_ER_OPEN);  // no regular file, or one that cannot be opened
    }
    ArchiveFile file;
    if (::fstat(fd.get(), &file.status) != 0)
        ThrowZipEngineError(ZIP_ER_READ);
    // Released only once fstat has succeeded: until then the UniqueFd still owns the descriptor
    // when a throw leaves the function.
    file.fd = fd.release();
    return file;
}

void RequireWritable(const std::string& nativePath, const struct stat& status) {
    if (!win32::MayWrite(nativePath, status))
        throw ZipAccessDenied(nativePath);
}

void WriteArchiveFile(const std::string& nativePath, std::span<const std::uint8_t> content,
                      ArchivePlacing placing) {
    // The writer follows links and refuses what is no regular file or may not be written.
    const std::error_code error = placing == ArchivePlacing::kReplace
                                      ? win32::WriteNativeFileAtomic(nativePath, content)
                                      : win32::WriteNewNativeFile(nativePath, content, nullptr);
    // The value is compared with errno constants, so both writers have to report errno numbers in
    // their error_code.
    if (error)
        ThrowArchiveWriteError(error.value(), nativePath);
}

}  // namespace ke::storage
