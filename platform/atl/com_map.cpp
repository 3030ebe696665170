/*
 * Answers QueryInterface by searching a class's entry table. QueryInterfaceFromMap serves IUnknown
 * through IdentityFromMap and other IIDs through Find, which it runs over the table and its
 * chained maps once for exact IIDs and, if that finds nothing, again for base interfaces. Find
 * reports what kind of entry supplied the pointer, because that decides whether a reference must
 * still be added. Tables carry no length: the walk stops at the End entry.
 */
#include "platform/atl/com_map.h"

namespace ke::atl {

namespace {

enum class Pass { Exact, Bases };
enum class Found { No, Interface, ByFunc };

// Walks the map and the maps it chains to, in order.
Found Find(void* self, const InterfaceEntry* e, REFIID iid, Pass pass, void** ppv,
           HRESULT* funcResult) {
    for (; e->kind != InterfaceEntry::Kind::End; ++e) {
        switch (e->kind) {
            case InterfaceEntry::Kind::Interface:
                if (pass == Pass::Exact ? *e->iid == iid : e->chainContains(iid)) {
                    *ppv = e->get(self);
                    return Found::Interface;
                }
                break;
            case InterfaceEntry::Kind::ExactIid:
                if (pass == Pass::Exact && *e->iid == iid) {
                    *ppv = e->get(self);
                    return Found::Interface;
                }
                break;
            case InterfaceEntry::Kind::Func:
                if (pass == Pass::Exact && *e->iid == iid) {
                    HRESULT hr = e->func(self, iid, ppv);
                    // A function that fails, or succeeds with a null pointer, only declines: its
                    // result is dropped and the search goes on.
                    if (SUCCEEDED(hr) && *ppv) {
                        *funcResult = hr;
                        return Found::ByFunc;
                    }
                    *ppv = nullptr;
                }
                break;
            case InterfaceEntry::Kind::Chain: {
                // The chained map is searched in the current pass only, so an exact entry there
                // beats an earlier entry here that merely inherits the IID.
                Found f = Find(e->get(self), e->chain(), iid, pass, ppv, funcResult);
                if (f != Found::No)
                    return f;
                break;
            }
            case InterfaceEntry::Kind::End:
                break;
        }
    }
    return Found::No;
}

}  // namespace

IUnknown* IdentityFromMap(void* self, const InterfaceEntry* e) noexcept {
    while (e->kind == InterfaceEntry::Kind::Chain) {
        self = e->get(self);
        e = e->chain();
    }
    // When the first entry, after following chains, is a function or the end, there is no identity
    // and a query for IUnknown gives E_NOINTERFACE.
    if (e->kind != InterfaceEntry::Kind::Interface && e->kind != InterfaceEntry::Kind::ExactIid)
        return nullptr;
    return static_cast<IUnknown*>(e->get(self));
}

HRESULT QueryInterfaceFromMap(void* self, const InterfaceEntry* entries, REFIID iid,
                              void** ppv) noexcept {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    void* found = nullptr;
    if (iid == IID_IUnknown) {
        found = IdentityFromMap(self, entries);
        if (!found)
            return E_NOINTERFACE;
        static_cast<IUnknown*>(found)->AddRef();
        *ppv = found;
        return S_OK;
    }
    HRESULT funcResult = S_OK;
    for (Pass pass : {Pass::Exact, Pass::Bases}) {
        switch (Find(self, entries, iid, pass, &found, &funcResult)) {
            case Found::Interface:
                // The entry's getter only casts the pointer, so the caller's reference is added
                // here.
                static_cast<IUnknown*>(found)->AddRef();
                *ppv = found;
                return S_OK;
            case Found::ByFunc:  // the function has added its reference
                *ppv = found;
                return funcResult;
            case Found::No:
                break;
        }
    }
    return E_NOINTERFACE;
}

}  // namespace ke::atl
