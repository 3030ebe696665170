// The newest variant version: SwVersion order with its ties, invalid SwVersions only as the
// fallback, no candidate, a chosen packing list that fails its signature check; and the two
// version comparisons.
#include <gmock/gmock.h>

#include "feature_datapackageaccess/data_package_hresults.h"
#include "feature_datapackageaccess/sw_version.h"
#include "feature_datapackageaccess/variant_hresults.h"
#include "platform/atl/com_variant.h"
#include "tests/data_package_access/selection_fixture.h"

namespace ke::datapackage::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The two texts written into one packing list. The second decides only when the SwVersions tie or
// none of them is valid.
struct Candidate {
    std::string swVersion;
    std::string variantVersion;
};

// One row of the selection table. The chosen index refers to the vector's order, which the file
// names below turn into the variant's order.
struct Choice {
    const char* name;
    std::vector<Candidate> candidates;  // in the variant's order
    int chosen;                         // its index, -1 for none
};

// The label of the chosen configuration: its packing list's TypeDesignator, "none" without.
std::string ChosenLabel(IKeDataPackage* package) {
    // Each candidate carries its own TypeDesignator as a label, so the winner can be told apart
    // even where all its version texts equal those of another candidate.
    CComPtr<IKeVariantConfiguration> configuration;
    // A null package and a package without a configuration both give "none" instead of failing the
    // test.
    if (!package || FAILED(package->get_VariantConfiguration(&configuration.p)))
        return "none";
    CComPtr<IKeConfiguration> packingList;
    configuration.TryAs<IKeVariantConfiguration4>()->get_PackingList(&packingList.p);
    CComBSTR label;
    packingList->GetString(
        CComBSTR(L"/VariantPackingList/Variant/VariantIdentification/TypeDesignator"),
        &label.m_str);
    return SelectionTest::TextOf(label);
}

// Candidates are tried in order. In the first row 1.10 beats 1.9, because 10 is greater than 9 as
// a number; 1.10.0 then ties and has the same version text "1", so the later one wins with index
// 2. In the second row the tied text "1" is smaller than "2", and index 1 stays.
TEST_F(SelectionTest, TheNewestVersionIsChosen) {
    const std::vector<Choice> choices = {
        {"1.10 beats 1.9; 1.10.0 ties and wins on an equal text",
         {{"1.9", "1"}, {"1.10", "1"}, {"1.10.0", "1"}},
         2},
        {"a tie with a smaller version text keeps the earlier",
         {{"1.9", "1"}, {"1.10", "2"}, {"1.10.0", "1"}},
         1},
        {"only invalid SwVersions: the greatest text, the later on equality",
         {{"beta", "2"}, {"beta", "3"}, {"gamma", "3"}},
         2},
        {"one valid SwVersion beats the invalid ones", {{"beta", "9"}, {"1.0", "1"}}, 1},
        {"a SwVersion of 0 ties with the start", {{"0", "0"}}, 0},
        {"a version text that fails its cleaning is not taken", {{"1.0", "1"}, {"1.0", "1-0"}}, 0},
        {"no candidate", {{"beta", "1-0"}}, -1},
    };
    int index = 0;
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.name);
        // Each case has its own root folder, so the packing lists of earlier cases are not on its
        // search path.
        const std::string root = "case" + std::to_string(index++);
        // Candidate 0 becomes X_P1_z.vpl, 1 becomes X_P1_y.vpl and 2 becomes X_P1_x.vpl. Sorted
        // from the greatest path, they arrive in the order of the vector, which the tie rules
        // depend on.
        for (std::size_t i = 0; i < c.candidates.size(); ++i) {
            // Packing lists come sorted by path from the greatest: z, y, x, ...
            const std::string file = std::string("X_P1_") + static_cast<char>('z' - i) + ".vpl";
            PutPackingList({.path = root + "/ABC/" + file,
                            .typeDesignator = "label" + std::to_string(i),
                            .swVersion = c.candidates[i].swVersion,
                            .variantVersion = c.candidates[i].variantVersion});
        }
        AccessPtr access = NewAccess();
        // All cases share one sink, so the events of the case before must go.
        sink_.Clear();
        ASSERT_EQ(access->put_SearchPath(SearchPath({root})), S_OK);
        ASSERT_THAT(sink_.Ids(), ElementsAre(1));
        CComPtr<IKeDataPackage> current;
        // A selection without a candidate still fires its event, but with a null object. The
        // reason is found only by asking for the current package.
        if (c.chosen < 0) {
            EXPECT_EQ(sink_.Events()[0].object, nullptr);
            EXPECT_EQ(access->get_CurrentDataPackage(&current.p), KE_E_DP_NO_VARIANT_CONFIGURATION);
            continue;
        }
        ASSERT_EQ(access->get_CurrentDataPackage(&current.p), S_OK);
        EXPECT_EQ(ChosenLabel(current), "label" + std::to_string(c.chosen));
    }
}

