// HRESULT layout and the standard codes, with their documented values.
//
//   31 | 30..29 | 28..16   | 15..0
//   S  | R  C   | facility | code
#pragma once

#include "platform/com/types.h"

// The severity bit is the sign bit, so every non-negative value counts as success, S_FALSE
// included; a comparison with S_OK would take S_FALSE for a failure.
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}
// The cast to DWORD keeps the bit operations unsigned. 0x8002000B gives 0x000B.
constexpr DWORD HRESULT_CODE(HRESULT hr) {
    return static_cast<DWORD>(hr) & 0xFFFFu;
}
// The 13-bit mask drops the severity and reserved bits: 0x80070005 shifts to 0x8007 and masks to
// 7, FACILITY_WIN32.
constexpr DWORD HRESULT_FACILITY(HRESULT hr) {
    return (static_cast<DWORD>(hr) >> 16) & 0x1FFFu;
}
constexpr DWORD HRESULT_SEVERITY(HRESULT hr) {
    return (static_cast<DWORD>(hr) >> 31) & 1u;
}
// The fields are joined unmasked, so severity must be 0 or 1, facility at most 0x1FFF and code at
// most 0xFFFF, or one field spills into the next. (1, 2, 9) gives 0x80020009, DISP_E_EXCEPTION.
constexpr HRESULT MAKE_HRESULT(DWORD severity, DWORD facility, DWORD code) {
    return static_cast<HRESULT>((severity << 31) | (facility << 16) | code);
}

// Facility numbers show in the third and fourth hex digits of the codes below: 0x8002.... is
// FACILITY_DISPATCH, 0x8003.... FACILITY_STORAGE, 0x8004.... FACILITY_ITF and 0x8007....
// FACILITY_WIN32.
inline constexpr DWORD FACILITY_NULL = 0;
inline constexpr DWORD FACILITY_RPC = 1;
inline constexpr DWORD FACILITY_DISPATCH = 2;
inline constexpr DWORD FACILITY_STORAGE = 3;
inline constexpr DWORD FACILITY_ITF = 4;
inline constexpr DWORD FACILITY_WIN32 = 7;
inline constexpr DWORD FACILITY_WINDOWS = 8;
inline constexpr DWORD SEVERITY_SUCCESS = 0;
inline constexpr DWORD SEVERITY_ERROR = 1;

// Zero stays S_OK, and a value with the top bit set is taken as a finished HRESULT and passes
// unchanged, so converting twice does no harm. Other values keep their low 16 bits: 87 (0x57)
// becomes 0x80070057, E_INVALIDARG.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
    return static_cast<HRESULT>(error) <= 0
               ? static_cast<HRESULT>(error)
               : static_cast<HRESULT>((error & 0x0000FFFFu) | (FACILITY_WIN32 << 16) | 0x80000000u);
}

// Pastes a u suffix onto the literal and casts it to the signed type, which makes the code
// negative. It is undefined again after the list, so that including files do not see it.
#define KE_HR(value) static_cast<HRESULT>(value##u)

inline constexpr HRESULT S_OK = 0;
// A success that carries a different answer, as when GetErrorInfo finds the slot empty. SUCCEEDED
// accepts it, so a caller that cares must compare with it directly.
inline constexpr HRESULT S_FALSE = 1;

