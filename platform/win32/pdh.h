// The performance data helper: a query holds counters, one collection samples them all, and
// each counter is then read as a raw value. Statuses are the Windows numbers (0 success; a
// failure has its top bit set).
//
// One counter is served: "\Process(<instance>)\Private Bytes" (object and counter names
// compare case-insensitively). Its figure is the calling process's VmData from
// /proc/self/status times 1024: the private writable mappings, which is the closest Linux
// figure to committed private bytes (it counts reserved-but-untouched heap too, and no
// shared or file-backed pages). The instance is never looked up by name: a name can denote
// several processes, and only the calling process's own figures are read, so any instance
// name, the empty one included, stands for the calling process.
//
// A handle is its record: a null handle gives PDH_INVALID_HANDLE; a closed one must not be
// used again. Closing a query frees its counters. Calls on one query and its counters from
// several threads are serialised by the query's lock.
#pragma once

#include "platform/com/types.h"

namespace ke::win32 {

using PDH_STATUS = LONG;
struct PdhQueryRecord;
struct PdhCounterRecord;
using PDH_HQUERY = PdhQueryRecord*;
using PDH_HCOUNTER = PdhCounterRecord*;

struct PDH_RAW_COUNTER {
    DWORD CStatus;
    FILETIME TimeStamp;
    LONGLONG FirstValue;
    LONGLONG SecondValue;
    DWORD MultiCount;
};
static_assert(sizeof(PDH_RAW_COUNTER) == 40);

inline constexpr PDH_STATUS PDH_CSTATUS_VALID_DATA = 0x00000000;
inline constexpr PDH_STATUS PDH_CSTATUS_NO_INSTANCE = static_cast<PDH_STATUS>(0x800007D1u);
inline constexpr PDH_STATUS PDH_NO_DATA = static_cast<PDH_STATUS>(0x800007D5u);
inline constexpr PDH_STATUS PDH_CSTATUS_NO_OBJECT = static_cast<PDH_STATUS>(0xC0000BB8u);
inline constexpr PDH_STATUS PDH_CSTATUS_NO_COUNTER = static_cast<PDH_STATUS>(0xC0000BB9u);
inline constexpr PDH_STATUS PDH_CSTATUS_INVALID_DATA = static_cast<PDH_STATUS>(0xC0000BBAu);
inline constexpr PDH_STATUS PDH_MEMORY_ALLOCATION_FAILURE = static_cast<PDH_STATUS>(0xC0000BBBu);
inline constexpr PDH_STATUS PDH_INVALID_HANDLE = static_cast<PDH_STATUS>(0xC0000BBCu);
inline constexpr PDH_STATUS PDH_INVALID_ARGUMENT = static_cast<PDH_STATUS>(0xC0000BBDu);
inline constexpr PDH_STATUS PDH_CSTATUS_BAD_COUNTERNAME = static_cast<PDH_STATUS>(0xC0000BC0u);
// The counter type of a byte count read as it is.
inline constexpr DWORD PERF_COUNTER_LARGE_RAWCOUNT = 0x00010100;

// Only local data is served: a data source other than null (or empty) gives
// PDH_INVALID_ARGUMENT.
PDH_STATUS PdhOpenQueryA(LPCSTR dataSource, DWORD_PTR userData, PDH_HQUERY* query);
// PDH_CSTATUS_BAD_COUNTERNAME for a path not of the form "\Object(instance)\Counter",
// PDH_CSTATUS_NO_OBJECT for another object than Process, PDH_CSTATUS_NO_INSTANCE for a path
// without an instance part, PDH_CSTATUS_NO_COUNTER for another counter than Private Bytes.
PDH_STATUS PdhAddCounterA(PDH_HQUERY query, LPCSTR counterPath, DWORD_PTR userData,
                          PDH_HCOUNTER* counter);
// Samples every counter of the query; PDH_NO_DATA when the query has none or the figure
// could not be read (the counters keep their last values then).
PDH_STATUS PdhCollectQueryData(PDH_HQUERY query);
// The value of the last collection; before the first one FirstValue is 0 and CStatus
// PDH_CSTATUS_INVALID_DATA. `type` may be null.
PDH_STATUS PdhGetRawCounterValue(PDH_HCOUNTER counter, DWORD* type, PDH_RAW_COUNTER* value);
PDH_STATUS PdhCloseQuery(PDH_HQUERY query);

}  // namespace ke::win32
