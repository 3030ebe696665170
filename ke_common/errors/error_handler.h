// The error handler base of the framework and of every feature class: reports a code through
// the owner object's own log wrapper.
#pragma once

#include "ke_common/errors/error_info.h"

namespace ke {

// T derives from CErrorHandler<T> and has GetLogWrapper() (its log client's). The owner is
// derived from `this` when a code is reported, so it is never read before T is complete.
template <class T>
class CErrorHandler {
public:
    CErrorHandler() = default;
    CErrorHandler(const CErrorHandler&) = delete;
    CErrorHandler& operator=(const CErrorHandler&) = delete;

    // ReportHr through the owner's log wrapper: error information set, a value line at level 1.
    template <class... Inserts>
    HRESULT Error(HRESULT hr, const Inserts&... inserts) noexcept {
        return ReportHr(Owner()->GetLogWrapper(), hr, inserts...);
    }
    // The same with the log mode chosen (plain text lines for the typed getters of
    // configurations).
    template <class... Inserts>
    HRESULT Error(LogMode mode, HRESULT hr, const Inserts&... inserts) noexcept {
        return ReportHrAs(mode, Owner()->GetLogWrapper(), hr, inserts...);
    }

protected:
    ~CErrorHandler() = default;

private:
    T* Owner() noexcept { return static_cast<T*>(this); }
};

}  // namespace ke

using ke::CErrorHandler;
