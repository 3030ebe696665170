// The exception that the object model's throwing helpers raise for a failed HRESULT
// (out of memory is std::bad_alloc instead). A method boundary turns it back into its code.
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

inline void ThrowIfFailed(HRESULT hr) {
    if (hr == E_OUTOFMEMORY)
        throw std::bad_alloc();
    if (FAILED(hr))
        throw HResultError(hr);
}

}  // namespace ke::atl
