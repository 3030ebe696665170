#include "platform/win32/file_identity.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/win32/codepage.h"
#include "platform/win32/last_error.h"
#include "platform/win32/native_path.h"

namespace ke::win32 {

namespace {

// The status of what an existing native path names; false with the last error set otherwise.
bool StatOf(const std::string& native, struct stat& st) {
    if (::stat(native.c_str(), &st) == 0)
        return true;
    SetLastErrorFromErrno(errno, native);
    return false;
}

std::optional<FileIdentity> IdentityOf(const std::string& native) {
    struct stat st {};
    if (!StatOf(native, st))
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

std::optional<FileIdentity> GetFileIdentity(std::string_view windowsPath) {
    return IdentityOf(ToNativePath(windowsPath));
}

std::optional<FileIdentity> GetFileIdentity(std::wstring_view windowsPath) {
    // The path as written first: when it exists it is the one the resolution would give.
    struct stat st {};
    if (const auto written = ToNativePathAsWritten(windowsPath);
        written && ::stat(written->c_str(), &st) == 0)
        return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                            static_cast<std::uint64_t>(st.st_ino)};
    return IdentityOf(ToNativePath(windowsPath));
}

std::optional<std::wstring> GetStoredName(std::wstring_view windowsPath) {
    const std::string native = ToNativePath(windowsPath);
    struct stat st {};
    if (!StatOf(native, st))
        return std::nullopt;
    const std::size_t slash = native.find_last_of('/');
    return NameFromDisk(slash == std::string::npos ? native : native.substr(slash + 1));
}

}  // namespace ke::win32
