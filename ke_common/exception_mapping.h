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

#include "ke_common/hesk_interface.h"
#include "platform/com/hresult.h"

namespace ke {

HRESULT HrFromException(IHeskInterface* log, const std::exception& e) noexcept;
HRESULT HrFromUnknownException(IHeskInterface* log) noexcept;
// The exception in flight (call only inside a catch handler).
HRESULT HrFromCurrentException(IHeskInterface* log) noexcept;

}  // namespace ke

using ke::HrFromException;
using ke::HrFromUnknownException;