TEST_F(SelectionTest, AChosenPackingListWithABadSignatureIsNeverInstalled) {
    PutPackingList({.path = "a/ABC/X_P1_1.vpl", .badSignature = true});
    AccessPtr access = NewAccess();
    sink_.Clear();
    // Setting the path succeeds even though the chosen list is refused; the failure shows in the
    // event's null object and in get_CurrentDataPackage.
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    const std::vector<FiredEvent> events = sink_.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 1);
    EXPECT_EQ(events[0].object, nullptr);

    CComPtr<IKeDataPackage> current;
    ke::test::ClearErrorInfo();
    EXPECT_EQ(access->get_CurrentDataPackage(&current.p), KE_E_DP_SIGNATURES_INVALID);
    EXPECT_EQ(current, nullptr);
    // The closing quotation mark is part of the match: the description quotes the path, and the
    // file name must end it.
    EXPECT_THAT(ke::test::TakeErrorDescription(), HasSubstr("X_P1_1.vpl\""));
    EXPECT_THAT(AccessLines(), Contains(HasSubstr("CDataPackageAccess::SelectNewestVariantVersion "
                                                  "hrSignatureCheckResult error " +
                                                  std::to_string(KE_E_DP_SIGNATURES_INVALID))));
}

// No packing list has the code P9. The package becomes current all the same, without a
// configuration, and the missing variant shows only as a line in the log.
TEST_F(SelectionTest, AProductCodeWithoutVariantLeavesThePackageWithoutConfiguration) {
    PutPackingList({.path = "a/ABC/X_P1_1.vpl"});
    // The product is changed before the search path is set, because setting the path runs the
    // selection that uses the code.
    product_->SetProduct(L"abc", L"P9");
    AccessPtr access = NewAccess();
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    CComPtr<IKeDataPackage> current = Current(access);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(ChosenLabel(current), "none");
    EXPECT_THAT(AccessLines(), Contains(HasSubstr(std::to_string(KE_E_DP_VARIANT_NOT_FOUND))));
}

