// The boundary of every interface method: the body is plain C++ that throws, and one handler
// maps whatever leaves it to the method's HRESULT (see exception_mapping.h), reporting through
// the object's log wrapper.
//
//     STDMETHODIMP CThing::get_Name(BSTR* out) noexcept try {
//         ...
//     } KE_CATCH_RETURN()
//
// A method whose failures all answer one code of its own (with its inserts) names it; out of
// memory and the object model's own errors still keep the common table:
//
//     STDMETHODIMP CThing::Load(BSTR path) noexcept try {
//         ...
//     } KE_CATCH_RETURN_AS(KE_E_THING_LOAD_FAILED, View(path))
//
// The inserts are evaluated inside the handler, only when the code is reported: they may name
// the method's arguments and members (not the body's locals) and may describe the exception in
// flight (ke::CurrentExceptionAs). A failure while computing them maps through the common
// table.
//
// KE_CATCH_RETURN() uses `this->GetLogWrapper()` (every class with a log client has it);
// KE_CATCH_RETURN_LOG(log) names the wrapper, or nullptr for none.
#pragma once

#include "ke_common/errors/exception_mapping.h"

#define KE_CATCH_RETURN_LOG(log)                  \
    catch (...) {                                 \
        return ::ke::HrFromCurrentException(log); \
    }

#define KE_CATCH_RETURN() KE_CATCH_RETURN_LOG(this->GetLogWrapper())

#define KE_CATCH_RETURN_AS(code, ...)                                        \
    catch (...) {                                                            \
        return ::ke::HrFromCurrentExceptionAs(this->GetLogWrapper(), [&]() { \
            return this->Error((code)__VA_OPT__(, ) __VA_ARGS__);            \
        });                                                                  \
    }
