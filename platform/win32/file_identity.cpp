#include "platform/win32/file_identity.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/win32/last_error.h"
#include "platform/win32/native_path.h"

namespace ke::win32 {

std::optional<FileIdentity> GetFileIdentity(std::string_view windowsPath) {
    const std::string native = ToNativePath(windowsPath);
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) {
        SetLastErrorFromErrno(errno, native);
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace ke::win32