TEST(SwVersion, Comparison) {
    const struct {
        const wchar_t* first;
        const wchar_t* second;
        int order;
    } cases[] = {
        {L"1.10", L"1.9", -1}, {L"1.9", L"1.10", 1},           {L"1.2", L"1.2.0", 0},
        {L"01.2", L"1.2", 0},  {L"V 1.2.3 beta", L"1.2.3", 0}, {L"2", L"1.99.99", -1},
        {L"0", L"0", 0},       {L"1.0.0.1", L"1", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareSwVersions(CComBSTR(c.first), CComBSTR(c.second)), c.order)
            << win32::WideToUtf8(c.first) << " / " << win32::WideToUtf8(c.second);
    // Two exception types tell the caller which argument was invalid: "beta" has no digits, and
    // "1..2" has an empty part.
    EXPECT_THROW(CompareSwVersions(CComBSTR(L"beta"), CComBSTR(L"1")),
                 CFirstSwVersionInvalidException);
    EXPECT_THROW(CompareSwVersions(CComBSTR(L"1"), CComBSTR(L"1..2")),
                 CSecondSwVersionInvalidException);
}

// Text before the first digit and after the last one is cut off, so "V 1.2.3 beta" becomes "1.2.3"
// and ".1." becomes "1".
TEST(SwVersion, Validation) {
    for (const auto& [text, cleaned] : std::vector<std::pair<const wchar_t*, const wchar_t*>>{
             {L"V 1.2.3 beta", L"1.2.3"}, {L"1.2", L"1.2"}, {L".1.", L"1"}}) {
        CComBSTR out;
        EXPECT_EQ(ValidateSwVersion(CComBSTR(text), out), S_OK);
        EXPECT_EQ(out.View(), cleaned);
    }
    // Between the digits only single dots may stand. "1..2", "1.2-3" and "1 2" break that rule,
    // and the first two texts have no digit at all.
    for (const wchar_t* text : {L"", L"beta", L"1..2", L"1.2-3", L"1 2"}) {
        CComBSTR out;
        EXPECT_EQ(ValidateSwVersion(CComBSTR(text), out), E_INVALIDARG) << win32::WideToUtf8(text);
    }
    CComBSTR out;
    // A null BSTR is refused in the same way as an empty text.
    EXPECT_EQ(ValidateSwVersion(nullptr, out), E_INVALIDARG);
}

// Here the texts are cleaned first: case does not count, and a part between two exclamation marks
// is dropped, so "2.0 !beta! " equals "2.0". A text of blanks counts as empty. The error codes
// tell which argument failed.
TEST_F(SelectionTest, VersionTextsCompareAsCleanedTexts) {
    AccessPtr access = NewAccess();
    const struct {
        const wchar_t* first;
        const wchar_t* second;
        HRESULT hr;
        LONG order;
        const char* description;
    } cases[] = {
        {L"abc", L"ABC", S_OK, 0, ""},
        {L"1.10", L"1.9", S_OK, -1, ""},
        {L"2.0 !beta! ", L"2.0", S_OK, 0, ""},
        {L"", L"1", KE_E_VERSION_FIRST_EMPTY, 0, ""},
        {L"1", L"  ", KE_E_VERSION_SECOND_EMPTY, 0, ""},
        {L"1.0!x", L"1", KE_E_VERSION_FIRST_UNPAIRED_MARK, 0, "1.0!x"},
        {L"1.0-rc", L"1", KE_E_VERSION_FIRST_BAD_CHARACTER, 0, "'-'"},
        {L"1", L"1_0", KE_E_VERSION_SECOND_BAD_CHARACTER, 0, "1_0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(win32::WideToUtf8(c.first) + " / " + win32::WideToUtf8(c.second));
        // 7 is no possible order, so a successful call that does not write its result is noticed.
        LONG order = 7;
        // Without this, the description left by an earlier case could satisfy the check of this
        // one.
        ke::test::ClearErrorInfo();
        EXPECT_EQ(access->CompareVersions(CComBSTR(c.first), CComBSTR(c.second), &order), c.hr);
        if (SUCCEEDED(c.hr))
            EXPECT_EQ(order, c.order);
        else
            EXPECT_THAT(ke::test::TakeErrorDescription(), HasSubstr(c.description));
    }
    // Both texts are valid, so the null output pointer is the only cause of the error.
    EXPECT_EQ(access->CompareVersions(CComBSTR(L"1"), CComBSTR(L"1"), nullptr), E_POINTER);
}

TEST_F(SelectionTest, VersionTextsCompareLateBound) {
    AccessPtr access = NewAccess();
    CComPtr<IKeDataPackageControl2> control;
    ASSERT_EQ(
        access->QueryInterface(IID_IKeDataPackageControl2, reinterpret_cast<void**>(&control.p)),
        S_OK);
    // The name is all lower case because the lookup must not depend on case. It is an array
    // because LPOLESTR points to characters that are not const.
    wchar_t name[] = L"compareversions";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    ASSERT_EQ(control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    EXPECT_EQ(id, 7);  // get_ and put_ of a property share one DISPID
    // IDispatch takes arguments from last to first, so this calls CompareVersions("1.10", "1.9").
    // The first version is newer, which gives -1.
    CComVariant arguments[2] = {CComVariant(L"1.9"), CComVariant(L"1.10")};  // reversed
    DISPPARAMS params{arguments, nullptr, 2, 0};
    CComVariant result;
    ASSERT_EQ(control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                              nullptr, nullptr),
              S_OK);
    // The LONG output parameter of the method comes back as the return value of the late-bound
    // call.
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, -1);
}

}  // namespace
}  // namespace ke::datapackage::test
