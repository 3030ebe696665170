/*
 * Exercises the generic COM collection with a small item class and a collection built on the
 * shared template. MakeCollection fills the collection's vector directly with items worth 10, 20
 * and so on, and ValueOf turns whatever interface comes back into that number. The tests then
 * reach the same items by index, through the enumerator, through the variant copy policy and by
 * name through IDispatch. Indexes and values go together: item i is worth i * 10.
 */
#include <gtest/gtest.h>

#include "ke_common/collections/interface_collection.h"
#include "platform/atl/object_root.h"
#include "tests/support/item_checks.h"
#include "tests/support/item_interfaces.h"

using ke::IInterfaceCollectionImpl;

namespace {

class CTestItem : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<ITestItem> {
public:
    BEGIN_COM_MAP(CTestItem)
    COM_INTERFACE_ENTRY(ITestItem)
    END_COM_MAP()
    STDMETHODIMP get_Value(LONG* value) override {
        *value = value_;
        return S_OK;
    }
    // Public so that MakeCollection can set it through the concrete class, as the interface offers
    // just a getter.
    LONG value_ = 0;
};

class CTestItems : public CComObjectRootEx<CComMultiThreadModel>,
                   public IInterfaceCollectionImpl<ITestItems, ITestItem> {
public:
    BEGIN_COM_MAP(CTestItems)
    COM_INTERFACE_ENTRY(ITestItems)
    END_COM_MAP()
};

// Returns a collection of count items; zero gives an empty but working one.
CComPtr<ITestItems> MakeCollection(int count) {
    CComPtr<CComObject<CTestItems>> items;
    EXPECT_EQ(ke::atl::CreateObject<CTestItems>(items), S_OK);
    for (int i = 1; i <= count; ++i) {
        CComPtr<CComObject<CTestItem>> item;
        EXPECT_EQ(ke::atl::CreateObject<CTestItem>(item), S_OK);
        item->value_ = i * 10;
        // The new smart pointer adds a reference for the vector, so the item lives on when the
        // local pointer releases its own at the end of the pass.
        items->m_coll.push_back(CComPtr<ITestItem>(item.p));
    }
    // The returned pointer takes its reference before the local one is released, so the collection
    // does not drop to zero in between.
    return CComPtr<ITestItems>(items.p);
}

// Returns -1 for an object that is not a test item. No item has that value, so a wrong object
// cannot pass for a right one.
LONG ValueOf(IUnknown* item) {
    CComPtr<ITestItem> typed;
    if (FAILED(item->QueryInterface(&typed.p)))
        return -1;
    LONG value = -1;
    typed->get_Value(&value);
    return value;
}

TEST(InterfaceCollection, ItemAndCountResults) {
    CComPtr<ITestItems> items = MakeCollection(2);
    ExpectItemsTenAndTwenty(items);

    CComPtr<ITestItem> first, again;
    items->get_Item(1, &first);
    items->get_Item(1, &again);
    EXPECT_EQ(first.p, again.p) << "the same item, with a reference each";
}

TEST(InterfaceCollection, EnumeratorOutlivesCollectionAndFetchesDispatch) {
    // Declared outside the block so that it is all that remains once the collection pointer is
    // gone. The items must still be reachable through it.
    CComPtr<IEnumVARIANT> enumerator;
    {
        CComPtr<ITestItems> items = MakeCollection(2);
        CComPtr<IUnknown> unknown;
        ASSERT_EQ(items->get__NewEnum(&unknown), S_OK);
        ASSERT_EQ(unknown->QueryInterface(&enumerator.p), S_OK);
    }
    VARIANT out[3];
    for (VARIANT& v : out)
        VariantInit(&v);
    // 99 is neither a valid count here nor zero, so the check proves that Next wrote the number.
    ULONG fetched = 99;
    // Three are asked for and two exist: S_FALSE means fewer than requested, and the two that were
    // found are still handed out.
    EXPECT_EQ(enumerator->Next(3, out, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    for (int i = 0; i < 2; ++i) {
        // Fatal because pdispVal is one member of a union and may be read only when the type tag
        // says so.
        ASSERT_EQ(out[i].vt, VT_DISPATCH);
        EXPECT_EQ(ValueOf(out[i].pdispVal), (i + 1) * 10);
        // Releases the reference Next gave out and leaves the slot empty, ready for the fetch
        // after Reset.
        VariantClear(&out[i]);
    }
    EXPECT_EQ(enumerator->Reset(), S_OK);
    // The enumerator contract allows a null count pointer when exactly one element is asked for.
    EXPECT_EQ(enumerator->Next(1, out, nullptr), S_OK);
    VariantClear(&out[0]);
}

TEST(InterfaceCollection, EmptyCollection) {
    CComPtr<ITestItems> items = MakeCollection(0);
    LONG count = -1;
    EXPECT_EQ(items->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    CComPtr<IUnknown> unknown;
    ASSERT_EQ(items->get__NewEnum(&unknown), S_OK);
    CComPtr<IEnumVARIANT> enumerator;
    ASSERT_EQ(unknown->QueryInterface(&enumerator.p), S_OK);
    VARIANT v;
    VariantInit(&v);
    ULONG fetched = 99;
    EXPECT_EQ(enumerator->Next(1, &v, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
}

TEST(InterfaceCopy, VariantCopyOfNullItemAndOfItem) {
    ITestItem* none = nullptr;
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(ke::CInterfaceCopy<ITestItem>::copy(&v, &none), E_NOINTERFACE);
    // The cast gives the null its VARIANT* type, so the call names the variant form of copy.
    EXPECT_EQ(ke::CInterfaceCopy<ITestItem>::copy(static_cast<VARIANT*>(nullptr), &none),
              E_POINTER);
    CComPtr<ITestItems> items = MakeCollection(1);
    CComPtr<ITestItem> item;
    items->get_Item(1, &item);
    v.vt = VT_BSTR;  // the destination is cleared first
    // An owned string in the destination would leak if the copy simply wrote over it.
    v.bstrVal = SysAllocString(L"old");
    EXPECT_EQ(ke::CInterfaceCopy<ITestItem>::copy(&v, &item.p), S_OK);
    EXPECT_EQ(v.vt, VT_DISPATCH);
    EXPECT_EQ(ValueOf(v.pdispVal), 10);
    VariantClear(&v);
}

TEST(InterfaceCollection, ReachableThroughDispatchByName) {
    CComPtr<ITestItems> items = MakeCollection(2);
    // The property is declared as Count, and dispatch names are looked up without regard to case.
    // The cast is there because the parameter type is not const.
    LPOLESTR name = const_cast<LPOLESTR>(L"count");
    DISPID id = 0;
    ASSERT_EQ(items->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
    // A property read takes no arguments, but the structure itself must still be passed.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(
        items->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
        S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 2);
}

}  // namespace
