/*
 * Keeps one last-error code per thread and fills it from errno values. The one-argument
 * Win32ErrorFromErrno is a plain table; the overload with a path first asks ParentFolderExists
 * whether the folder is there and otherwise falls back to the table. The SetLastErrorFromErrno
 * pair stores the translated code and returns it too.
 */
#include "platform/win32/last_error.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "platform/com/hresult.h"

namespace ke::win32 {

namespace {
// One copy per thread, so a failure on one thread does not disturb the code another is about to
// read.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// True when the folder part of nativePath exists as a folder. A path without a folder part
// lies in the current directory, which exists.
bool ParentFolderExists(std::string_view nativePath) {
    // Trailing slashes go first so that the parent of "/a/b/" is "/a"; the size test keeps the
    // root "/" from becoming empty.
    while (nativePath.size() > 1 && nativePath.back() == '/') {
        nativePath.remove_suffix(1);
    }
    const auto slash = nativePath.rfind('/');
    if (slash == std::string_view::npos) {
        return true;
    }
    // A slash at position 0 means the parent is the root; substr(0, 0) would give an empty path.
    const std::string parent(slash == 0 ? std::string_view("/") : nativePath.substr(0, slash));
    struct stat st {};
    return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

DWORD GetLastError() {
    return t_lastError;
}

void SetLastError(DWORD code) {
    t_lastError = code;
}

DWORD Win32ErrorFromErrno(int error) {
    switch (error) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ETXTBSY:
            return ERROR_ACCESS_DENIED;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case EFBIG:
            return ERROR_FILE_TOO_LARGE;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case EXDEV:
            return ERROR_NOT_SAME_DEVICE;
        case EBUSY:
            return ERROR_SHARING_VIOLATION;
        // On Linux EAGAIN has the same value, so it lands here as well.
        case EWOULDBLOCK:
            return ERROR_LOCK_VIOLATION;
        case EPIPE:
            return ERROR_BROKEN_PIPE;
        case ELOOP:
            return ERROR_BAD_PATHNAME;
        case ENOSYS:
        case EOPNOTSUPP:
            return ERROR_NOT_SUPPORTED;
        case ETIMEDOUT:
            return ERROR_TIMEOUT;
        case EIO:
            return ERROR_IO_DEVICE;
        default:
            return ERROR_INVALID_FUNCTION;
    }
}

DWORD Win32ErrorFromErrno(int error, std::string_view nativePath) {
    // ENOENT on "/a/b" gives ERROR_FILE_NOT_FOUND when "/a" is a folder and ERROR_PATH_NOT_FOUND
    // when it is not. The stat inside may change errno, but error was passed by value and keeps
    // the first failure.
    if ((error == ENOENT || error == ENOTDIR) && !ParentFolderExists(nativePath)) {
        return ERROR_PATH_NOT_FOUND;
    }
    if (error == ENOTDIR) {
        return ERROR_PATH_NOT_FOUND;
    }
    return Win32ErrorFromErrno(error);
}

DWORD SetLastErrorFromErrno(int error) {
    const DWORD code = Win32ErrorFromErrno(error);
    SetLastError(code);
    return code;
}

DWORD SetLastErrorFromErrno(int error, std::string_view nativePath) {
    const DWORD code = Win32ErrorFromErrno(error, nativePath);
    SetLastError(code);
    return code;
}

}  // namespace ke::win32
