// The seam between the memory tracker and the performance counter it reads: one query with
// one counter, shaped like the performance data helper's calls. Each call returns that call's
// status (0 success, a failure has its top bit set). The production form goes to the
// platform's performance data helper; tests hand in scripted ones.
//
// A query is used by one tracker, one call at a time; its destructor closes the query.
#pragma once

#include <functional>
#include <memory>

#include "platform/com/types.h"

namespace ke::diagnostics {

class CounterQuery {
public:
    virtual ~CounterQuery() = default;

    virtual LONG OpenQuery() = 0;
    virtual LONG AddCounter(const char* counterPath) = 0;
    virtual LONG CollectQueryData() = 0;
    // The first 64-bit value of the counter's raw value; the raw value's status is not read.
    virtual LONG GetRawCounterValue(LONGLONG& value) = 0;
};

// A query over the platform's performance data helper, not yet opened.
std::unique_ptr<CounterQuery> MakePdhCounterQuery();

// Makes the query of each new tracker.
using CounterQueryFactory = std::function<std::unique_ptr<CounterQuery>()>;

}  // namespace ke::diagnostics
