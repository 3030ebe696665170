// The small abstract log interface that the error machinery and every method write through.
// Implemented by each object's log wrapper (which forwards to the framework's diagnostic log)
// and by the diagnostic log's own logger.
#pragma once

#include "ke_common/log/log_entry.h"

namespace ke {

struct IHeskInterface {
    // A plain line under a category name (the log wrapper ignores it).
    virtual void LogLine(LONG level, const char* category, const char* text) = 0;
    // A line under the wrapper's own class name and instance number.
    virtual void Log(LONG level, const CLogEntry& entry) = 0;
    // A line under the given class name and instance number.
    virtual void LogAs(LONG level, const char* className, LONG instance,
                       const CLogEntry& entry) = 0;

protected:
    ~IHeskInterface() = default;
};

}  // namespace ke

using ke::IHeskInterface;
