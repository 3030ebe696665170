// CMemoryTracker: reads the private bytes of the calling process through one performance
// counter, "\Process(<executable name>)\Private Bytes", opened when the tracker is made and
// collected on each ByteCount. Nothing here raises: every counter failure is logged with its
// status (construction at level 3, reading at level 1) and a failed read gives 0.
//
// A plain class with a log client of its own, owned by one memory monitor and used under the
// monitor's lock, one call at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "diagnostics/counter_query.h"
#include "ke_common/log/diagnostic_log_client.h"
#include "typelib/subsystem_access.h"

namespace ke::diagnostics {

class CMemoryTracker : public CDiagnosticLogClient<CMemoryTracker, kLogClientSource> {
public:
    // Attaches the log through the broker (a failure leaves it without one), then opens the
    // query and adds the counter of this process's executable.
    CMemoryTracker(ISubsystemAccess* broker, std::unique_ptr<CounterQuery> query);
    ~CMemoryTracker() override;

    // The low 32 bits of the counter's value, or 0 when none could be read. A failed
    // collection followed by a successful read gives the value of the last collection.
    DWORD ByteCount();

    // The executable's path in Windows shape, cut at 254 characters as a 255-character
    // buffer holds it.
    const std::string& ExecutablePath() const noexcept { return executablePath_; }

private:
    std::unique_ptr<CounterQuery> query_;
    std::string executablePath_;
};

// "\Process(" + the file name of the path without folder and extension + ")\Private Bytes".
std::string ProcessCounterPath(std::string_view executablePath);

}  // namespace ke::diagnostics

using ke::diagnostics::CMemoryTracker;
