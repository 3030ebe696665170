// Interface maps: a class lists its interfaces once and QueryInterface is served from that
// list only.
//
//     BEGIN_COM_MAP(CThing)
//         COM_INTERFACE_ENTRY(IKeThing)                  // IKeThing and its bases
//         COM_INTERFACE_ENTRY2(IDispatch, IKeThing2)     // IDispatch through IKeThing2
//         COM_INTERFACE_ENTRY_IID(DIID_Events, IDispatch)// that IID only
//         COM_INTERFACE_ENTRY_AGGREGATE(IID_IX, m_inner) // asked of a member IUnknown
//         COM_INTERFACE_ENTRY_FUNC(IID_IY, &CThing::Find)// a static function decides
//         COM_INTERFACE_ENTRY_CHAIN(CBase)               // the map of a base class
//     END_COM_MAP()
//
// Lookup: an entry naming the IID exactly wins first, in map order; then the first entry that
// has the IID among its bases. IUnknown always gives the first entry's pointer, so identity is
// the same from every interface. The map declares QueryInterface, AddRef and Release pure, so
// the class is abstract: only CComObject<T> (through its creators) makes objects of it.
#pragma once

#include <cstddef>

#include "platform/atl/interface_base.h"

namespace ke::atl {

struct InterfaceEntry {
    enum class Kind { End, Interface, ExactIid, Func, Chain };
    Kind kind = Kind::End;
    const IID* iid = nullptr;
    // Interface: iid or one of its bases.
    bool (*chainContains)(REFIID) = nullptr;
    // Interface / ExactIid: the interface pointer; Chain: the base class object.
    void* (*get)(void* self) = nullptr;
    // Func: fills *ppv and returns S_OK, or returns a failure.
    HRESULT (*func)(void* self, REFIID iid, void** ppv) = nullptr;
    // Chain: the base class's map.
    const InterfaceEntry* (*chain)() = nullptr;
};

template <class T, class I, class Via = I>
constexpr InterfaceEntry MakeInterfaceEntry() noexcept {
    InterfaceEntry e;
    e.kind = InterfaceEntry::Kind::Interface;
    e.iid = &uuidof<I>();
    e.chainContains = &InterfaceChainContains<I>;
    e.get = [](void* self) -> void* {
        return static_cast<I*>(static_cast<Via*>(static_cast<T*>(self)));
    };
    return e;
}

template <class T, class I>
constexpr InterfaceEntry MakeExactIidEntry(const IID& iid) noexcept {
    InterfaceEntry e;
    e.kind = InterfaceEntry::Kind::ExactIid;
    e.iid = &iid;
    e.get = [](void* self) -> void* { return static_cast<I*>(static_cast<T*>(self)); };
    return e;
}

constexpr InterfaceEntry MakeFuncEntry(const IID& iid,
                                       HRESULT (*func)(void*, REFIID, void**)) noexcept {
    InterfaceEntry e;
    e.kind = InterfaceEntry::Kind::Func;
    e.iid = &iid;
    e.func = func;
    return e;
}

template <class T, class Base>
constexpr InterfaceEntry MakeChainEntry() noexcept {
    InterfaceEntry e;
    e.kind = InterfaceEntry::Kind::Chain;
    e.get = [](void* self) -> void* { return static_cast<Base*>(static_cast<T*>(self)); };
    e.chain = &Base::KeComMapEntries;
    return e;
}

// Serves QueryInterface from a map: E_POINTER for a null out pointer, E_NOINTERFACE (with the
// out pointer nulled) for an IID the map does not hold; a found interface is AddRef'ed.
HRESULT QueryInterfaceFromMap(void* self, const InterfaceEntry* entries, REFIID iid,
                              void** ppv) noexcept;
// The first entry's interface: the object's identity.
IUnknown* IdentityFromMap(void* self, const InterfaceEntry* entries) noexcept;

}  // namespace ke::atl

#define BEGIN_COM_MAP(Class)                                                                     \
public:                                                                                          \
    using KeComMapClass = Class;                                                                 \
    static constexpr const char* KeComMapClassName() noexcept {                                  \
        return #Class;                                                                           \
    }                                                                                            \
    HRESULT KeInternalQueryInterface(REFIID iid, void** ppv) noexcept {                          \
        return ::ke::atl::QueryInterfaceFromMap(static_cast<KeComMapClass*>(this),               \
                                                KeComMapEntries(), iid, ppv);                    \
    }                                                                                            \
    IUnknown* GetUnknown() noexcept {                                                            \
        return ::ke::atl::IdentityFromMap(static_cast<KeComMapClass*>(this), KeComMapEntries()); \
    }                                                                                            \
    static const ::ke::atl::InterfaceEntry* KeComMapEntries() noexcept {                         \
        static constexpr ::ke::atl::InterfaceEntry entries[] = {
#define COM_INTERFACE_ENTRY(I) ::ke::atl::MakeInterfaceEntry<KeComMapClass, I>(),
#define COM_INTERFACE_ENTRY2(I, Via) ::ke::atl::MakeInterfaceEntry<KeComMapClass, I, Via>(),
#define COM_INTERFACE_ENTRY_IID(iid, I) ::ke::atl::MakeExactIidEntry<KeComMapClass, I>(iid),
#define COM_INTERFACE_ENTRY_FUNC(iid, func)                                            \
    ::ke::atl::MakeFuncEntry(iid, [](void* self, REFIID riid, void** ppv) -> HRESULT { \
        return func(static_cast<KeComMapClass*>(self), riid, ppv);                     \
    }),
#define COM_INTERFACE_ENTRY_AGGREGATE(iid, member)                                     \
    ::ke::atl::MakeFuncEntry(iid, [](void* self, REFIID riid, void** ppv) -> HRESULT { \
        auto& inner = static_cast<KeComMapClass*>(self)->member;                       \
        if (!inner)                                                                    \
            return E_NOINTERFACE;                                                      \
        return inner->QueryInterface(riid, ppv);                                       \
    }),
#define COM_INTERFACE_ENTRY_CHAIN(Base) ::ke::atl::MakeChainEntry<KeComMapClass, Base>(),

#define END_COM_MAP()                                                           \
    ::ke::atl::InterfaceEntry {}                                                \
    }                                                                           \
    ;                                                                           \
    return entries;                                                             \
    }                                                                           \
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override = 0;             \
    STDMETHOD_(ULONG, AddRef)() override = 0;                                   \
    STDMETHOD_(ULONG, Release)() override = 0;                                  \
    template <class Q>                                                          \
    HRESULT QueryInterface(Q** pp) {                                            \
        return QueryInterface(::ke::uuidof<Q>(), reinterpret_cast<void**>(pp)); \
    }
