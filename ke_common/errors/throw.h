// Throw helpers. Each is a function that returns normally when there is nothing to report;
// the KE_ macros only add the location text of the call ("file(line) : Warning: ") and
// evaluate their arguments once.
#pragma once

#include <type_traits>

#include "ke_common/errors/exceptions.h"
#include "ke_common/errors/location.h"
#include "platform/com/hresult.h"

namespace ke {

inline void ThrowIfFailed(HRESULT hr, const char* message) {
    if (FAILED(hr))
        throw Zor::CHrException(message, hr);
}

inline void ThrowIfNoInterface(const void* pointer, const IID* iid, const char* message) {
    if (pointer == nullptr)
        throw Zor::CQueryInterfaceException(message, iid, E_NOINTERFACE);
}

inline void ThrowUnhandledIfFalse(bool condition, HRESULT hr, const char* message) {
    if (!condition)
        throw Zor::CHrUnhandledException(message, hr);
}

}  // namespace ke

using ke::ThrowIfFailed;
using ke::ThrowIfNoInterface;
using ke::ThrowUnhandledIfFalse;

#define KE_DETAIL_REQUIRE_HRESULT(expr)                                         \
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(expr)>, HRESULT>, \
                  "expects an HRESULT")

// Throws Zor::CHrException(location, hr) when hr is a failure.
#define KE_THROW_IF_FAILED(hr)                  \
    do {                                        \
        KE_DETAIL_REQUIRE_HRESULT(hr);          \
        ::ke::ThrowIfFailed((hr), KE_LOCATION); \
    } while (false)

// Throws Zor::CQueryInterfaceException(location, &IID_<Interface>, E_NOINTERFACE) when the
// pointer is null.
#define KE_THROW_IF_NO_INTERFACE(pointer, Interface) \
    ::ke::ThrowIfNoInterface((pointer), &::ke::uuidof<Interface>(), KE_LOCATION)

// Throws Zor::CHrUnhandledException(location, hr) when the condition is false; the boundary
// reports the code.
#define KE_THROW_UNHANDLED_IF_FALSE(condition, hr)                   \
    do {                                                             \
        KE_DETAIL_REQUIRE_HRESULT(hr);                               \
        ::ke::ThrowUnhandledIfFalse((condition), (hr), KE_LOCATION); \
    } while (false)
