// The product-information double as the later selection steps use it: the product it
// reports, the control calls it records with their arguments, and its configured failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/product_information_feature.h"
#include "platform/atl/com_bstr.h"

namespace ke::test {
namespace {

using ::testing::ElementsAre;

// Walks one feature object from detection to product information to control, and changes its
// configured failures between calls. The call list near the end covers the whole walk, so adding
// or moving a call above it changes the expected list.
TEST(ProductInformationDouble, ReportsTheProductAndRecordsControlCalls) {
    auto feature = host::CProductInformationFeature::Create(L"ABC", L"PC-1");
    CComPtr<IProductDetection> detection;
    ASSERT_EQ(feature->get_ProductDetection(&detection.p), S_OK);

    CComPtr<IUnknown> object;
    ASSERT_EQ(detection->get_ProductInformation(&object.p), S_OK);
    CComPtr<IProductInformation> information;
    ASSERT_EQ(
        object->QueryInterface(IID_IProductInformation, reinterpret_cast<void**>(&information.p)),
        S_OK);
    CComBSTR typeDesignator, productCode;
    EXPECT_EQ(information->get_TypeDesignator(&typeDesignator.m_str), S_OK);
    EXPECT_STREQ(typeDesignator.m_str, L"ABC");
    // An unconfirmed ProductCode still comes with the code.
    feature->Double().Fail("ProductCode", KE_PRODUCT_CODE_UNCONFIRMED);
    // The configured result does not suppress the value here: the caller gets the unconfirmed
    // status and PC-1 together. The E_ACCESSDENIED case below hands out nothing.
    EXPECT_EQ(information->get_ProductCode(&productCode.m_str), KE_PRODUCT_CODE_UNCONFIRMED);
    EXPECT_STREQ(productCode.m_str, L"PC-1");
    feature->Double().Fail("TypeDesignator", E_ACCESSDENIED);
    // Frees the ABC from the first call and sets the pointer to null. Without this the null check
    // after the failing call would see the old string.
    typeDesignator.Empty();
    EXPECT_EQ(information->get_TypeDesignator(&typeDesignator.m_str), E_ACCESSDENIED);
    EXPECT_EQ(typeDesignator.m_str, nullptr);

    CComPtr<IProductDetectionControl> control;
    ASSERT_EQ(detection->QueryInterface(IID_IProductDetectionControl,
                                        reinterpret_cast<void**>(&control.p)),
              S_OK);
    EXPECT_EQ(control->ResetDetection(0), S_OK);
    EXPECT_EQ(control->StartDetection(), S_OK);
    EXPECT_EQ(control->UseProductCode(CComBSTR(L"PC-2")), S_OK);
    // A configured failure changes the answer, not the record: the call still appears below as
    // UseTypeDesignator(XYZ).
    feature->Double().Fail("UseTypeDesignator", E_FAIL);
    EXPECT_EQ(control->UseTypeDesignator(CComBSTR(L"XYZ")), E_FAIL);
    // Calls are listed in order, failed ones included, so TypeDesignator stands there twice. The
    // QueryInterface calls leave no entry.
    EXPECT_THAT(feature->Double().Calls(),
                ElementsAre("ProductDetection", "ProductInformation", "TypeDesignator",
                            "ProductCode", "TypeDesignator", "ResetDetection(0)", "StartDetection",
                            "UseProductCode(PC-2)", "UseTypeDesignator(XYZ)"));

    // Takes effect on a detection object that is already held and that answered the same query
    // before.
    feature->Double().LeaveOut(IID_IProductDetectionControl);
    // Empties the pointer first, because the query writes straight into its raw member and would
    // not release an old reference.
    control.Release();
    EXPECT_EQ(detection->QueryInterface(IID_IProductDetectionControl,
                                        reinterpret_cast<void**>(&control.p)),
              E_NOINTERFACE);
}

}  // namespace
}  // namespace ke::test
