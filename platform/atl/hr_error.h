// The exception that the object model's throwing helpers raise for a failed HRESULT
// (out of memory is std::bad_alloc instead). It stands below the system's own exceptions: a
// method boundary maps it as the code of a failed call whose error information is not set yet
// (ke_common/exception_mapping.h), the one place where it meets them.
#pragma once

#include <exception>
#include <new>

#include "platform/com/hresult.h"

namespace ke::atl {

class HResultError : public std::exception {
public:
    explicit HResultError(HRESULT hr) noexcept : m_hr(hr) {}
    HRESULT Code() const noexcept { return m_hr; }
    const char* what() const noexcept override { return "COM call failed"; }

private:
    HRESULT m_hr;
};

// Throws HResultError (std::bad_alloc for E_OUTOFMEMORY) for a failed hr. The system's own
// code throws through ke_common/throw.h instead, which keeps the callee's error information.
inline void CheckHResult(HRESULT hr) {
    if (hr == E_OUTOFMEMORY)
        throw std::bad_alloc();
    if (FAILED(hr))
        throw HResultError(hr);
}

}  // namespace ke::atl
