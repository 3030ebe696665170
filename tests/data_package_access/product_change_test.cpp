// Product changes reported by the host's product detection: a new selection when asked for or
// without a package, a new variant choice within a packing-list package, and nothing while
// automatic selection is off or when the ProductCode cannot be read.
#include <gmock/gmock.h>

#include "feature_datapackageaccess/data_package_hresults.h"
#include "feature_datapackageaccess/variant_hresults.h"
#include "tests/data_package_access/selection_fixture.h"

namespace ke::datapackage::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Starts from a package with two variants, so that a report can lead to a new choice within the
// package or to a whole new selection. Comparing object identity tells the two apart.
class ProductChange : public SelectionTest {
protected:
    // A packing-list package ABC with the variants P1 and P2, selected for P1.
    AccessPtr SelectPackingListPackage(bool p2SignatureBad = false) {
        // The fixture's product has the code P1, so this list is chosen first. The signature of
        // the P2 list may be bad without disturbing that, because it is not checked until P2 is
        // chosen.
        PutPackingList({.path = "a/ABC/X_P1_1.vpl", .productCode = "P1"});
        PutPackingList(
            {.path = "a/ABC/X_P2_1.vpl", .productCode = "P2", .badSignature = p2SignatureBad});
        AccessPtr access = NewAccess();
        EXPECT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
        sink_.Clear();
        return access;
    }
    static std::string ConfiguredProductCode(IKeDataPackage* package) {
        CComPtr<IKeVariantConfiguration> configuration;
        if (FAILED(package->get_VariantConfiguration(&configuration.p)))
            return "<none>";
        CComBSTR code;
        configuration->get_ProductCode(&code.m_str);
        return TextOf(code);
    }
};

TEST_F(ProductChange, SameProductCodeChangesNothing) {
    AccessPtr access = SelectPackingListPackage();
    CComPtr<IKeDataPackage> before = Current(access);
    CComPtr<IKeVariantConfiguration> configuration;
    before->get_VariantConfiguration(&configuration.p);
    ASSERT_EQ(ConfiguredProductCode(before), "P1");

    // The first flag alone does not cause a new choice: the product still has the code P1, which
    // is already installed.
    product_->FireChanged(VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, 0, 0);
    EXPECT_THAT(sink_.Ids(), IsEmpty());
    CComPtr<IKeVariantConfiguration> after;
    Current(access)->get_VariantConfiguration(&after.p);
    // The configuration must be the same object, not an equal one that was chosen again.
    EXPECT_TRUE(after.IsEqualObject(configuration));
}

TEST_F(ProductChange, AnotherProductCodeChoosesTheVariantAgainWithoutEvent) {
    AccessPtr access = SelectPackingListPackage();
    CComPtr<IKeDataPackage> before = Current(access);
    // The new code is set before the report is fired, because the handler asks the product for its
    // code while it runs.
    product_->SetProduct(L"abc", L"P2");
    product_->FireChanged(VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, 0, 0);
    // Clients get no event for this, so whoever keeps a configuration has to ask the package for
    // it again.
    EXPECT_THAT(sink_.Ids(), IsEmpty());
    CComPtr<IKeDataPackage> after = Current(access);
    EXPECT_TRUE(after.IsEqualObject(before)) << "the same package, chosen anew";
    EXPECT_EQ(ConfiguredProductCode(after), "P2");
}

TEST_F(ProductChange, TheSecondFlagSelectsAnew) {
    AccessPtr access = SelectPackingListPackage();
    CComPtr<IKeDataPackage> before = Current(access);
    product_->FireChanged(VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, 0, 0);
    EXPECT_THAT(sink_.Ids(), ElementsAre(1));
    CComPtr<IKeDataPackage> after = Current(access);
    // A new selection builds a new package object even when it ends at the same folder and
    // variant. References taken before it no longer point to the current package.
    EXPECT_FALSE(after.IsEqualObject(before));
    EXPECT_EQ(ConfiguredProductCode(after), "P1");
}

TEST_F(ProductChange, WithoutPackageAChangeSelects) {
    AccessPtr access = NewAccess();
    // The folder is empty, and the selection still fires its event.
    Folder("a/ABC");
    // With automatic selection off, setting the path selects nothing. That is how the test reaches
    // a state with a search path but without a package.
    ASSERT_EQ(access->put_AutomaticSelection(VARIANT_FALSE), S_OK);
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    ASSERT_EQ(access->put_AutomaticSelection(VARIANT_TRUE), S_OK);
    sink_.Clear();
    // No flag is set, so the missing package alone is the reason for the selection.
    product_->FireChanged(VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, 0, 0);
    EXPECT_THAT(sink_.Ids(), ElementsAre(1));
}

// A package of plain XML documents has no variants to choose from, so another product code changes
// nothing in it.
TEST_F(ProductChange, APlainPackageStaysAsItIs) {
    PutXml("a/ABC/p.xml", "ProductConfiguration", "A");
    AccessPtr access = NewAccess();
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    CComPtr<IKeDataPackage> before = Current(access);
    sink_.Clear();
    product_->SetProduct(L"abc", L"P2");
    product_->FireChanged(VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, 0, 0);
    EXPECT_THAT(sink_.Ids(), IsEmpty());
    EXPECT_TRUE(Current(access).IsEqualObject(before));
}

