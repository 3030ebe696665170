// Maps the exception caught at a method boundary to the HRESULT the method returns, reporting
// it where its error information is not set yet:
//
//   Zor::CHrException (and CQueryInterfaceException)  its hr, nothing reported
//   Zor::CHrUnhandledException                         its hr, reported
//   Zor::CException                                    0x840E0002
//   ke::atl::HResultError (CComPtr::As and the like)   its code, reported
//   std::bad_alloc                                     E_OUTOFMEMORY
//   std::out_of_range                                  0x840E0503, %1 what()
//   std::logic_error                                   0x840E0504, %1 what()
//   any other std::exception                           0x840E0001
//   anything else (a thrown long included)             0x840E0003
#pragma once

#include <exception>
#include <new>

#include "ke_common/hesk_interface.h"
#include "platform/atl/hr_error.h"
#include "platform/com/hresult.h"

namespace ke {

HRESULT HrFromException(IHeskInterface* log, const std::exception& e) noexcept;
HRESULT HrFromUnknownException(IHeskInterface* log) noexcept;
// The exception in flight (call only inside a catch handler).
HRESULT HrFromCurrentException(IHeskInterface* log) noexcept;

// The exception in flight for a method with one code of its own: out of memory and the object
// model's errors map as above, everything else is reported by `own()`, which returns its code.
template <class Own>
HRESULT HrFromCurrentExceptionAs(IHeskInterface* log, Own&& own) noexcept {
    try {
        throw;
    } catch (const std::bad_alloc& e) {
        return HrFromException(log, e);
    } catch (const atl::HResultError& e) {
        return HrFromException(log, e);
    } catch (...) {
        return own();
    }
}

}  // namespace ke

using ke::HrFromException;
using ke::HrFromUnknownException;
