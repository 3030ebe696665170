// The Automation collection of the system's lists: Item (1-based), Count and _NewEnum over a
// vector of counted item pointers, items handed out by CInterfaceCopy<TItem>.
//
//     class CFilePackages : ..., public IInterfaceCollectionImpl<IFilePackages, IFilePackage> {
//         // fill m_coll before handing the collection out
//     };
//
// The enumerator holds a reference to the collection and walks its live vector, so it
// outlives the caller's reference to the collection. Nothing here takes a lock: the vector
// must not change while an Item call or an enumerator reads it.
#pragma once

#include <vector>

#include "ke_common/collections/interface_copy.h"
#include "ke_common/errors/error_info.h"
#include "platform/atl/collection.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/enumerator.h"
#include "typelib/ids.h"

namespace ke {

template <class TItem>
using InterfaceVector = std::vector<CComPtr<TItem>>;

// The IEnumVARIANT over an interface vector (single-threaded, as the collections' enumerator).
template <class TItem>
using InterfaceEnumerator =
    CComEnumOnSTL<IEnumVARIANT, &IID_IEnumVARIANT, VARIANT, CInterfaceCopy<TItem>,
                  InterfaceVector<TItem>, CComSingleThreadModel>;

// The collection-on-vector base with the system's copy policy, without the dispatch part
// (for collections that bring their own IDispatchImpl base).
template <class Base, class TItem>
using InterfaceCollectionOnVector =
    ICollectionOnSTLImpl<Base, InterfaceVector<TItem>, TItem*, CInterfaceCopy<TItem>,
                         InterfaceEnumerator<TItem>>;

// Item, Count and _NewEnum set the thread's error information on every failure (a null out
// pointer, an index out of range, an enumerator that cannot be made), as every method of the
// system's interfaces does.
template <class TCollection, class TItem, const GUID* plibid = &LIBID_KeFrameworkLib>
class IInterfaceCollectionImpl
    : public InterfaceCollectionOnVector<IDispatchImpl<TCollection, &uuidof<TCollection>(), plibid,
                                                       kTypeLibMajorVersion, kTypeLibMinorVersion>,
                                         TItem> {
    using Base =
        InterfaceCollectionOnVector<IDispatchImpl<TCollection, &uuidof<TCollection>(), plibid,
                                                  kTypeLibMajorVersion, kTypeLibMinorVersion>,
                                    TItem>;

public:
    STDMETHODIMP get_Count(LONG* out) override { return Described(Base::get_Count(out)); }
    STDMETHODIMP get_Item(LONG index, TItem** out) override {
        return Described(Base::get_Item(index, out));
    }
    STDMETHODIMP get__NewEnum(IUnknown** out) override {
        return Described(Base::get__NewEnum(out));
    }

private:
    // The collection's own failures carry standard codes and no error information.
    static HRESULT Described(HRESULT hr) noexcept { return FAILED(hr) ? MakeHr(hr) : hr; }
};

}  // namespace ke
