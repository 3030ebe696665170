// The boundary of every interface method: the body is plain C++ that throws, and one handler
// maps whatever leaves it to the method's HRESULT (see exception_mapping.h), reporting through
// the object's log wrapper.
//
//     STDMETHODIMP CThing::get_Name(BSTR* out) noexcept try {
//         ...
//     } KE_CATCH_RETURN()
//
// A method that gives one exception a code of its own catches it first:
//
//     } catch (const Zor::CException& e) {
//         return Error(0x840E0502, e.what());
//     } KE_CATCH_RETURN()
//
// KE_CATCH_RETURN() uses `this->GetLogWrapper()` (every class with a log client has it);
// KE_CATCH_RETURN_LOG(log) names the wrapper, or nullptr for none.
#pragma once

#include "ke_common/exception_mapping.h"

#define KE_CATCH_RETURN_LOG(log)                  \
    catch (...) {                                 \
        return ::ke::HrFromCurrentException(log); \
    }

#define KE_CATCH_RETURN() KE_CATCH_RETURN_LOG(this->GetLogWrapper())
