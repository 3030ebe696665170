// The log client that every object carries: its per-class instance number and its log
// wrapper. It writes the construction line when a writer is attached and the destruction
// line when the object goes.
#pragma once

#include <atomic>
#include <string>

#include "ke_common/log/diagnostic_log_wrapper.h"
#include "ke_common/log/type_name.h"
#include "platform/atl/best_effort.h"

namespace ke {

template <class T, LONG Source = kLogClientSource>
class CDiagnosticLogClient {
public:
    static_assert(Source == kLogClientSource, "every log client passes the source number 32");

    CDiagnosticLogClient() noexcept : instance_(NextInstanceNumber()) {}
    CDiagnosticLogClient(const CDiagnosticLogClient&) = delete;
    CDiagnosticLogClient& operator=(const CDiagnosticLogClient&) = delete;

    virtual ~CDiagnosticLogClient() {
        // Most objects of a long list were never attached: nothing to build for them.
        if (wrapper_.IsAttached())
            atl::BestEffort([&] { wrapper_.Log(3, LifetimeEntry(false)); });
        wrapper_.Detach();
    }

    // Attaches the writer (a null one changes nothing) and writes the construction line.
    void SetLog(IKeDiagnosticLogWrite* writer) noexcept {
        if (!writer)
            return;
        atl::BestEffort([&] {
            wrapper_.Attach(writer, KeTypeName<T>(), instance_);
            wrapper_.Log(3, LifetimeEntry(true));
        });
    }

    // The object's log wrapper, handed to the error machinery and to method traces.
    IHeskInterface* GetLogWrapper() noexcept { return &wrapper_; }
    CDiagnosticLogWrapper& GetLogWrapperObject() noexcept { return wrapper_; }
    LONG GetInstanceNumber() const noexcept { return instance_; }

    // The number the next object of class T will get.
    static LONG PeekNextInstanceNumber() noexcept {
        return Counter().load(std::memory_order_relaxed) + 1;
    }

private:
    // The construction or destruction line of class T, made once per class.
    static CLogEntry LifetimeEntry(bool constructing) {
        static const std::string made =
            std::string(CLogEntry::FromObjectLifetime(true, KeTypeName<T>()).Text());
        static const std::string destroyed =
            std::string(CLogEntry::FromObjectLifetime(false, KeTypeName<T>()).Text());
        return CLogEntry::FromLastingObjectLifetime(constructing ? made.c_str()
                                                                 : destroyed.c_str());
    }

    // One counter per class T, starting at 0, so the first object of each class is number 1.
    static std::atomic<LONG>& Counter() noexcept {
        static std::atomic<LONG> counter{0};
        return counter;
    }
    static LONG NextInstanceNumber() noexcept {
        return Counter().fetch_add(1, std::memory_order_relaxed) + 1;
    }

    LONG instance_;
    CDiagnosticLogWrapper wrapper_;
};

}  // namespace ke
