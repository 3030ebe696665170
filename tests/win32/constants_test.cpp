// The Win32 numbers of this layer checked against their documented values: a wrong one would
// only show where the system hands it to a host or compares it with a stored code.
#include <gtest/gtest.h>

#include "platform/com/hresult.h"
#include "platform/win32/win32.h"

namespace ke::win32 {
namespace {

// The expected numbers are written out and not taken from another header, so changing a constant
// in the platform layer fails here until the table is changed too.
TEST(Win32Constants, HaveTheirDocumentedValues) {
    struct Row {
        const char* name;
        // Both columns are 64 bits wide, so 32-bit codes, the pointer-sized registry key and the
        // tick count fit in one table. Braces do not allow narrowing: a constant defined as a
        // negative number would not compile here and could not pass for 0xFFFFFFFF.
        unsigned long long actual;
        unsigned long long expected;
    };
    // A new constant needs one row: its name for the message, the constant, and the documented
    // number. Two rows need more than a look-up. HKEY_LOCAL_MACHINE is a handle, so it is cast to
    // an integer first; 0x80000002 is negative as a signed 32-bit number, and widening it fills
    // the upper half with ones. The tick count is 134774 days of 86400 seconds, 11644473600
    // seconds, times 10000000 ticks of 100 nanoseconds each.
    const Row rows[] = {
        {"ERROR_NOT_SAME_DEVICE", ERROR_NOT_SAME_DEVICE, 17},
        {"ERROR_BAD_EXE_FORMAT", ERROR_BAD_EXE_FORMAT, 193},
        {"ERROR_FILE_TOO_LARGE", ERROR_FILE_TOO_LARGE, 223},
        {"ERROR_NOT_OWNER", ERROR_NOT_OWNER, 288},
        {"ERROR_NO_UNICODE_TRANSLATION", ERROR_NO_UNICODE_TRANSLATION, 1113},
        {"ERROR_IO_DEVICE", ERROR_IO_DEVICE, 1117},
        {"ERROR_TIMEOUT", ERROR_TIMEOUT, 1460},
        {"ERROR_FILE_NOT_FOUND", ERROR_FILE_NOT_FOUND, 2},
        {"ERROR_PATH_NOT_FOUND", ERROR_PATH_NOT_FOUND, 3},
        {"ERROR_NO_MORE_FILES", ERROR_NO_MORE_FILES, 18},
        {"ERROR_FILE_EXISTS", ERROR_FILE_EXISTS, 80},
        {"ERROR_INSUFFICIENT_BUFFER", ERROR_INSUFFICIENT_BUFFER, 122},
        {"ERROR_MOD_NOT_FOUND", ERROR_MOD_NOT_FOUND, 126},
        {"ERROR_PROC_NOT_FOUND", ERROR_PROC_NOT_FOUND, 127},
        {"ERROR_DIR_NOT_EMPTY", ERROR_DIR_NOT_EMPTY, 145},
        {"ERROR_ALREADY_EXISTS", ERROR_ALREADY_EXISTS, 183},
        {"ERROR_MORE_DATA", ERROR_MORE_DATA, 234},
        {"ERROR_MR_MID_NOT_FOUND", ERROR_MR_MID_NOT_FOUND, 317},
        {"ERROR_RESOURCE_TYPE_NOT_FOUND", ERROR_RESOURCE_TYPE_NOT_FOUND, 1813},
        {"CP_THREAD_ACP", CP_THREAD_ACP, 3},
        {"CP_UTF8", CP_UTF8, 65001},
        {"MB_ERR_INVALID_CHARS", MB_ERR_INVALID_CHARS, 0x8},
        {"WC_ERR_INVALID_CHARS", WC_ERR_INVALID_CHARS, 0x80},
        {"FILE_ATTRIBUTE_DIRECTORY", FILE_ATTRIBUTE_DIRECTORY, 0x10},
        {"FILE_ATTRIBUTE_NORMAL", FILE_ATTRIBUTE_NORMAL, 0x80},
        {"INVALID_FILE_ATTRIBUTES", INVALID_FILE_ATTRIBUTES, 0xFFFFFFFF},
        {"GENERIC_READ", GENERIC_READ, 0x80000000},
        {"FILE_READ_DATA", FILE_READ_DATA, 0x1},
        {"FILE_WRITE_DATA", FILE_WRITE_DATA, 0x2},
        {"FILE_SHARE_READ", FILE_SHARE_READ, 0x1},
        {"CREATE_NEW", CREATE_NEW, 1},
        {"CREATE_ALWAYS", CREATE_ALWAYS, 2},
        {"OPEN_EXISTING", OPEN_EXISTING, 3},
        {"MOVEFILE_REPLACE_EXISTING", MOVEFILE_REPLACE_EXISTING, 0x1},
        {"MAX_PATH", MAX_PATH, 260},
        {"CSIDL_PROGRAM_FILES_COMMON", CSIDL_PROGRAM_FILES_COMMON, 0x2B},
        {"FORMAT_MESSAGE_ALLOCATE_BUFFER", FORMAT_MESSAGE_ALLOCATE_BUFFER, 0x100},
        {"FORMAT_MESSAGE_IGNORE_INSERTS", FORMAT_MESSAGE_IGNORE_INSERTS, 0x200},
        {"FORMAT_MESSAGE_FROM_HMODULE", FORMAT_MESSAGE_FROM_HMODULE, 0x800},
        {"FORMAT_MESSAGE_FROM_SYSTEM", FORMAT_MESSAGE_FROM_SYSTEM, 0x1000},
        {"FORMAT_MESSAGE_ARGUMENT_ARRAY", FORMAT_MESSAGE_ARGUMENT_ARRAY, 0x2000},
        {"LOAD_LIBRARY_AS_DATAFILE", LOAD_LIBRARY_AS_DATAFILE, 0x2},
        {"GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS", GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, 0x4},
        {"INFINITE", INFINITE, 0xFFFFFFFF},
        {"WAIT_ABANDONED", WAIT_ABANDONED, 0x80},
        {"WAIT_TIMEOUT", WAIT_TIMEOUT, 0x102},
        {"WAIT_FAILED", WAIT_FAILED, 0xFFFFFFFF},
        // Predefined keys are sign-extended 32-bit values, as in a 64-bit Windows build.
        {"HKEY_LOCAL_MACHINE", reinterpret_cast<ULONG_PTR>(HKEY_LOCAL_MACHINE),
         0xFFFFFFFF80000002ull},
        {"KEY_QUERY_VALUE", KEY_QUERY_VALUE, 0x1},
        {"KEY_READ", KEY_READ, 0x20019},
        {"REG_SZ", REG_SZ, 1},
        {"REG_DWORD", REG_DWORD, 4},
        {"LPTR", LPTR, 0x40},
        {"1601 to 1970 in FILETIME ticks", kUnixEpochInFileTimeTicks, 116444736000000000ull},
    };
    // EXPECT lets the loop run on after a mismatch, so one run shows every wrong constant. The
    // name is printed because the failure would otherwise give only the two numbers, and several
    // constants share a value.
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.name;
}

}  // namespace
}  // namespace ke::win32
