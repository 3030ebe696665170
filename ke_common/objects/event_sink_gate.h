// The gate between an event sink that outside objects call on threads of their own and the
// owner whose handlers it runs. An owner that goes away first unadvises its sink and then
// closes the gate; the gate makes the owner's teardown safe against events that race with it:
//
//   - Deliver(handler) runs the handler only while the gate is open and counts it in flight;
//     an event that arrives once the gate is closed is dropped.
//   - Close() shuts the gate and waits until the handlers in flight on other threads are done,
//     so no handler runs on an owner whose members are going. A handler in flight on the
//     closing thread itself (the owner torn down from inside its own handler) is not waited
//     for, so that case cannot deadlock.
//
// The sink itself lives on the heap, apart from its owner, and the gate also keeps its
// storage: the owner holds it once, and every reference an outside object takes through
// AddRef or QueryInterface holds it too, so an event source that read the sink's pointer just
// before unadvising can still make its call (which then finds the gate closed). The sink's
// AddRef and Release keep answering 1, as a sink that lives with its owner does.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/com/types.h"

namespace ke {

class CEventSinkGate {
public:
    CEventSinkGate() = default;
    CEventSinkGate(const CEventSinkGate&) = delete;
    CEventSinkGate& operator=(const CEventSinkGate&) = delete;

    // Runs handler() when the gate is open; false when the event was dropped. The handler's
    // exceptions pass to the caller after the call has been counted out.
    template <class Handler>
    bool Deliver(Handler&& handler) {
        {
            std::lock_guard lock(mutex_);
            if (closed_)
                return false;
            inFlight_.push_back(std::this_thread::get_id());
        }
        struct Leave {
            CEventSinkGate& gate;
            ~Leave() { gate.Leave(); }
        } leave{*this};
        handler();
        return true;
    }

    // Idempotent; never throws.
    void Close() noexcept {
        std::unique_lock lock(mutex_);
        closed_ = true;
        const std::thread::id self = std::this_thread::get_id();
        idle_.wait(lock, [&] {
            return std::all_of(inFlight_.begin(), inFlight_.end(),
                               [&](const std::thread::id& id) { return id == self; });
        });
    }

    bool IsOpen() const {
        std::lock_guard lock(mutex_);
        return !closed_;
    }

    // The holds on the sink's storage; Drop is true for the last one.
    void Hold() noexcept { holds_.fetch_add(1, std::memory_order_relaxed); }
    bool Drop() noexcept { return holds_.fetch_sub(1, std::memory_order_acq_rel) == 1; }

private:
    void Leave() noexcept {
        std::lock_guard lock(mutex_);
        auto it = std::find(inFlight_.begin(), inFlight_.end(), std::this_thread::get_id());
        if (it != inFlight_.end())
            inFlight_.erase(it);
        idle_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    bool closed_ = false;
    std::vector<std::thread::id> inFlight_;  // one entry per handler running, by thread
    std::atomic<long> holds_{1};             // the owner's hold
};

// The IUnknown counting and the retirement of a sink kept by its gate. Sink derives from it,
// makes its destructor private with this class as a friend, and answers AddRef and Release
// (and every successful QueryInterface) through HoldSink and DropSink.
template <class Sink>
class CGatedSink {
public:
    // The owner's end: the gate closes (waiting for handlers in flight) and the owner's hold
    // goes; the storage stays while outside references are held.
    void Retire() noexcept {
        gate_.Close();
        DropSink();
    }
    bool IsOpen() const { return gate_.IsOpen(); }

protected:
    CGatedSink() = default;
    ~CGatedSink() = default;

    ULONG HoldSink() noexcept {
        gate_.Hold();
        return 1;
    }
    ULONG DropSink() noexcept {
        if (gate_.Drop())
            delete static_cast<Sink*>(this);
        return 1;
    }

    CEventSinkGate gate_;
};

}  // namespace ke

using ke::CEventSinkGate;
using ke::CGatedSink;