inline constexpr HRESULT E_UNEXPECTED = KE_HR(0x8000FFFF);
inline constexpr HRESULT E_NOTIMPL = KE_HR(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = KE_HR(0x80004002);
inline constexpr HRESULT E_POINTER = KE_HR(0x80004003);
inline constexpr HRESULT E_ABORT = KE_HR(0x80004004);
inline constexpr HRESULT E_FAIL = KE_HR(0x80004005);
inline constexpr HRESULT E_PENDING = KE_HR(0x8000000A);
// These four equal HRESULT_FROM_WIN32 of the Win32 errors 5, 6, 14 and 87, so a converted system
// error compares equal to them.
inline constexpr HRESULT E_ACCESSDENIED = KE_HR(0x80070005);
inline constexpr HRESULT E_HANDLE = KE_HR(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = KE_HR(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = KE_HR(0x80070057);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = KE_HR(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = KE_HR(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = KE_HR(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED = KE_HR(0x800401F0);

// FACILITY_ITF codes take their meaning from the interface that returns them, so the same number
// may mean something else elsewhere.
inline constexpr HRESULT CONNECT_E_NOCONNECTION = KE_HR(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = KE_HR(0x80040201);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = KE_HR(0x80040202);
inline constexpr HRESULT CONNECT_E_OVERRIDDEN = KE_HR(0x80040203);

// The SAFEARRAY functions answer DISP_E_BADINDEX for a dimension number or an element index out of
// range, and DISP_E_ARRAYISLOCKED when a locked array is to be destroyed.
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = KE_HR(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = KE_HR(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = KE_HR(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = KE_HR(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = KE_HR(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = KE_HR(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = KE_HR(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = KE_HR(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = KE_HR(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = KE_HR(0x8002000B);
inline constexpr HRESULT DISP_E_UNKNOWNLCID = KE_HR(0x8002000C);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = KE_HR(0x8002000D);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = KE_HR(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = KE_HR(0x8002000F);
inline constexpr HRESULT DISP_E_BADCALLEE = KE_HR(0x80020010);
inline constexpr HRESULT DISP_E_NOTACOLLECTION = KE_HR(0x80020011);
inline constexpr HRESULT DISP_E_DIVBYZERO = KE_HR(0x80020012);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = KE_HR(0x8002802B);

// Many low codes repeat the Win32 number: STG_E_MEDIUMFULL ends in 0x70, which is 112,
// ERROR_DISK_FULL. The facility still differs, so HRESULT_FROM_WIN32(ERROR_DISK_FULL) is
// 0x80070070 and does not compare equal to 0x80030070.
inline constexpr HRESULT STG_E_INVALIDFUNCTION = KE_HR(0x80030001);
inline constexpr HRESULT STG_E_FILENOTFOUND = KE_HR(0x80030002);
inline constexpr HRESULT STG_E_PATHNOTFOUND = KE_HR(0x80030003);
inline constexpr HRESULT STG_E_TOOMANYOPENFILES = KE_HR(0x80030004);
inline constexpr HRESULT STG_E_ACCESSDENIED = KE_HR(0x80030005);
inline constexpr HRESULT STG_E_INVALIDHANDLE = KE_HR(0x80030006);
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = KE_HR(0x80030008);
inline constexpr HRESULT STG_E_INVALIDPOINTER = KE_HR(0x80030009);
inline constexpr HRESULT STG_E_NOMOREFILES = KE_HR(0x80030012);
inline constexpr HRESULT STG_E_DISKISWRITEPROTECTED = KE_HR(0x80030013);
inline constexpr HRESULT STG_E_SEEKERROR = KE_HR(0x80030019);
inline constexpr HRESULT STG_E_WRITEFAULT = KE_HR(0x8003001D);
inline constexpr HRESULT STG_E_READFAULT = KE_HR(0x8003001E);
inline constexpr HRESULT STG_E_SHAREVIOLATION = KE_HR(0x80030020);
inline constexpr HRESULT STG_E_LOCKVIOLATION = KE_HR(0x80030021);
inline constexpr HRESULT STG_E_FILEALREADYEXISTS = KE_HR(0x80030050);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = KE_HR(0x80030057);
inline constexpr HRESULT STG_E_MEDIUMFULL = KE_HR(0x80030070);
inline constexpr HRESULT STG_E_INVALIDHEADER = KE_HR(0x800300FB);
inline constexpr HRESULT STG_E_INVALIDNAME = KE_HR(0x800300FC);
inline constexpr HRESULT STG_E_UNKNOWN = KE_HR(0x800300FD);
inline constexpr HRESULT STG_E_UNIMPLEMENTEDFUNCTION = KE_HR(0x800300FE);
inline constexpr HRESULT STG_E_INVALIDFLAG = KE_HR(0x800300FF);
inline constexpr HRESULT STG_E_REVERTED = KE_HR(0x80030102);
inline constexpr HRESULT STG_E_CANTSAVE = KE_HR(0x80030103);

#undef KE_HR

// Win32 error codes (GetLastError values) that the file services and the system use.
inline constexpr DWORD ERROR_SUCCESS = 0;
// These are plain positive numbers, not HRESULTs: SUCCEEDED would accept ERROR_ACCESS_DENIED
// because 5 is not negative. Pass them through HRESULT_FROM_WIN32 before returning them as an
// HRESULT.
inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
// Only ERROR_OUTOFMEMORY converts to E_OUTOFMEMORY; this one becomes 0x80070008, so a test for
// E_OUTOFMEMORY alone misses it.
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_OUTOFMEMORY = 14;
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_WRITE_PROTECT = 19;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_LOCK_VIOLATION = 33;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_BROKEN_PIPE = 109;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
inline constexpr DWORD ERROR_BAD_PATHNAME = 161;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;
inline constexpr DWORD ERROR_CANTOPEN = 1011;
inline constexpr DWORD ERROR_CANTREAD = 1012;
inline constexpr DWORD ERROR_CANTWRITE = 1013;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
