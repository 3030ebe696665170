// Enumerators over a container.
//
// CComEnumOnSTL enumerates a live container that belongs to another object; it keeps that
// object alive through a reference to its IUnknown, so it outlives the caller's reference to
// the collection. Clones share the container and start at the clone's position.
// MakeSnapshotEnum enumerates items copied at the call (connections, connection points).
// The position is the enumerator's own state: every call takes the object's lock, so threads
// sharing one enumerator never see an item twice or read past the end.
#pragma once

#include <utility>
#include <vector>

#include "platform/atl/com_object.h"
#include "platform/atl/copy_policy.h"
#include "platform/atl/object_root.h"

namespace ke::atl {

// A new enumerator of type Enum over items that owner keeps alive, at its first item.
template <class Enum, class Collection>
HRESULT NewEnumerator(IUnknown* owner, const Collection& items,
                      CComPtr<CComObject<Enum>>& out) noexcept {
    HRESULT hr = CreateObject<Enum>(out);
    if (FAILED(hr))
        return hr;
    return out->Init(owner, items);
}

}  // namespace ke::atl

template <class Base, const IID* piid, class T, class Copy, class Collection,
          class ThreadModel = CComMultiThreadModel>
class CComEnumOnSTL : public CComObjectRootEx<ThreadModel>, public Base {
public:
    BEGIN_COM_MAP(CComEnumOnSTL)
    COM_INTERFACE_ENTRY_IID(*piid, Base)
    END_COM_MAP()

    HRESULT Init(IUnknown* owner, const Collection& items) noexcept {
        m_owner = owner;
        m_items = &items;
        m_pos = 0;
        return S_OK;
    }

    STDMETHODIMP Next(ULONG count, T* out, ULONG* fetched) override {
        if (!out || (count > 1 && !fetched))
            return E_POINTER;
        if (fetched)
            *fetched = 0;
        ObjectLock lock(*this);
        if (!m_items)
            return E_FAIL;
        ULONG done = 0;
        while (done < count && m_pos < m_items->size()) {
            Copy::init(&out[done]);
            HRESULT hr = Copy::copy(&out[done], ke::atl::ItemAddress((*m_items)[m_pos]));
            if (FAILED(hr)) {
                for (ULONG i = 0; i <= done; ++i)
                    Copy::destroy(&out[i]);
                return hr;
            }
            ++done;
            ++m_pos;
        }
        if (fetched)
            *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        ObjectLock lock(*this);
        if (!m_items)
            return E_FAIL;
        const std::size_t left = m_items->size() - m_pos;
        if (count > left) {
            m_pos = m_items->size();
            return S_FALSE;
        }
        m_pos += count;
        return S_OK;
    }
    STDMETHODIMP Reset() override {
        ObjectLock lock(*this);
        m_pos = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(Base** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        ObjectLock lock(*this);
        if (!m_items)
            return E_FAIL;
        CComPtr<CComObject<CComEnumOnSTL>> copy;
        HRESULT hr = ke::atl::NewEnumerator(m_owner, *m_items, copy);
        if (FAILED(hr))
            return hr;
        copy->m_pos = m_pos;
        return copy->QueryInterface(*piid, reinterpret_cast<void**>(out));
    }

private:
    using ObjectLock = typename CComObjectRootEx<ThreadModel>::ObjectLock;

    CComPtr<IUnknown> m_owner;
    const Collection* m_items = nullptr;
    std::size_t m_pos = 0;
};

namespace ke::atl {

// Owns copied items (each holding its own references) for snapshot enumerators.
template <class T, class Copy>
class SnapshotItems : public CComObjectRootEx<CComMultiThreadModel>, public IUnknown {
public:
    BEGIN_COM_MAP(SnapshotItems)
    COM_INTERFACE_ENTRY(IUnknown)
    END_COM_MAP()

    ~SnapshotItems() {
        for (T& item : items)
            Copy::destroy(&item);
    }
    std::vector<T> items;
};

// An enumerator over `items`, which already hold their references; they are released with
// the enumerator (and its clones), also when the creation fails.
template <class Base, class T, class Copy>
HRESULT MakeSnapshotEnum(std::vector<T>&& items, Base** out) noexcept {
    if (!out) {
        for (T& item : items)
            Copy::destroy(&item);
        return E_POINTER;
    }
    *out = nullptr;
    using Holder = SnapshotItems<T, Copy>;
    CComPtr<CComObject<Holder>> holder;
    HRESULT hr = CreateObject<Holder>(holder);
    if (FAILED(hr)) {
        for (T& item : items)
            Copy::destroy(&item);
        return hr;
    }
    holder->items = std::move(items);
    using Enum = CComEnumOnSTL<Base, &uuidof<Base>(), T, Copy, std::vector<T>>;
    CComPtr<CComObject<Enum>> e;
    hr = NewEnumerator(holder->GetUnknown(), holder->items, e);
    if (FAILED(hr))
        return hr;
    return e->QueryInterface(uuidof<Base>(), reinterpret_cast<void**>(out));
}

}  // namespace ke::atl
