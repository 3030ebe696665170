// The selection of the current package: its outcomes with their events and recorded codes,
// the search path's entries, TypeDesignators that must not leave the search path, the
// module's folder, repeated and requested selections, and the product reads.
#include <gmock/gmock.h>

#include "feature_datapackageaccess/data_package_hresults.h"
#include "platform/win32/strings.h"
#include "tests/data_package_access/selection_fixture.h"

namespace ke::datapackage::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// One row of the outcome table. The row's event picks the checks that run: 1 for a chosen package,
// 2 for several candidates, 3 for none found.
struct Outcome {
    const char* name;
    std::wstring typeDesignator;
    std::vector<std::string> folders;  // made below the case's folder
    std::vector<std::string> files;
    DISPID event;
    // The setter that starts the selection answers S_OK in every row, so a failed selection shows
    // only here and in the event.
    HRESULT last;  // get_CurrentDataPackage afterwards
    // Compared with the event's own text for event 3 and with the chosen package's for event 1;
    // not read for event 2. It is in upper case even where the product gives lower case: "abc" is
    // expected as "ABC".
    std::string eventTypeDesignator;
};

TEST_F(SelectionTest, OutcomesWithTheirEventsAndCodes) {
    // The rows that must find nothing are laid out so that a careless lookup would succeed. With
    // "x/../abc" both b/X and b/ABC exist, so the joined path would resolve to b/ABC; "ab*" would
    // match b/ABC if it were used as a search pattern; ".." names a parent that exists.
    const std::vector<Outcome> outcomes = {
        {"empty TypeDesignator", L"", {"a/ABC"}, {}, 3, KE_E_DP_NO_TYPE_DESIGNATOR, ""},
        {"no folder", L"xyz", {"a/ABC"}, {}, 3, KE_E_DP_NO_PACKAGE_FOUND, "XYZ"},
        {"one folder", L"abc", {"b/ABC"}, {}, 1, S_OK, "ABC"},
        {"a file of that name", L"abc", {}, {"b/ABC"}, 1, S_OK, "ABC"},
        {"two folders", L"abc", {"a/ABC", "b/abc"}, {}, 2, KE_E_DP_SEVERAL_PACKAGES_FOUND, "ABC"},
        // Outside input never names a folder outside the search path, nor one by pattern.
        {"parent folder", L"..", {"a/ABC", "b"}, {}, 3, KE_E_DP_NO_PACKAGE_FOUND, ".."},
        {"separator", L"x/../abc", {"b/ABC", "b/X"}, {}, 3, KE_E_DP_NO_PACKAGE_FOUND, "X/../ABC"},
        {"backslash",
         L"x\\..\\abc",
         {"b/ABC", "b/X"},
         {},
         3,
         KE_E_DP_NO_PACKAGE_FOUND,
         "X\\..\\ABC"},
        {"drive mark", L"c:d", {"b/C:D"}, {}, 3, KE_E_DP_NO_PACKAGE_FOUND, "C:D"},
        {"wildcard", L"ab*", {"b/ABC"}, {}, 3, KE_E_DP_NO_PACKAGE_FOUND, "AB*"},
    };
    int index = 0;
    for (const Outcome& o : outcomes) {
        SCOPED_TRACE(o.name);
        // All rows share one temporary folder, so each gets a root of its own. The third row, for
        // example, works below "case2/" and cannot find the "a/ABC" of the first.
        const std::string root = "case" + std::to_string(index++) + "/";
        // Both search folders are made even if the row puts nothing in them, because an entry
        // whose folder is missing is dropped from the search path.
        Folder(root + "a");
        Folder(root + "b");
        for (const std::string& folder : o.folders)
            Folder(root + folder);
        for (const std::string& file : o.files)
            Put(root + file, "not a folder");
        // The product must be set before the path is put, since the selection reads the
        // TypeDesignator and ProductCode from it.
        product_->SetProduct(o.typeDesignator, L"P1");
        AccessPtr access = NewAccess();
        // A new access object has already fired event 3 for its first selection; without this the
        // count of exactly one event below would not hold.
        sink_.Clear();

        // Putting the path selects before the call returns, so the events can be read straight
        // after it.
        ASSERT_EQ(access->put_SearchPath(SearchPath({root + "a", root + "b"})), S_OK);
        const std::vector<FiredEvent> events = sink_.Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].id, o.event);
        CComPtr<IKeDataPackage> current;
        ke::test::ClearErrorInfo();
        EXPECT_EQ(access->get_CurrentDataPackage(&current.p), o.last);
        if (o.event == 3) {
            EXPECT_EQ(TextOf(events[0].typeDesignator), o.eventTypeDesignator);
            EXPECT_EQ(TextOf(events[0].productCode), "P1");
            EXPECT_EQ(current, nullptr);
        } else if (o.event == 2) {
            CComPtr<IKeDataPackages> candidates;
            // Event 2 carries the collection of candidates instead of a package, so the object is
            // asked for that interface.
            ASSERT_EQ(events[0].object->QueryInterface(IID_IKeDataPackages,
                                                       reinterpret_cast<void**>(&candidates.p)),
                      S_OK);
            LONG count = 0;
            candidates->get_Count(&count);
            ASSERT_EQ(count, 2);
            // The collection counts from 1. Both candidates answer "ABC", although the second
            // folder was made as "b/abc".
            for (LONG i = 1; i <= count; ++i) {
                CComPtr<IKeDataPackage> candidate;
                candidates->get_Item(i, &candidate.p);
                EXPECT_EQ(TypeDesignatorOf(candidate), "ABC");
            }
            EXPECT_EQ(current, nullptr) << "the current package stays as it was";
        } else {
            ASSERT_NE(current, nullptr);
            // Compares COM identity, because the event's IDispatch pointer and this interface
            // pointer may differ in value for the same object.
            EXPECT_TRUE(current.IsEqualObject(events[0].object));
            EXPECT_EQ(TypeDesignatorOf(current), o.eventTypeDesignator);
            CComBSTR directory;
            current->get_Directory(&directory.m_str);
            // Both rows with event 1 place their entry below b. The directory ends in a backslash
            // even in the row where "ABC" is a plain file.
            EXPECT_EQ(directory.View(), SystemPath(root + "b") + L"\\ABC\\");
        }
    }
}

