// The list of all packages of the search path and the content of plain XML packages: the merge
// of the ProductConfiguration documents, strict for the current package and tolerant for the
// list.
#include <gmock/gmock.h>

#include "feature_datapackageaccess/data_package_hresults.h"
#include "feature_datapackageaccess/variant_hresults.h"
#include "platform/win32/strings.h"
#include "tests/data_package_access/selection_fixture.h"

namespace ke::datapackage::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Reads lists and merged configurations into plain values. The merge tests name each document's
// element by one letter, so a short string shows which documents went in.
class PackageList : public SelectionTest {
protected:
    // Collections count from 1, so the loop includes count itself.
    std::vector<CComPtr<IKeDataPackage>> Items(IKeDataPackages* list) {
        LONG count = 0;
        list->get_Count(&count);
        std::vector<CComPtr<IKeDataPackage>> items;
        for (LONG i = 1; i <= count; ++i) {
            CComPtr<IKeDataPackage> item;
            EXPECT_EQ(list->get_Item(i, &item.p), S_OK);
            items.push_back(item);
        }
        return items;
    }
    // Which of the elements A to E the package's product configuration holds.
    static std::string Merged(IKeDataPackage* package) {
        CComPtr<IKeConfiguration> configuration;
        if (FAILED(package->get_ProductConfiguration(&configuration.p)))
            return "<none>";
        std::string held;
        for (const char* element : {"A", "B", "C", "D", "E"}) {
            CComBSTR value;
            if (SUCCEEDED(
                    configuration->GetString(CComBSTR(win32::Utf8ToWide(element)), &value.m_str)))
                held += element;
        }
        return held;
    }
};

TEST_F(PackageList, AnEmptySearchPathHasNoList) {
    AccessPtr access = NewAccess();
    // Starts with a value that is not null, so the check below proves that the call resets its
    // output on failure. The pointer must be a raw one, since a CComPtr would try to release this
    // value.
    IKeDataPackages* list = reinterpret_cast<IKeDataPackages*>(1);
    EXPECT_EQ(access->GetListOfDataPackages(&list), KE_E_DP_NO_SEARCH_PATH);
    EXPECT_EQ(list, nullptr);
}

TEST_F(PackageList, EveryPackageFolderSortedByTypeDesignator) {
    PutXml("a/ABC/p.xml", "ProductConfiguration", "A");
    PutXml("a/def/p.xml", "VariantConfiguration", "B");
    PutPackingList({.path = "b/abc/X_P1_1.vpl"});
    AccessPtr access = NewAccess();
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a", "b"})), S_OK);
    CComPtr<IKeDataPackages> list;
    ASSERT_EQ(access->GetListOfDataPackages(&list.p), S_OK);
    const auto items = Items(list);
    ASSERT_EQ(items.size(), 3u);
    std::vector<std::string> names;
    for (const auto& item : items)
        names.push_back(TypeDesignatorOf(item));
    EXPECT_THAT(names, ElementsAre("ABC", "ABC", "DEF"));
    // The two ABC packages come in either order: one of each format.
    std::vector<LONG> formats;
    for (std::size_t i = 0; i < 2; ++i) {
        LONG format = 0;
        items[i]->get_Format(&format);
        formats.push_back(format);
        if (format == 2) {
            CComPtr<IKeVariants> variants;
            EXPECT_EQ(items[i]->get_Variants(&variants.p), S_OK);
            CComPtr<IKeVariantConfiguration> none;
            EXPECT_EQ(items[i]->get_VariantConfiguration(&none.p),
                      KE_E_DP_NO_VARIANT_CONFIGURATION);
        }
    }
    EXPECT_THAT(formats, UnorderedElementsAre(1, 2));
    // A folder without ProductConfiguration documents has no product configuration.
    CComPtr<IKeConfiguration> none;
    EXPECT_EQ(items[2]->get_ProductConfiguration(&none.p), KE_E_DP_NO_PRODUCT_CONFIGURATION);
    CComBSTR directory;
    items[2]->get_Directory(&directory.m_str);
    EXPECT_EQ(directory.View(), SystemPath("a") + L"\\def\\");
}

// The name of the root element decides, and its case counts: B has another root, and D is left out
// because its root is written in lower case. The current package and the list must agree on this.
TEST_F(PackageList, OnlyProductConfigurationDocumentsAreMerged) {
    PutXml("a/ABC/a.xml", "ProductConfiguration", "A");
    PutXml("a/ABC/b.xml", "VariantConfiguration", "B");
    PutXml("a/ABC/c.xml", "ProductConfiguration", "C");
    PutXml("a/ABC/d.xml", "productconfiguration", "D");
    AccessPtr access = NewAccess();
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    EXPECT_EQ(Merged(Current(access)), "AC");
    CComPtr<IKeDataPackages> list;
    ASSERT_EQ(access->GetListOfDataPackages(&list.p), S_OK);
    EXPECT_EQ(Merged(Items(list)[0]), "AC");
}

// The list passes over a document that fails, keeping what it merged before, and never merges
// into nothing.
TEST_F(PackageList, TheListPassesOverFailingDocuments) {
    PutXml("a/ABC/a.xml", "ProductConfiguration", "A");
    // This document ends with its elements still open, so it cannot be read as XML.
    Put("a/ABC/b.xml", "<ProductConfiguration><B>");
    PutXml("a/ABC/c.xml", "ProductConfiguration", "C");
    PutXml("a/ABC/d.xml", "ProductConfiguration", "D");
    AccessPtr access = NewAccess();
    // Switched off before the path is set, so no current package is loaded and the merges seen
    // below are those of the list.
    ASSERT_EQ(access->put_AutomaticSelection(VARIANT_FALSE), S_OK);
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    // From here on the merge of c.xml fails, although the document is well formed. That covers a
    // second kind of failure besides the unreadable b.xml.
    framework_->Access().failMergeOf = L"c.xml";
    CComPtr<IKeDataPackages> list;
    ASSERT_EQ(access->GetListOfDataPackages(&list.p), S_OK);
    // A survives two failures in a row, and D is still added to it.
    EXPECT_EQ(Merged(Items(list)[0]), "AD");
    // A failed merge hands back a null result. Using that as the target of the next merge would
    // lose A and would be counted here.
    EXPECT_EQ(framework_->Access().mergesOnNull, 0);
}

// The same unreadable b.xml that the list passes over ends the loading here. Even A, which was
// read before it, is not offered.
TEST_F(PackageList, TheCurrentPackageIsLoadedStrictly) {
    PutXml("a/ABC/a.xml", "ProductConfiguration", "A");
    Put("a/ABC/b.xml", "<ProductConfiguration><B>");
    AccessPtr access = NewAccess();
    sink_.Clear();
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    // This differs from a failed signature, where an event with a null object is fired.
    EXPECT_THAT(sink_.Ids(), IsEmpty()) << "the selection ended without an event";
    // The package reached stays current, without a product configuration.
    EXPECT_EQ(Merged(Current(access)), "<none>");
}

}  // namespace
}  // namespace ke::datapackage::test
