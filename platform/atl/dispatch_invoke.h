// The invoker that a template derives from a member-function pointer: checks the argument
// counts, converts the arguments (reversed in DISPPARAMS; a property put's value is the named
// argument DISPID_PROPERTYPUT at index 0), calls the member and hands the out values back.
#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/atl/dispatch_args.h"
#include "platform/atl/dispatch_table.h"

namespace ke::atl {

// The primary template has no definition, so a PM that matches neither specialisation below, such
// as a pointer to a const member function, fails to compile.
template <class F>
struct MemberTraits;
template <class C, class R, class... P>
struct MemberTraits<R (C::*)(P...)> {
    using Class = C;
    using Result = R;
    using Params = std::tuple<P...>;
};
// Since C++17 noexcept is part of the function type, so without this specialisation a noexcept
// member would not match the one above.
template <class C, class R, class... P>
struct MemberTraits<R (C::*)(P...) noexcept> : MemberTraits<R (C::*)(P...)> {};

namespace detail {

template <auto PM, DispKind Kind, bool HasRetval, std::size_t... Is>
HRESULT InvokeWith(typename MemberTraits<decltype(PM)>::Class* self, DispatchCall& call,
                   std::index_sequence<Is...>) {
    using Traits = MemberTraits<decltype(PM)>;
    constexpr std::size_t n = sizeof...(Is);
    const DISPPARAMS& dp = *call.params;
    // The slots outlive the member call because handBack still needs them to pass the out values
    // on.
    std::tuple<ArgSlot<std::tuple_element_t<Is, typename Traits::Params>>...> slots;

    // The rgvarg index of parameter i; n for the [retval], which has no argument.
    [[maybe_unused]] auto argIndex = [&](std::size_t i) -> UINT {
        // This marker is not an index: prepare turns it into a null argument, as the caller
        // supplies no rgvarg element for the [retval].
        if (HasRetval && i == n - 1)
            return static_cast<UINT>(-1);
        if (Kind == DispKind::Put && i == n - 1)
            return 0;
        // With cArgs 3, parameter 0 reads rgvarg[2] and parameter 2 reads rgvarg[0]. The
        // subtraction relies on InvokeMember having matched cArgs to the visible parameters; with
        // fewer arguments it would wrap around.
        return dp.cArgs - 1 - static_cast<UINT>(i);
    };
    HRESULT hr = S_OK;
    auto prepare = [&](std::size_t i, auto& slot) {
        // The comma fold runs in parameter order, so the first failure stops later conversions and
        // its index stays in argErr.
        if (FAILED(hr))
            return;
        const UINT index = argIndex(i);
        hr = slot.Prepare(index == static_cast<UINT>(-1) ? nullptr : &dp.rgvarg[index]);
        // The caller gets the position in rgvarg, which is reversed, not the parameter number.
        if (FAILED(hr))
            *call.argErr = index;
    };
    (prepare(Is, std::get<Is>(slots)), ...);
    (void)prepare;  // unused for a member without parameters
    if (FAILED(hr))
        return hr;

    if constexpr (std::is_void_v<typename Traits::Result>) {
        (self->*PM)(std::get<Is>(slots).Get()...);
    } else {
        hr = (self->*PM)(std::get<Is>(slots).Get()...);
    }
    // The flag is set only here, after the member has run, so a conversion failure above leaves it
    // false. No slot is finished on this path, so no out value is handed back.
    if (FAILED(hr)) {
        call.methodFailed = true;
        return hr;
    }
    HRESULT finish = S_OK;
    auto handBack = [&](std::size_t i, auto& slot) {
        const bool retval = HasRetval && i == n - 1;
        // Each slot is finished even after an earlier one failed; the first failure is the one
        // reported.
        HRESULT r = slot.Finish(true, retval ? call.result : nullptr);
        if (FAILED(r) && SUCCEEDED(finish))
            finish = r;
    };
    (handBack(Is, std::get<Is>(slots)), ...);
    (void)handBack;
    // A success code of the member such as S_FALSE reaches the caller unless handing back failed.
    return FAILED(finish) ? finish : hr;
}

}  // namespace detail

// Calls member PM of `self` with the arguments of `call`.
template <auto PM, DispKind Kind, bool Retval>
HRESULT InvokeMember(typename MemberTraits<decltype(PM)>::Class* self, DispatchCall& call) {
    using Traits = MemberTraits<decltype(PM)>;
    constexpr std::size_t n = std::tuple_size_v<typename Traits::Params>;
    constexpr bool hasRetval = Kind == DispKind::Get || (Kind == DispKind::Method && Retval);
    static_assert(!hasRetval || n >= 1, "a property get or [retval] method needs an out parameter");
    if constexpr (hasRetval) {
        static_assert(std::is_pointer_v<std::tuple_element_t<n - 1, typename Traits::Params>>,
                      "the [retval] must be a pointer parameter");
    }
    static_assert(Kind != DispKind::Put || n >= 1, "a property put needs its value parameter");
    // For a get with parameters (long, VARIANT*), n is 2 and the caller must pass 1 argument.
    constexpr UINT visible = static_cast<UINT>(hasRetval ? n - 1 : n);

    const DISPPARAMS& dp = *call.params;
    // The match is exact: a caller cannot leave out trailing arguments.
    if (dp.cArgs != visible)
        return DISP_E_BADPARAMCOUNT;
    if constexpr (Kind == DispKind::Put) {
        if (dp.cNamedArgs != 1 || dp.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_PARAMNOTFOUND;
    } else {
        if (dp.cNamedArgs != 0)
            return DISP_E_NONAMEDARGS;
    }
    return detail::InvokeWith<PM, Kind, hasRetval>(self, call, std::make_index_sequence<n>{});
}

template <auto PM, DispKind Kind, bool Retval>
HRESULT DispatchThunkFor(IDispatch* self, DispatchCall& call) {
    using Class = typename MemberTraits<decltype(PM)>::Class;
    static_assert(std::is_base_of_v<IDispatch, Class>,
                  "a dispatch table member must belong to a dual interface");
    // The downcast is unchecked, so self must be the IDispatch of the interface that owns the
    // table. For an inherited member, Class is the base that declares it.
    return InvokeMember<PM, Kind, Retval>(static_cast<Class*>(self), call);
}

template <auto PM, DispKind Kind, bool Retval>
constexpr DispatchMember MakeDispatchMember(const char* name) {
    // The name still carries its get_ or put_ prefix and the DISPID is open; NumberMembers settles
    // both.
    return DispatchMember{name, Kind, kAutoDispid, &DispatchThunkFor<PM, Kind, Retval>};
}

}  // namespace ke::atl