TEST_F(SelectionTest, NoFolderIsReportedWithItsText) {
    AccessPtr access = NewAccess();
    // "." is the temporary folder itself: it exists but holds no ABC, so the search runs and finds
    // nothing.
    ASSERT_EQ(access->put_SearchPath(SearchPath({"."})), S_OK);
    CComPtr<IKeDataPackage> current;
    // Clears what an earlier call on this thread may have left, so the description read below
    // comes from the getter.
    ke::test::ClearErrorInfo();
    EXPECT_EQ(access->get_CurrentDataPackage(&current.p), KE_E_DP_NO_PACKAGE_FOUND);
    EXPECT_THAT(ke::test::TakeErrorDescription(),
                HasSubstr("No search-path folder holds a data package"));
}

TEST_F(SelectionTest, BlankAndEmptyEntriesAreSkipped) {
    Folder("a");
    Folder("b/ABC");
    AccessPtr access = NewAccess();
    // Six entries between the semicolons: a with blanks around it, an empty one, a blank one, b
    // with blanks around it and a folder that does not exist. Only a and b survive, trimmed, each
    // with a closing backslash.
    const std::wstring path =
        L"  " + SystemPath("a") + L" ;;  ; " + SystemPath("b") + L"  ;" + SystemPath("missing");
    ASSERT_EQ(access->put_SearchPath(CComBSTR(path)), S_OK);
    CComBSTR stored;
    ASSERT_EQ(access->get_SearchPath(&stored.m_str), S_OK);
    EXPECT_EQ(stored.View(), SystemPath("a") + L"\\;" + SystemPath("b") + L"\\");
    CComBSTR directory;
    Current(access)->get_Directory(&directory.m_str);
    EXPECT_EQ(directory.View(), SystemPath("b") + L"\\ABC\\");
}

