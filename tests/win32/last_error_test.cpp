/*
 * Checks how errno values turn into Win32 codes and that each thread has its own last error.
 * ENOENT alone cannot tell a missing file from a missing folder, so a second form also takes the
 * path and looks at its parent.
 */
#include "platform/win32/last_error.h"

#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

#include "platform/com/hresult.h"
#include "temp_dir.h"

namespace ke::win32 {
namespace {

TEST(LastError, MapsErrnoToWin32Codes) {
    struct Case {
        int error;
        DWORD code;
    } const cases[] = {
        {0, ERROR_SUCCESS},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {EEXIST, ERROR_ALREADY_EXISTS},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
        {ENOSPC, ERROR_DISK_FULL},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {EXDEV, ERROR_NOT_SAME_DEVICE},
        {EROFS, ERROR_WRITE_PROTECT},
        {EFBIG, ERROR_FILE_TOO_LARGE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Win32ErrorFromErrno(c.error), c.code) << "errno " << c.error;
    }
}

TEST(LastError, MissingParentFolderIsPathNotFound) {
    test::TempDir dir;
    EXPECT_EQ(Win32ErrorFromErrno(ENOENT, dir.native("missing.txt")), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Win32ErrorFromErrno(ENOENT, dir.native("nofolder/missing.txt")),
              ERROR_PATH_NOT_FOUND);
    // A bare name has no folder part that could be missing, so the file itself is reported.
    EXPECT_EQ(Win32ErrorFromErrno(ENOENT, "relative.txt"), ERROR_FILE_NOT_FOUND);
}

TEST(LastError, BelongsToTheCallingThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    // Starts as a value other than ERROR_SUCCESS, so the check below proves that the thread ran
    // and began with a clear error.
    DWORD seenByOther = 1;
    std::thread([&] {
        seenByOther = GetLastError();
        SetLastError(ERROR_DISK_FULL);
    }).join();
    EXPECT_EQ(seenByOther, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
}  // namespace ke::win32
