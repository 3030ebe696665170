// Collections over a vector of counted pointers and their IEnumVARIANT enumerator.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "tests/atl/test_interfaces.h"
#include "tests/support/item_checks.h"
#include "tests/support/item_interfaces.h"

namespace {

// Shows through its alive count whether items are released when their last holder goes.
LifeCounters g_items;

class CItem : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<ITestItem> {
public:
    BEGIN_COM_MAP(CItem)
    COM_INTERFACE_ENTRY(ITestItem)
    END_COM_MAP()
    CItem() { ++g_items.alive; }
    ~CItem() { --g_items.alive; }
    STDMETHODIMP get_Value(LONG* out) override {
        *out = value;
        return S_OK;
    }
    LONG value = 0;
};

using ItemVector = std::vector<CComPtr<ITestItem>>;
using ItemEnum = CComEnumOnSTL<IEnumVARIANT, &IID_IEnumVARIANT, VARIANT,
                               ke::atl::InterfaceToVariantCopyPolicy<ITestItem>, ItemVector>;

// The base class supplies the item, count and enumerator methods over m_coll. Items leave the
// collection as interface pointers and the enumerator as VARIANTs, hence the two copy policies.
class CItems : public CComObjectRootEx<CComMultiThreadModel>,
               public ICollectionOnSTLImpl<IDispatchImpl<ITestItems>, ItemVector, ITestItem*,
                                           ke::atl::InterfaceCopyPolicy<ITestItem>, ItemEnum> {
public:
    BEGIN_COM_MAP(CItems)
    COM_INTERFACE_ENTRY(ITestItems)
    END_COM_MAP()

    void Add(LONG value) {
        // This local reference ends with the function, leaving the vector's own pointer as the
        // item's sole owner.
        CComPtr<CComObject<CItem>> item;
        ASSERT_EQ(S_OK, ke::atl::CreateObject<CItem>(item));
        item->value = value;
        m_coll.push_back(CComPtr<ITestItem>(item.p));
    }
};

// Returns -1 when the VARIANT gives no test item. The query takes a reference of its own and drops
// it on return, so the VARIANT keeps its item.
LONG ValueOf(const VARIANT& v) {
    EXPECT_EQ(VT_DISPATCH, v.vt);
    CComQIPtr<ITestItem> item(v.pdispVal);
    LONG value = -1;
    if (item)
        item->get_Value(&value);
    return value;
}

class Collection : public ::testing::Test {
protected:
    void SetUp() override {
        g_items.Reset();
        ASSERT_EQ(S_OK, ke::atl::CreateObject<CItems>(m_items));
    }
    // The collection hands out a plain IUnknown, so the enumerator interface has to be queried;
    // the result is null if that fails.
    CComPtr<IEnumVARIANT> NewEnum() {
        CComPtr<IUnknown> unk;
        EXPECT_EQ(S_OK, m_items->get__NewEnum(&unk));
        return unk.TryAs<IEnumVARIANT>();
    }
    CComPtr<CComObject<CItems>> m_items;
};

TEST_F(Collection, ItemAndCount) {
    m_items->Add(10);
    m_items->Add(20);
    ExpectItemsTenAndTwenty(m_items);
}

TEST_F(Collection, ScriptReachesItemCountAndNewEnumThroughDispatch) {
    m_items->Add(7);
    CComPtr<IDispatch> disp = m_items.TryAs<IDispatch>();
    // Indexes start at 1: this reaches the first and only item, whose value is 7.
    CComVariant index(LONG{1});
    DISPPARAMS one{&index, nullptr, 1, 0};
    CComVariant result;
    // Both flags are passed because script engines do so for a call such as items(1), which may be
    // a property or a method.
    ASSERT_EQ(S_OK, disp->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_PROPERTYGET | DISPATCH_METHOD,
                                 &one, &result, nullptr, nullptr));
    EXPECT_EQ(7, ValueOf(result));
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // Invoke treats its result as an out value, so a reference still held here could be
    // overwritten without being released.
    result.Clear();
    ASSERT_EQ(S_OK, disp->Invoke(DISPID_NEWENUM, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result,
                                 nullptr, nullptr));
    // The enumerator comes back as IUnknown, not as IDispatch like the items.
    EXPECT_EQ(VT_UNKNOWN, result.vt);
}