TEST_F(SelectionTest, TheFirstSelectionSearchesTheModuleFolder) {
    AccessPtr access = NewAccess();
    EXPECT_THAT(sink_.Ids(), ElementsAre(3));
    CComBSTR path;
    EXPECT_EQ(access->get_SearchPath(&path.m_str), S_OK);
    // The search of the module's folder is not reported as a search path: the getter succeeds and
    // leaves the string null.
    EXPECT_EQ(path.m_str, nullptr);
    CComPtr<IKeDataPackage> current;
    EXPECT_EQ(access->get_CurrentDataPackage(&current.p), KE_E_DP_NO_PACKAGE_FOUND);
}

TEST_F(SelectionTest, TheSameSearchPathSelectsAgain) {
    Folder("a/ABC");
    AccessPtr access = NewAccess();
    sink_.Clear();
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    CComPtr<IKeDataPackage> first = Current(access);
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    CComPtr<IKeDataPackage> second = Current(access);
    EXPECT_THAT(sink_.Ids(), ElementsAre(1, 1));
    ASSERT_NE(first, nullptr);
    // The first package is still held here, so its address cannot have been reused for the second
    // and the comparison is sound.
    EXPECT_FALSE(first.IsEqualObject(second)) << "the package was dropped and made anew";
}

TEST_F(SelectionTest, WithoutAutomaticSelectionOnlyARequestSelects) {
    Folder("a/ABC");
    AccessPtr access = NewAccess();
    sink_.Clear();
    // Must come before the path is put, which would otherwise select and fire at once.
    ASSERT_EQ(access->put_AutomaticSelection(VARIANT_FALSE), S_OK);
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    EXPECT_TRUE(sink_.Ids().empty());
    ASSERT_EQ(access->SelectVariantConfiguration(), S_OK);
    EXPECT_THAT(sink_.Ids(), ElementsAre(1));
    EXPECT_NE(Current(access), nullptr);
    // Starts as the opposite of the expected value, so a getter that writes nothing fails the
    // test.
    VARIANT_BOOL automatic = VARIANT_TRUE;
    ASSERT_EQ(access->get_AutomaticSelection(&automatic), S_OK);
    EXPECT_EQ(automatic, VARIANT_FALSE);
}

// Each selection answers for itself: a success clears an older failure, and a selection that
// breaks off records why.
TEST_F(SelectionTest, TheLastResultBelongsToTheLastSelection) {
    Folder("a");
    AccessPtr access = NewAccess();
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    CComPtr<IKeDataPackage> current;
    EXPECT_EQ(access->get_CurrentDataPackage(&current.p), KE_E_DP_NO_PACKAGE_FOUND);

    // The folder appears after the path was put. The request finds it, so a selection looks at the
    // disk again and does not reuse what the earlier one saw.
    Folder("a/ABC");
    ASSERT_EQ(access->SelectVariantConfiguration(), S_OK);
    EXPECT_NE(Current(access), nullptr);

    product_->Double().Fail("TypeDesignator", E_ACCESSDENIED);
    ASSERT_EQ(access->SelectVariantConfiguration(), S_OK);
    // The getter writes straight into the raw pointer, so the smart pointer has to be empty or its
    // reference would leak.
    current.Release();
    EXPECT_EQ(access->get_CurrentDataPackage(&current.p), E_ACCESSDENIED);
    EXPECT_EQ(current, nullptr);
}

