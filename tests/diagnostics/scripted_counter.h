// A counter query whose statuses and readings the test sets: each collection takes the next
// queued reading (the last one stays when the queue is empty), each read returns the value of
// the last collection. Safe to share between threads.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "diagnostics/counter_query.h"

namespace ke::test {

struct CounterScript {
    std::mutex lock;
    LONG openStatus = 0;
    LONG addStatus = 0;
    LONG collectStatus = 0;
    LONG readStatus = 0;
    std::deque<LONGLONG> readings;
    LONGLONG current = 0;
    // Counting up by `step` on every collection once the queue is empty, when not 0.
    LONGLONG step = 0;
    std::string counterPath;
    int opened = 0;
    int closed = 0;

    void Queue(LONGLONG reading) {
        std::lock_guard guard(lock);
        readings.push_back(reading);
    }
};

class ScriptedCounterQuery final : public diagnostics::CounterQuery {
public:
    explicit ScriptedCounterQuery(std::shared_ptr<CounterScript> script)
        : script_(std::move(script)) {}
    ~ScriptedCounterQuery() override {
        std::lock_guard guard(script_->lock);
        ++script_->closed;
    }

    LONG OpenQuery() override {
        std::lock_guard guard(script_->lock);
        ++script_->opened;
        return script_->openStatus;
    }
    LONG AddCounter(const char* path) override {
        std::lock_guard guard(script_->lock);
        script_->counterPath = path;
        return script_->addStatus;
    }
    LONG CollectQueryData() override {
        std::lock_guard guard(script_->lock);
        if (script_->collectStatus != 0)
            return script_->collectStatus;
        if (!script_->readings.empty()) {
            script_->current = script_->readings.front();
            script_->readings.pop_front();
        } else {
            script_->current += script_->step;
        }
        return 0;
    }
    LONG GetRawCounterValue(LONGLONG& value) override {
        std::lock_guard guard(script_->lock);
        if (script_->readStatus != 0)
            return script_->readStatus;
        value = script_->current;
        return 0;
    }

private:
    std::shared_ptr<CounterScript> script_;
};

inline diagnostics::CounterQueryFactory ScriptedQueries(std::shared_ptr<CounterScript> script) {
    return [script] { return std::make_unique<ScriptedCounterQuery>(script); };
}

}  // namespace ke::test
