// Maps the exception caught at a method boundary to the HRESULT the method returns, reporting
// it where its error information is not set yet:
//
//   Zor::CHrException (and CQueryInterfaceException)  its hr, nothing reported
//   Zor::CHrUnhandledException                         its hr, reported
//   Zor::CException                                    0x840E0002
//   ke::atl::HResultError (CComPtr::As and the like)   its code, reported (as the platform's
//                                                      form of a CHrUnhandledException)
//   std::bad_alloc                                     E_OUTOFMEMORY
//   std::out_of_range                                  0x840E0503, %1 what()
//   std::logic_error                                   0x840E0504, %1 what()
//   any other std::exception                           0x840E0001
//   anything else (a thrown long included)             0x840E0003
#pragma once

#include <exception>
#include <new>

#include "ke_common/log/hesk_interface.h"
#include "platform/atl/hr_error.h"
#include "platform/com/hresult.h"

namespace ke {

HRESULT HrFromException(IHeskInterface* log, const std::exception& e) noexcept;
HRESULT HrFromUnknownException(IHeskInterface* log) noexcept;
// The exception in flight (call only inside a catch handler).
HRESULT HrFromCurrentException(IHeskInterface* log) noexcept;

namespace detail {
template <class Own>
HRESULT ReportOwnCode(IHeskInterface* log, Own& own) noexcept {
    try {
        return own();
    } catch (...) {
        return HrFromCurrentException(log);
    }
}
}  // namespace detail

// True for the failures that keep the common table even where a method has a code of its own:
// out of memory and the object model's errors.
bool KeepsCommonCode(const std::exception& e) noexcept;

// The exception in flight for a method with one code of its own: the failures above keep the
// common table, everything else is reported by `own()`, which returns its code. `own()` runs
// inside the handler, so the exception is still in flight and an insert may describe it
// (CurrentExceptionAs); when computing the inserts fails, that failure is mapped instead.
template <class Own>
HRESULT HrFromCurrentExceptionAs(IHeskInterface* log, Own&& own) noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        if (KeepsCommonCode(e))
            return HrFromException(log, e);
        return detail::ReportOwnCode(log, own);
    } catch (...) {
        return detail::ReportOwnCode(log, own);
    }
}

// Inside a catch handler: the exception being handled as E, or null when it is not one. The
// pointer is valid while that handler runs.
template <class E>
const E* CurrentExceptionAs() noexcept {
    try {
        throw;
    } catch (const E& e) {
        return &e;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace ke

using ke::HrFromException;
using ke::HrFromUnknownException;