// Every road that drops the current package answers for itself, never with the code of an
// earlier selection.
TEST_F(SelectionTest, ARoadThatDropsThePackageAnswersForItself) {
    // The packing list lies outside folder a, so only the explicit load can choose it.
    const std::wstring path = PutPackingList({.path = "pkgs/P1/x_A_1.vpl"});
    Folder("a");
    AccessPtr access = NewAccess();
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    CComPtr<IKeDataPackage> current;
    ASSERT_EQ(access->get_CurrentDataPackage(&current.p), KE_E_DP_NO_PACKAGE_FOUND);

    // Automatic selection is off after the choice: the search path only drops the package.
    ASSERT_EQ(access->LoadVariantConfiguration(CComBSTR(path)), S_OK);
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    // S_OK with a null package tells the cases apart: a new selection over the empty folder a, or
    // a code left from the first one, would answer KE_E_DP_NO_PACKAGE_FOUND.
    EXPECT_EQ(access->get_CurrentDataPackage(&current.p), S_OK);
    EXPECT_EQ(current, nullptr);

    // A choice that fails once it has dropped the package (here: the broker is gone when the
    // new objects are made) leaves no package, and its failure is the answer.
    ASSERT_EQ(access->LoadVariantConfiguration(CComBSTR(path)), S_OK);
    ASSERT_EQ(access->SetSubsystemAccess(nullptr), S_OK);
    EXPECT_EQ(access->LoadVariantConfiguration(CComBSTR(path)), KE_E_NO_SUBSYSTEM_ACCESS);
    EXPECT_EQ(access->get_CurrentDataPackage(&current.p), KE_E_NO_SUBSYSTEM_ACCESS);
    EXPECT_EQ(current, nullptr);
    ASSERT_EQ(access->SetSubsystemAccess(broker_), S_OK);
}

TEST_F(SelectionTest, AFailedProductReadRestartsDetectionOverAGlobalConnection) {
    Folder("a/ABC");
    AccessPtr access = NewAccess();
    // Filters the calls recorded by the product double down to the two that control detection, in
    // the order they came.
    const auto controlCalls = [&] {
        std::vector<std::string> calls;
        for (const std::string& call : product_->Double().Calls())
            if (call.starts_with("ResetDetection") || call.starts_with("StartDetection"))
                calls.push_back(call);
        return calls;
    };
    // Without a global connection nothing is restarted; the failed read ends the selection.
    product_->Double().Fail("ProductCode", E_FAIL);
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    EXPECT_TRUE(controlCalls().empty());
    CComPtr<IKeDataPackage> current;
    EXPECT_EQ(access->get_CurrentDataPackage(&current.p), E_FAIL);

    connection_->SetGlobalConnectionName(L"Global");
    ASSERT_EQ(access->SelectVariantConfiguration(), S_OK);
    // The failure set for ProductCode still applies here. One reset followed by one start shows
    // that detection is restarted once, not over and over, while the read keeps failing.
    EXPECT_THAT(controlCalls(), ElementsAre("ResetDetection(0)", "StartDetection"));

    // The code that still carries the ProductCode is tolerated on the second read.
    product_->Double().Fail("ProductCode", KE_PRODUCT_CODE_UNCONFIRMED);
    sink_.Clear();
    ASSERT_EQ(access->SelectVariantConfiguration(), S_OK);
    // Event 1 shows that the package in folder a was chosen even though the ProductCode read
    // returned a failure code.
    EXPECT_THAT(sink_.Ids(), ElementsAre(1));
    EXPECT_NE(Current(access), nullptr);
}

TEST_F(SelectionTest, ObjectIdentityAndErrorInformation) {
    AccessPtr access = NewAccess();
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(access->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch.p)), S_OK);
    // Compares raw addresses, which is stricter than COM identity: IDispatch has to be the one
    // belonging to IKeDataPackageAccess.
    EXPECT_EQ(static_cast<void*>(dispatch.p),
              static_cast<void*>(static_cast<IKeDataPackageAccess*>(access.p)));
    for (const auto& [iid, answer] :
         std::vector<std::pair<IID, HRESULT>>{{IID_IKeDataPackageAccess, S_OK},
                                              {IID_IKeDataPackageControl, S_OK},
                                              {IID_IKeDataPackageControl2, S_FALSE},
                                              {IID_IDispatch, S_FALSE}})
        EXPECT_EQ(access->InterfaceSupportsErrorInfo(iid), answer);
    CComPtr<IConnectionPoint> other;
    EXPECT_EQ(access->FindConnectionPoint(IID_IDispatch, &other.p), CONNECT_E_NOCONNECTION);
}

}  // namespace
}  // namespace ke::datapackage::test
