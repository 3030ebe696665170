#include "platform/win32/file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/hresult.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file_find.h"
#include "platform/win32/last_error.h"
#include "platform/win32/native_path.h"

namespace ke::win32 {

namespace {

std::wstring Wide(LPCSTR text) {
    return NameFromDisk(text == nullptr ? "" : text);
}
std::wstring_view View(LPCWSTR text) {
    return text == nullptr ? L"" : text;
}

DWORD Attributes(std::wstring_view path) {
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    // The path as written first: when it exists it is the one the resolution would give.
    struct stat st {};
    std::string native;
    if (auto written = ToNativePathAsWritten(path); written && ::stat(written->c_str(), &st) == 0) {
        native = std::move(*written);
    } else {
        native = written ? ToNativePath(*written) : ToNativePath(path);
        if (::stat(native.c_str(), &st) != 0) {
            SetLastErrorFromErrno(errno, native);
            return INVALID_FILE_ATTRIBUTES;
        }
    }
    if (S_ISDIR(st.st_mode)) {
        return FILE_ATTRIBUTE_DIRECTORY;
    }
    // "file\" names a folder on Windows; a file does not answer to it.
    if (native.back() == '/') {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_FILE_ATTRIBUTES;
    }
    return (st.st_mode & S_IWUSR) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

BOOL Fail(int error, const std::string& native) {
    SetLastErrorFromErrno(error, native);
    return FALSE;
}

BOOL CreateDirectoryImpl(std::wstring_view path) {
    const std::string native = ToNativePathForCreate(path);
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // An existing entry under another letter case is the same name on Windows.
    if (Attributes(path) != INVALID_FILE_ATTRIBUTES) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (::mkdir(native.c_str(), 0777) != 0) {
        return Fail(errno, native);
    }
    return TRUE;
}

BOOL RemoveDirectoryImpl(std::wstring_view path) {
    const std::string native = ToNativePath(path);
    if (::rmdir(native.c_str()) != 0) {
        const int error = errno;
        if (error == ENOTDIR) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        // POSIX lets rmdir report a folder that still has entries as either of these.
        if (error == EEXIST || error == ENOTEMPTY) {
            SetLastError(ERROR_DIR_NOT_EMPTY);
            return FALSE;
        }
        return Fail(error, native);
    }
    return TRUE;
}

BOOL DeleteFileImpl(std::wstring_view path) {
    const std::string native = ToNativePath(path);
    struct stat st {};
    // lstat does not follow a link, so a link to a folder passes this test and unlink removes the
    // link alone.
    if (::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(native.c_str()) != 0) {
        return Fail(errno, native);
    }
    return TRUE;
}

// The existing entry that a target name denotes under Windows rules (any letter case), if any.
std::optional<std::string> ExistingTarget(std::wstring_view target) {
    const std::string native = ToNativePath(target);
    struct stat st {};
    // With lstat, a link whose target is gone still counts as occupying the name.
    if (::lstat(native.c_str(), &st) == 0) {
        return native;
    }
    return std::nullopt;
}

// Compares device and inode, so two spellings of one entry count as equal; false when either
// cannot be examined.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

BOOL MoveImpl(std::wstring_view from, std::wstring_view to, DWORD flags) {
    const std::string source = ToNativePath(from);
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) {
        return Fail(errno, source);
    }
    std::string target = ToNativePathForCreate(to);
    // For a change of case from "a.txt" to "A.txt" the lookup of the target finds "a.txt", which
    // is the source. The block is then skipped and target keeps "A.txt" as written. Without
    // SameFile this rename would be refused as a clash with itself.
    if (const auto existing = ExistingTarget(to); existing && !SameFile(*existing, source)) {
        if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        struct stat tst {};
        // rename would let a folder take the place of an empty one, so a folder as target is
        // refused beforehand, even with the flag.
        if (::lstat(existing->c_str(), &tst) == 0 && S_ISDIR(tst.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        target = *existing;  // replace the entry under the letter case it has on disk
    }
    if ((flags & MOVEFILE_REPLACE_EXISTING) != 0) {
        if (::rename(source.c_str(), target.c_str()) != 0) {
            return Fail(errno, target);
        }
        return TRUE;
    }
    // RENAME_NOREPLACE has the kernel test and rename in one step, so a target that appears after
    // the test above gives EEXIST instead of being overwritten.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        if (error == EEXIST) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        if (error != EINVAL && error != ENOSYS) {
            return Fail(error, target);
        }
        // File systems without RENAME_NOREPLACE: the existence test above stands in for it.
        if (::rename(source.c_str(), target.c_str()) != 0) {
            return Fail(errno, target);
        }
    }
    return TRUE;
}

}  // namespace

BOOL PathFileExistsW(LPCWSTR path) {
    return Attributes(View(path)) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}
BOOL PathFileExistsA(LPCSTR path) {
    return PathFileExistsW(Wide(path).c_str());
}

BOOL PathIsDirectoryW(LPCWSTR path) {
    const DWORD attributes = Attributes(View(path));
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so it must be ruled out
    // before the mask is applied.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
               ? static_cast<BOOL>(FILE_ATTRIBUTE_DIRECTORY)
               : FALSE;
}
BOOL PathIsDirectoryA(LPCSTR path) {
    return PathIsDirectoryW(Wide(path).c_str());
}

DWORD GetFileAttributesW(LPCWSTR path) {
    return Attributes(View(path));
}
DWORD GetFileAttributesA(LPCSTR path) {
    // The string that Wide returns lives until the call is over, so the view of it stays valid.
    return Attributes(Wide(path));
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
    return CreateDirectoryImpl(View(path));
}
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
    return CreateDirectoryImpl(Wide(path));
}
BOOL RemoveDirectoryW(LPCWSTR path) {
    return RemoveDirectoryImpl(View(path));
}
BOOL RemoveDirectoryA(LPCSTR path) {
    return RemoveDirectoryImpl(Wide(path));
}
BOOL DeleteFileW(LPCWSTR path) {
    return DeleteFileImpl(View(path));
}
BOOL DeleteFileA(LPCSTR path) {
    return DeleteFileImpl(Wide(path));
}

BOOL MoveFileW(LPCWSTR existing, LPCWSTR newName) {
    return MoveImpl(View(existing), View(newName), 0);
}
BOOL MoveFileA(LPCSTR existing, LPCSTR newName) {
    return MoveImpl(Wide(existing), Wide(newName), 0);
}
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR newName, DWORD flags) {
    return MoveImpl(View(existing), View(newName), flags);
}
BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags) {
    return MoveImpl(Wide(existing), Wide(newName), flags);
}

}  // namespace ke::win32
