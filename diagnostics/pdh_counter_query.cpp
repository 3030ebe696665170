/*
 * Implements the counter query on the PDH functions by keeping one query handle and one counter
 * handle between calls. OpenQuery fills the first, AddCounter needs it and fills the second, and
 * readings use both.
 */
#include "diagnostics/counter_query.h"
#include "platform/win32/pdh.h"

namespace ke::diagnostics {
namespace {

class PdhCounterQuery final : public CounterQuery {
public:
    PdhCounterQuery() = default;
    // A copy would share the handle, and both destructors would close it.
    PdhCounterQuery(const PdhCounterQuery&) = delete;
    PdhCounterQuery& operator=(const PdhCounterQuery&) = delete;
    // Closing the query also removes its counter.
    ~PdhCounterQuery() override {
        // Null when OpenQuery was never called, and then there is nothing to close.
        if (query_)
            win32::PdhCloseQuery(query_);
    }

    LONG OpenQuery() override { return win32::PdhOpenQueryA(nullptr, 0, &query_); }
    LONG AddCounter(const char* counterPath) override {
        return win32::PdhAddCounterA(query_, counterPath, 0, &counter_);
    }
    LONG CollectQueryData() override { return win32::PdhCollectQueryData(query_); }
    LONG GetRawCounterValue(LONGLONG& value) override {
        win32::PDH_RAW_COUNTER raw{};
        const LONG status = win32::PdhGetRawCounterValue(counter_, nullptr, &raw);
        // On failure the caller's value is left as it was.
        if (status == 0)
            value = raw.FirstValue;
        return status;
    }

private:
    win32::PDH_HQUERY query_ = nullptr;
    win32::PDH_HCOUNTER counter_ = nullptr;
};

}  // namespace

std::unique_ptr<CounterQuery> MakePdhCounterQuery() {
    return std::make_unique<PdhCounterQuery>();
}

}  // namespace ke::diagnostics
