// What every collection of the test items answers, whichever implementation it comes from.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/item_interfaces.h"

// A collection holding the items 10 and 20: its count, each index in and out of range, and
// E_POINTER for the missing out pointers.
inline void ExpectItemsTenAndTwenty(ITestItems* items) {
    LONG count = -1;
    EXPECT_EQ(items->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    struct Case {
        LONG index;
        HRESULT hr;
        LONG value;  // 0: no item
    };
    for (const Case& c : {Case{1, S_OK, 10}, Case{2, S_OK, 20}, Case{0, E_INVALIDARG, 0},
                          Case{-1, E_INVALIDARG, 0}, Case{3, E_FAIL, 0}}) {
        SCOPED_TRACE(c.index);
        CComPtr<ITestItem> item;
        EXPECT_EQ(items->get_Item(c.index, &item), c.hr);
        LONG value = 0;
        if (item)
            item->get_Value(&value);
        EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(items->get_Item(1, nullptr), E_POINTER);
    EXPECT_EQ(items->get_Count(nullptr), E_POINTER);
    EXPECT_EQ(items->get__NewEnum(nullptr), E_POINTER);
}