TEST_F(ProductChange, WhileAutomaticSelectionIsOffOnlyALineIsWritten) {
    AccessPtr access = SelectPackingListPackage();
    CComPtr<IKeDataPackage> before = Current(access);
    ASSERT_EQ(access->put_AutomaticSelection(VARIANT_FALSE), S_OK);
    // The log already holds lines from the setup, so their number is taken here and only what
    // follows is looked at.
    const std::size_t seen = AccessLines().size();
    // The second flag is the one that would select anew, so this is the strongest report to
    // ignore.
    product_->FireChanged(VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, 0, 0);
    const std::vector<std::string> lines = AccessLines();
    const std::vector<std::string> added(lines.begin() + static_cast<std::ptrdiff_t>(seen),
                                         lines.end());
    ASSERT_EQ(added.size(), 3u);  // enter, the line, leave
    EXPECT_THAT(added[1], HasSubstr("LogText 3 32 class CDataPackageAccess Automatic selection "
                                    "is false, exiting event handler"));
    EXPECT_THAT(sink_.Ids(), IsEmpty());
    EXPECT_TRUE(Current(access).IsEqualObject(before));
}

// A change that cannot choose within the package. Without the product's code (a failed read,
// or the unconfirmed code without a code) the package stays as it is and the failure is
// recorded; a ProductCode without a variant, or an empty one, drops the package, records the
// code and tells the clients.
TEST_F(ProductChange, WhatAChangeThatCannotChooseLeavesBehind) {
    struct {
        const char* name;
        const wchar_t* productCode;
        HRESULT read;  // what the ProductCode read answers besides the code
        HRESULT recorded;
        bool dropped;
    } const cases[] = {
        {"failed read", L"P2", E_ACCESSDENIED, E_ACCESSDENIED, false},
        {"unconfirmed, no code", L"", KE_PRODUCT_CODE_UNCONFIRMED, KE_PRODUCT_CODE_UNCONFIRMED,
         false},
        {"no variant", L"P9", S_OK, KE_E_DP_VARIANT_NOT_FOUND, true},
        {"unconfirmed, no variant", L"P9", KE_PRODUCT_CODE_UNCONFIRMED, KE_E_DP_VARIANT_NOT_FOUND,
         true},
        {"empty code", L"", S_OK, KE_E_DP_NO_VARIANT_NAME, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        product_->SetProduct(L"abc", L"P1");
        product_->Double().Succeed("ProductCode");
        AccessPtr access = SelectPackingListPackage();
        CComPtr<IKeDataPackage> held = Current(access);
        // An older failure, recorded while the package stayed, that the change must not
        // answer with.
        product_->Double().Fail("ProductCode", E_ABORT);
        product_->FireChanged(VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, 0, 0);
        product_->Double().Succeed("ProductCode");
        sink_.Clear();

        product_->SetProduct(L"abc", c.productCode);
        if (FAILED(c.read))
            product_->Double().Fail("ProductCode", c.read);
        const std::size_t before = AccessLines().size();
        product_->FireChanged(VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, 0, 0);
        const std::vector<std::string> lines = AccessLines();
        EXPECT_THAT(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before),
                                             lines.end()),
                    Contains(HasSubstr("LogValue 1 32 class CDataPackageAccess " +
                                       std::to_string(c.recorded))));
        CComPtr<IKeDataPackage> current;
        if (!c.dropped) {
            EXPECT_THAT(sink_.Ids(), IsEmpty());
            EXPECT_TRUE(Current(access).IsEqualObject(held));
            EXPECT_EQ(ConfiguredProductCode(held), "P1");
            continue;
        }
        const std::vector<FiredEvent> events = sink_.Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].id, 1);
        EXPECT_EQ(events[0].object, nullptr);
        EXPECT_EQ(access->get_CurrentDataPackage(&current.p), c.recorded);
        EXPECT_EQ(current, nullptr);
        EXPECT_EQ(ConfiguredProductCode(held), "<none>");
    }
}

// A configuration that fails its check is never installed, and clients that hold the package
// are told that it is current no longer.
TEST_F(ProductChange, AFailedSignatureDropsThePackageAndTellsTheClients) {
    AccessPtr access = SelectPackingListPackage(true);
    // This reference keeps the old package alive after the access object has let it go, so its
    // state can be checked at the end.
    CComPtr<IKeDataPackage> held = Current(access);
    product_->SetProduct(L"abc", L"P2");
    product_->FireChanged(VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, 0, 0);
    const std::vector<FiredEvent> events = sink_.Events();
    // A new choice that succeeds fires no event. Only the loss of the package does, with a null
    // object.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 1);
    EXPECT_EQ(events[0].object, nullptr);
    CComPtr<IKeDataPackage> current;
    // The getter reports why there is no package, and it leaves its output null.
    EXPECT_EQ(access->get_CurrentDataPackage(&current.p), KE_E_DP_SIGNATURES_INVALID);
    EXPECT_EQ(current, nullptr);
    CComPtr<IKeVariantConfiguration> configuration;
    // The dropped package does not keep its P1 configuration, so a client that still holds it
    // cannot go on with the old variant.
    EXPECT_EQ(held->get_VariantConfiguration(&configuration.p), KE_E_DP_NO_VARIANT_CONFIGURATION);
}

}  // namespace
}  // namespace ke::datapackage::test