TEST_F(Collection, EnumeratorNextSkipResetClone) {
    for (LONG v : {1, 2, 3})
        m_items->Add(v);
    CComPtr<IEnumVARIANT> e = NewEnum();
    ASSERT_TRUE(e);

    CComVariant got[4];
    ULONG fetched = 0;
    // Two of three items are taken, so the position is now 2.
    EXPECT_EQ(S_OK, e->Next(2, got, &fetched));
    EXPECT_EQ(2u, fetched);
    EXPECT_EQ(1, ValueOf(got[0]));
    EXPECT_EQ(2, ValueOf(got[1]));

    CComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(S_OK, e->Clone(&clone));  // starts where the original stands
    for (CComVariant& v : got)
        v.Clear();  // out values: the array must be empty again
    // Four are requested with one left: the call delivers that one and reports the shortfall as
    // S_FALSE.
    EXPECT_EQ(S_FALSE, e->Next(4, got, &fetched));
    EXPECT_EQ(1u, fetched);
    EXPECT_EQ(3, ValueOf(got[0]));
    got[0].Clear();
    // The original has reached its end, yet the clone still returns 3, so their positions are
    // separate. The count may be null because a single item is requested.
    EXPECT_EQ(S_OK, clone->Next(1, got, nullptr));
    EXPECT_EQ(3, ValueOf(got[0]));

    EXPECT_EQ(S_OK, e->Reset());
    EXPECT_EQ(S_OK, e->Skip(2));
    // After Reset and Skip(2) one item remains. Skipping two more falls short and stops at the
    // end, so the next call fetches nothing.
    EXPECT_EQ(S_FALSE, e->Skip(2));
    EXPECT_EQ(S_FALSE, e->Next(1, got, &fetched));
    EXPECT_EQ(0u, fetched);
    // A null count is refused for more than one item, since the caller could not learn how many
    // arrived. The error takes precedence over S_FALSE although the end is reached.
    EXPECT_EQ(E_POINTER, e->Next(2, got, nullptr));
    EXPECT_EQ(E_POINTER, e->Next(1, nullptr, &fetched));

    // The same item fetched twice is the same object.
    e->Reset();
    CComVariant again;
    e->Next(1, &again, nullptr);
    got[1].Clear();
    clone->Reset();
    clone->Next(1, &got[1], nullptr);
    // Comparing pointers rather than values proves that both enumerators hand out the stored
    // object and not a copy of it.
    EXPECT_EQ(again.pdispVal, got[1].pdispVal);
}

TEST_F(Collection, ThreadsSharingOneEnumeratorGetEachItemOnce) {
    // The enumerator is free-threaded: its position moves under its lock, so concurrent
    // Next calls neither repeat nor skip an item nor read past the end.
    constexpr LONG kItems = 2000;
    for (LONG v = 0; v < kItems; ++v)
        m_items->Add(v);
    CComPtr<IEnumVARIANT> e = NewEnum();
    // One result list per thread, so recording needs no lock. The outer vector is not resized
    // while the threads hold references into it.
    std::vector<std::vector<LONG>> seen(4);
    std::vector<std::thread> threads;
    for (auto& mine : seen) {
        threads.emplace_back([&e, &mine] {
            for (;;) {
                CComVariant v;
                ULONG fetched = 0;
                // The first call that yields no item ends the thread.
                if (e->Next(1, &v, &fetched) != S_OK || fetched != 1)
                    return;
                mine.push_back(ValueOf(v));
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    std::vector<LONG> all;
    for (const auto& mine : seen)
        all.insert(all.end(), mine.begin(), mine.end());
    std::sort(all.begin(), all.end());
    // A wrong total stops the test before the loop indexes the vector. With 2000 sorted values,
    // each equal to its position, no item can be missing or repeated.
    ASSERT_EQ(static_cast<std::size_t>(kItems), all.size());
    for (LONG v = 0; v < kItems; ++v)
        EXPECT_EQ(v, all[static_cast<std::size_t>(v)]);
}

TEST_F(Collection, EmptyCollectionEnumeratesNothing) {
    CComPtr<IEnumVARIANT> e = NewEnum();
    CComVariant v;
    // Starts at 9 to prove that the call itself writes the zero.
    ULONG fetched = 9;
    EXPECT_EQ(S_FALSE, e->Next(1, &v, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(VT_EMPTY, v.vt);
}

TEST_F(Collection, EnumeratorOutlivesTheReleasedCollection) {
    m_items->Add(5);
    m_items->Add(6);
    CComPtr<IEnumVARIANT> e = NewEnum();
    // Drops the test's own reference to the collection; from here on the enumerator must keep it
    // alive.
    m_items.Release();
    EXPECT_EQ(2, g_items.alive);  // the enumerator keeps the collection and its items
    CComVariant got[2];
    ULONG fetched = 0;
    EXPECT_EQ(S_OK, e->Next(2, got, &fetched));
    EXPECT_EQ(5, ValueOf(got[0]));
    EXPECT_EQ(6, ValueOf(got[1]));
    // Each VARIANT holds its own reference to an item, so both must be cleared before the count
    // can reach zero.
    got[0].Clear();
    got[1].Clear();
    e.Release();
    EXPECT_EQ(0, g_items.alive);
}

// The first item copies and the second fails. A caller that sees an error does not release partial
// results, so Next must clear the slot it had already filled.
TEST_F(Collection, FailedCopyClearsWhatTheCallFilled) {
    m_items->Add(1);
    m_items->m_coll.push_back(nullptr);  // a null item cannot be copied into a VARIANT
    CComPtr<IEnumVARIANT> e = NewEnum();
    CComVariant got[2];
    ULONG fetched = 7;
    EXPECT_EQ(E_NOINTERFACE, e->Next(2, got, &fetched));
    EXPECT_EQ(VT_EMPTY, got[0].vt);
    EXPECT_EQ(VT_EMPTY, got[1].vt);
}

}  // namespace
