// Static dispatch tables: late binding without a type library.
//
// Each dual interface declares, beside its declaration, the members that scripts reach:
//
//     KE_DISPATCH_TABLE(IKeThing,
//         KE_DISP_GET(IKeThing, get_Name),
//         KE_DISP_PUT(IKeThing, put_Name),
//         KE_DISP_METHOD(IKeThing, Open),
//         KE_DISP_METHOD_RETVAL(IKeThing, Find),    // its last pointer parameter is [retval]
//         KE_DISP_GET(IKeThing, get_Item));
//
// DISPIDs: `Item` is DISPID_VALUE, `_NewEnum` DISPID_NEWENUM, the other names count from 1 in
// table (slot) order. Property names drop `get_`/`put_`, so get_X and put_X share one DISPID.
// KE_DISP_WITH_ID(id, entry) fixes a DISPID by hand; kReservedMember stands for a slot that
// takes the next DISPID without being reachable, and WithoutReserved drops it once numbered.
//
// The invoker of each entry is derived from the member-function pointer (dispatch_invoke.h):
// arguments come reversed in DISPPARAMS and are converted with VariantChangeType.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "platform/com/com.h"

namespace ke::atl {

enum class DispKind : WORD {
    Method = DISPATCH_METHOD,
    Get = DISPATCH_PROPERTYGET,
    Put = DISPATCH_PROPERTYPUT,
};

// One call of Invoke as the invoker sees it. `methodFailed` tells a failure of the member
// itself (reported through EXCEPINFO) from one of argument handling.
struct DispatchCall {
    DISPPARAMS* params;
    VARIANT* result;
    UINT* argErr;
    bool methodFailed = false;
};

using DispatchThunk = HRESULT (*)(IDispatch* self, DispatchCall& call);

inline constexpr DISPID kAutoDispid = DISPID_UNKNOWN;

struct DispatchMember {
    const char* name;  // the script-visible name (after NumberMembers)
    DispKind kind;
    DISPID dispid;
    DispatchThunk invoke;
};

// The table of an interface; KE_DISPATCH_TABLE specialises it.
template <class Interface>
struct DispatchTable;

namespace detail {
consteval char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
consteval bool SameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (Fold(*a) != Fold(*b))
            return false;
    return *a == *b;
}
consteval bool StartsWith(const char* s, const char* prefix) {
    for (; *prefix; ++s, ++prefix)
        if (*s != *prefix)
            return false;
    return true;
}
}  // namespace detail

// Strips the property prefixes and assigns the DISPIDs from `first` on; a malformed table does
// not compile.
template <std::size_t N>
consteval std::array<DispatchMember, N> NumberMembers(std::array<DispatchMember, N> m,
                                                      DISPID first = 1) {
    DISPID next = first;
    for (std::size_t i = 0; i < N; ++i) {
        if (!m[i].name) {
            ++next;
            continue;
        }
        if (m[i].kind == DispKind::Get) {
            if (!detail::StartsWith(m[i].name, "get_"))
                throw "a property get must be named get_X";
            m[i].name += 4;
        } else if (m[i].kind == DispKind::Put) {
            if (detail::StartsWith(m[i].name, "putref_"))
                m[i].name += 7;
            else if (detail::StartsWith(m[i].name, "put_"))
                m[i].name += 4;
            else
                throw "a property put must be named put_X";
        }
        for (std::size_t j = 0; j < i; ++j)
            if (m[j].name && m[j].kind == m[i].kind && detail::SameName(m[j].name, m[i].name))
                throw "a member is listed twice";
        if (m[i].dispid != kAutoDispid)
            continue;
        DISPID shared = kAutoDispid;
        for (std::size_t j = 0; j < i; ++j)
            if (m[j].name && detail::SameName(m[j].name, m[i].name))
                shared = m[j].dispid;
        if (shared != kAutoDispid)
            m[i].dispid = shared;
        else if (detail::SameName(m[i].name, "Item"))
            m[i].dispid = DISPID_VALUE;
        else if (detail::SameName(m[i].name, "_NewEnum"))
            m[i].dispid = DISPID_NEWENUM;
        else
            m[i].dispid = next++;
    }
    return m;
}

inline constexpr DispatchMember kReservedMember{nullptr, DispKind::Method, kAutoDispid, nullptr};

template <std::size_t N>
consteval std::size_t ReachableCount(const std::array<DispatchMember, N>& m) {
    std::size_t count = 0;
    for (const DispatchMember& member : m)
        count += member.name != nullptr;
    return count;
}

// The numbered members without the reserved ones.
template <std::size_t Kept, std::size_t N>
consteval std::array<DispatchMember, Kept> WithoutReserved(const std::array<DispatchMember, N>& m) {
    std::array<DispatchMember, Kept> kept{};
    std::size_t k = 0;
    for (const DispatchMember& member : m)
        if (member.name)
            kept[k++] = member;
    return kept;
}

constexpr DispatchMember WithDispid(DispatchMember m, DISPID id) {
    m.dispid = id;
    return m;
}

// GetIDsOfNames and Invoke served from a table; `self` is the interface the table belongs to.
HRESULT GetIDsOfNamesFromTable(std::span<const DispatchMember> table, REFIID riid, LPOLESTR* names,
                               UINT count, DISPID* ids) noexcept;
// Fills an empty bstrSource with the class name (ASCII).
void NameExceptionSource(EXCEPINFO& info, const char* className) noexcept;

HRESULT InvokeFromTable(std::span<const DispatchMember> table, IDispatch* self, DISPID id,
                        REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excepInfo, UINT* argErr) noexcept;
// The member a call reaches, or null.
const DispatchMember* FindMember(std::span<const DispatchMember> table, DISPID id,
                                 WORD flags) noexcept;

}  // namespace ke::atl

#define KE_DISPATCH_TABLE(Interface, ...)                                                  \
    template <>                                                                            \
    struct ke::atl::DispatchTable<Interface> {                                             \
        static constexpr auto members = ::ke::atl::NumberMembers(std::array{__VA_ARGS__}); \
    }

#define KE_DISP_METHOD(I, m) \
    ::ke::atl::MakeDispatchMember<&I::m, ::ke::atl::DispKind::Method, false>(#m)
#define KE_DISP_METHOD_RETVAL(I, m) \
    ::ke::atl::MakeDispatchMember<&I::m, ::ke::atl::DispKind::Method, true>(#m)
#define KE_DISP_GET(I, m) ::ke::atl::MakeDispatchMember<&I::m, ::ke::atl::DispKind::Get, true>(#m)
#define KE_DISP_PUT(I, m) ::ke::atl::MakeDispatchMember<&I::m, ::ke::atl::DispKind::Put, false>(#m)
#define KE_DISP_WITH_ID(id, entry) ::ke::atl::WithDispid(entry, id)

#include "platform/atl/dispatch_invoke.h"
