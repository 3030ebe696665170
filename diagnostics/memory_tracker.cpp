/*
 * Turns the path of the running executable into a counter path and reads that counter on demand.
 * The constructor attaches the log, finds the path, opens the query and adds the counter, in that
 * order, since each step relies on an earlier one. ByteCount then collects and reads through the
 * same query.
 */
#include "diagnostics/memory_tracker.h"

#include "ke_common/log/framework_log.h"
#include "ke_common/log/function_trace.h"
#include "platform/win32/module.h"

namespace ke::diagnostics {
namespace {

// The buffer the executable's path is read into, terminator included.
constexpr DWORD kExecutablePathBuffer = 255;

// A length that reaches the buffer size means the path was cut, so 254 characters are kept and the
// last place is left to the terminator. A length of 0 gives an empty string.
std::string ReadExecutablePath() {
    char buffer[kExecutablePathBuffer] = {};
    const DWORD length = win32::GetModuleFileNameA(nullptr, buffer, kExecutablePathBuffer);
    return std::string(buffer, length < kExecutablePathBuffer ? length : kExecutablePathBuffer - 1);
}

void LogStatus(IHeskInterface* log, LONG level, const char* text, LONG status) {
    log->Log(level, CLogEntry::FromText(text).AppendLong(status));
}

}  // namespace

// For example, "C:\Apps\host.v2.exe" becomes "\Process(host.v2)\Private Bytes".
std::string ProcessCounterPath(std::string_view executablePath) {
    // The name part of a path split: after the last separator or drive colon, before the
    // last dot.
    const std::size_t folderEnd = executablePath.find_last_of("\\/:");
    std::string_view name =
        folderEnd == std::string_view::npos ? executablePath : executablePath.substr(folderEnd + 1);
    // The dot is looked for in the file name alone, so a dot in a folder name cuts nothing off.
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos)
        name = name.substr(0, dot);
    std::string path = "\\Process(";
    path += name;
    path += ")\\Private Bytes";
    return path;
}

CMemoryTracker::CMemoryTracker(ISubsystemAccess* broker, std::unique_ptr<CounterQuery> query)
    : query_(query ? std::move(query) : MakePdhCounterQuery()) {
    AttachFrameworkLog(*this, broker);
    CFunctionTrace trace("CMemoryTracker::CMemoryTracker", GetLogWrapper());
    executablePath_ = ReadExecutablePath();
    const std::string counterPath = ProcessCounterPath(executablePath_);
    // The statuses of both calls are logged and not tested, so the tracker is constructed even
    // when there is no counter to read.
    LogStatus(GetLogWrapper(), 3,
              "CMemoryTracker constructor, PdhOpenQuery called, function return value: ",
              query_->OpenQuery());
    LogStatus(GetLogWrapper(), 3,
              "CMemoryTracker constructor, PdhAddCounter called, function return value: ",
              query_->AddCounter(counterPath.c_str()));
}

// Closes the query in the body, while executablePath_ and the log client base still exist.
CMemoryTracker::~CMemoryTracker() {
    query_.reset();
}

DWORD CMemoryTracker::ByteCount() {
    CFunctionTrace trace("CMemoryTracker::ByteCount", GetLogWrapper());
    if (const LONG status = query_->CollectQueryData(); status != 0)
        LogStatus(GetLogWrapper(), 1,
                  "ByteCount, PdhCollectQueryData failed, function return value: ", status);
    LONGLONG value = 0;
    if (const LONG status = query_->GetRawCounterValue(value); status != 0) {
        LogStatus(GetLogWrapper(), 1,
                  "ByteCount, PdhGetRawCounterValue failed, function return value: ", status);
        return 0;
    }
    // Keeps the value modulo 2^32: 5368709120 bytes come back as 1073741824.
    return static_cast<DWORD>(static_cast<ULONGLONG>(value));
}

}  // namespace ke::diagnostics
