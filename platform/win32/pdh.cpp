#include "platform/win32/pdh.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "platform/win32/file_time.h"
#include "platform/win32/strings.h"

namespace ke::win32 {

struct PdhCounterRecord {
    PdhQueryRecord* query;
    PDH_RAW_COUNTER raw{};
};

// A query and its counters; the counters live as long as their query, and the query's lock
// serialises the calls on it and on them.
struct PdhQueryRecord {
    // Guards the counter list and the raw values in it.
    std::mutex lock;
    std::vector<std::unique_ptr<PdhCounterRecord>> counters;
};

namespace {

// The sizes are compared first, so the bounded comparison never reads past the shorter view.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && _strnicmp(a.data(), b.data(), a.size()) == 0;
}

// "\Object(instance)\Counter", the instance part optional.
PDH_STATUS CheckCounterPath(std::string_view path) {
    if (path.size() < 2 || path[0] != '\\' || path[1] == '\\')
        return PDH_CSTATUS_BAD_COUNTERNAME;
    path.remove_prefix(1);
    const std::size_t counterStart = path.rfind('\\');
    if (counterStart == std::string_view::npos || counterStart + 1 == path.size())
        return PDH_CSTATUS_BAD_COUNTERNAME;
    std::string_view object = path.substr(0, counterStart);
    const std::string_view counter = path.substr(counterStart + 1);
    bool hasInstance = false;
    if (const std::size_t open = object.find('('); open != std::string_view::npos) {
        if (object.back() != ')')
            return PDH_CSTATUS_BAD_COUNTERNAME;
        object = object.substr(0, open);
        hasInstance = true;
    }
    if (object.empty())
        return PDH_CSTATUS_BAD_COUNTERNAME;
    if (!EqualsIgnoringCase(object, "Process"))
        return PDH_CSTATUS_NO_OBJECT;
    // Every instance name, the empty one included, stands for the calling process.
    if (!hasInstance)
        return PDH_CSTATUS_NO_INSTANCE;
    if (!EqualsIgnoringCase(counter, "Private Bytes"))
        return PDH_CSTATUS_NO_COUNTER;
    return 0;
}

// VmData of /proc/self/status in bytes. The whole file is a few hundred bytes below the
// buffer's size, and VmData stands in its first half; one read on the stack, no allocation.
bool ReadPrivateBytes(LONGLONG& bytes) {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    std::size_t used = 0;
    // Reads until end of file, an error or a full buffer, keeping one byte for the terminator that
    // strstr needs. A read interrupted by a signal is repeated.
    while (used < sizeof buffer - 1) {
        const ssize_t n = ::read(fd, buffer + used, sizeof buffer - 1 - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    buffer[used] = '\0';
    // The leading newline ties the match to the start of a line.
    const char* line = std::strstr(buffer, "\nVmData:");
    if (!line)
        return false;
    const char* p = line + std::strlen("\nVmData:");
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    LONGLONG kib = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Checked before the digit is added: the limit is 900719925474098, and ten times that plus
        // 9 is still at most INT64_MAX / 1024, so neither this step nor the final multiplication
        // by 1024 can overflow.
        if (kib > (INT64_MAX / 1024 - 9) / 10)
            return false;
        kib = kib * 10 + (*p - '0');
    }
    bytes = kib * 1024;
    return true;
}

FILETIME Now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    // What remains after whole seconds are taken off, as timespec wants the two parts separately.
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    return FileTimeFromUnix(
        timespec{static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())});
}

}  // namespace

PDH_STATUS PdhOpenQueryA(LPCSTR dataSource, DWORD_PTR, PDH_HQUERY* query) {
    if (!query)
        return PDH_INVALID_ARGUMENT;
    *query = nullptr;
    if (dataSource && *dataSource)
        return PDH_INVALID_ARGUMENT;
    *query = new (std::nothrow) PdhQueryRecord;
    return *query ? 0 : PDH_MEMORY_ALLOCATION_FAILURE;
}

PDH_STATUS PdhAddCounterA(PDH_HQUERY query, LPCSTR counterPath, DWORD_PTR, PDH_HCOUNTER* counter) {
    if (!counter || !counterPath)
        return PDH_INVALID_ARGUMENT;
    *counter = nullptr;
    if (!query)
        return PDH_INVALID_HANDLE;
    if (const PDH_STATUS status = CheckCounterPath(counterPath); status != 0)
        return status;
    try {
        auto added = std::make_unique<PdhCounterRecord>(PdhCounterRecord{query, {}});
        added->raw.CStatus = static_cast<DWORD>(PDH_CSTATUS_INVALID_DATA);
        std::lock_guard guard(query->lock);
        query->counters.push_back(std::move(added));
        *counter = query->counters.back().get();
        return 0;
    } catch (const std::bad_alloc&) {
        return PDH_MEMORY_ALLOCATION_FAILURE;
    }
}

PDH_STATUS PdhCollectQueryData(PDH_HQUERY query) {
    if (!query)
        return PDH_INVALID_HANDLE;
    std::lock_guard guard(query->lock);
    LONGLONG bytes = 0;
    if (query->counters.empty() || !ReadPrivateBytes(bytes))
        return PDH_NO_DATA;
    const FILETIME now = Now();
    for (const auto& counter : query->counters) {
        counter->raw.CStatus = static_cast<DWORD>(PDH_CSTATUS_VALID_DATA);
        counter->raw.TimeStamp = now;
        counter->raw.FirstValue = bytes;
        counter->raw.SecondValue = 0;
        counter->raw.MultiCount = 1;
    }
    return 0;
}

PDH_STATUS PdhGetRawCounterValue(PDH_HCOUNTER counter, DWORD* type, PDH_RAW_COUNTER* value) {
    if (!value)
        return PDH_INVALID_ARGUMENT;
    if (!counter)
        return PDH_INVALID_HANDLE;
    std::lock_guard guard(counter->query->lock);
    *value = counter->raw;
    if (type)
        *type = PERF_COUNTER_LARGE_RAWCOUNT;
    return 0;
}

PDH_STATUS PdhCloseQuery(PDH_HQUERY query) {
    if (!query)
        return PDH_INVALID_HANDLE;
    delete query;
    return 0;
}

}  // namespace ke::win32
