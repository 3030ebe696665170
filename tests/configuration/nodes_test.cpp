/*
 * Checks the list that GetNodes returns and the enumerator made from it. Items are reached by
 * index or through IEnumVARIANT, and both ways lead to configuration views on the selected nodes.
 * The enumerator must work on after the list and the configuration are released, and a list
 * created without a query must behave as empty.
 */
#include <gtest/gtest.h>

#include "feature_configuration/configuration_nodes.h"
#include "tests/configuration/config_fixture.h"

using ke::configuration::CConfigurationNodes;

namespace ke::test {
namespace {

class NodesTest : public ConfigTest {};

TEST_F(NodesTest, ItemIsZeroBasedAndTheEnumeratorOutlivesTheList) {
    CComPtr<IKeConfiguration> config = Open("<R><I>a</I><I>b</I><I>c</I></R>");
    CComPtr<IKeConfigurationNodes> nodes;
    ASSERT_EQ(config->GetNodes(CComBSTR(L"I"), &nodes.p), S_OK);
    LONG count = 0;
    ASSERT_EQ(nodes->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);

    CComPtr<IKeConfiguration> first, again;
    ASSERT_EQ(nodes->get_Item(0, &first.p), S_OK);
    ASSERT_EQ(nodes->get_Item(0, &again.p), S_OK);
    // Asking twice for one index gives the same object, not two equal views.
    EXPECT_EQ(first.p, again.p);
    EXPECT_EQ(Text(first, L""), "a");
    // The valid indexes are 0 to 2, so these are the values just outside each end.
    for (LONG bad : {-1L, 3L}) {
        CComPtr<IKeConfiguration> none;
        EXPECT_EQ(nodes->get_Item(bad, &none.p), KE_E_CONFIG_INVALID_ARGUMENT);
        EXPECT_FALSE(none);
    }

    CComPtr<IUnknown> unknown;
    ASSERT_EQ(nodes->get__NewEnum(&unknown.p), S_OK);
    CComPtr<IEnumVARIANT> items = unknown.TryAs<IEnumVARIANT>();
    ASSERT_TRUE(items);
    // Dropping both references here means the enumerator must keep alive whatever it needs.
    nodes.Release();
    config.Release();
    VARIANT got[4];
    ULONG fetched = 0;
    // Four are asked for and three exist, so the call answers S_FALSE but still fills the first
    // three; the fourth must not be read.
    EXPECT_EQ(items->Next(4, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    std::string texts;
    for (ULONG i = 0; i < fetched; ++i) {
        EXPECT_EQ(got[i].vt, VT_DISPATCH);
        CComPtr<IKeConfiguration> item;
        got[i].pdispVal->QueryInterface(IID_IKeConfiguration, reinterpret_cast<void**>(&item.p));
        texts += Text(item, L"");
        // Releases the variant's reference; item holds its own from QueryInterface.
        VariantClear(&got[i]);
    }
    EXPECT_EQ(texts, "abc");
}

TEST_F(NodesTest, AListCreatedDirectlyIsEmpty) {
    CComPtr<IKeConfigurationNodes> nodes;
    CComPtr<IKeConfigurationNodes> holder;
    ASSERT_EQ(
        (get_NewObject<CConfigurationNodes, IKeConfigurationNodes>(&nodes.p, holder, &broker)),
        S_OK);
    LONG count = -1;
    ASSERT_EQ(nodes->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    CComPtr<IUnknown> unknown;
    ASSERT_EQ(nodes->get__NewEnum(&unknown.p), S_OK);
    VARIANT v;
    // Starts at a wrong value, so the check below proves that Next writes the 0 itself.
    ULONG fetched = 7;
    EXPECT_EQ(unknown.TryAs<IEnumVARIANT>()->Next(1, &v, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
}

}  // namespace
}  // namespace ke::test
