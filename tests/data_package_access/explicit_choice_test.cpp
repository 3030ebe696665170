// The client's own choice of a package: a packing list by path, or a listed package with one of
// its configurations. Both verify first and change nothing when the check fails.
#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "feature_datapackageaccess/data_package_hresults.h"
#include "storage/storage_hresults.h"
#include "tests/data_package_access/selection_fixture.h"

namespace ke::datapackage::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A data package made outside the library.
class ForeignPackage final : public ke::test::WithoutDispatch<IKeDataPackage> {
public:
    // Hands out the pointer without counting, which fits the constant counts below. A request for
    // an interface other than these three is turned down, so the object cannot pass for one of the
    // library's own packages.
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
        *ppv = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IKeDataPackage)
            return E_NOINTERFACE;
        *ppv = static_cast<IKeDataPackage*>(this);
        return S_OK;
    }
    // The counts are constants and nothing is ever deleted, so the object can live on the test's
    // stack; it must outlast whoever is given the pointer.
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    // Every getter fails with E_NOTIMPL. A refusal with a different code therefore does not merely
    // pass on a getter's failure.
    STDMETHOD(get_TypeDesignator)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(get_Directory)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(get_Format)(LONG*) override { return E_NOTIMPL; }
    STDMETHOD(get_ProductConfiguration)(IKeConfiguration**) override { return E_NOTIMPL; }
    STDMETHOD(get_VariantConfiguration)(IKeVariantConfiguration**) override { return E_NOTIMPL; }
    STDMETHOD(get_Variants)(IKeVariants**) override { return E_NOTIMPL; }
};

// Adds a known starting state and two probes, so that a refused choice can be checked for side
// effects: on the current package, the automatic mode, the product control and the events.
class ExplicitChoice : public SelectionTest {
protected:
    // A plain package ABC made current by the selection.
    AccessPtr AccessWithPlainPackage() {
        // The folder holds only an XML file and no packing list, so this package becomes current
        // without a signature to check.
        PutXml("a/ABC/p.xml", "ProductConfiguration", "A");
        AccessPtr access = NewAccess();
        EXPECT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
        // Drops the events of the set-up, so that whatever a test finds later was caused by its
        // own calls.
        sink_.Clear();
        return access;
    }
    // Picks the calls whose name starts with "Use" from the product double's record, in the order
    // they were made. An automatic selection makes none, as the tests that expect an empty list
    // after one show.
    std::vector<std::string> ControlCalls() {
        std::vector<std::string> calls;
        for (const std::string& call : product_->Double().Calls())
            if (call.starts_with("Use"))
                calls.push_back(call);
        return calls;
    }
    static VARIANT_BOOL Automatic(IKeDataPackageControl* access) {
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that left the value
        // unset would fail both comparisons.
        VARIANT_BOOL automatic = 7;
        access->get_AutomaticSelection(&automatic);
        return automatic;
    }
};

// The storage error comes back unchanged, and its description names the path. The package, the
// mode and the event list must then be just as they were before the call.
TEST_F(ExplicitChoice, AMissingPackingListChangesNothing) {
    AccessPtr access = AccessWithPlainPackage();
    CComPtr<IKeDataPackage> before = Current(access);
    const std::wstring missing = SystemPath("nowhere/x_A_1.vpl");
    // COM keeps the error object per thread, so a description left by an earlier call could
    // otherwise satisfy the check below.
    ke::test::ClearErrorInfo();
    EXPECT_EQ(access->LoadVariantConfiguration(CComBSTR(missing)),
              storage::KE_E_STG_PATH_NOT_FOUND);
    EXPECT_THAT(ke::test::TakeErrorDescription(), HasSubstr(win32::WideToUtf8(missing)));
    EXPECT_TRUE(Current(access).IsEqualObject(before));
    EXPECT_EQ(Automatic(access), VARIANT_TRUE);
    EXPECT_THAT(sink_.Ids(), IsEmpty());
}

TEST_F(ExplicitChoice, APackingListGivenWithSlashesBecomesCurrent) {
    // The type designator is given in lower case and expected back as TYP, both from the package
    // and in the call to the product control.
    const std::wstring path =
        PutPackingList({.path = "pkgs/P1/x_A_1.vpl", .productCode = "A", .typeDesignator = "typ"});
    AccessPtr access = AccessWithPlainPackage();
    std::wstring slashed = path;
    // The client's spelling survives only in the log line. The directory reported by the package
    // has backslashes again and ends with one.
    std::replace(slashed.begin(), slashed.end(), L'\\', L'/');
    ASSERT_EQ(access->LoadVariantConfiguration(CComBSTR(slashed)), S_OK);

    CComPtr<IKeDataPackage> current = Current(access);
    const std::vector<FiredEvent> events = sink_.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 1);
    EXPECT_TRUE(current.IsEqualObject(events[0].object));
    LONG format = 0;
    current->get_Format(&format);
    EXPECT_EQ(format, 2);
    CComBSTR directory;
    current->get_Directory(&directory.m_str);
    EXPECT_EQ(directory.View(), SystemPath("pkgs/P1") + L"\\");
    EXPECT_EQ(TypeDesignatorOf(current), "TYP");
    EXPECT_EQ(ChosenVersion(current), "1");
    // An explicit choice switches automatic selection off, unlike the refused loads in the
    // neighbouring tests.
    EXPECT_EQ(Automatic(access), VARIANT_FALSE);
    // The product control is told the product code first and the type designator second.
    EXPECT_THAT(ControlCalls(), ElementsAre("UseProductCode(A)", "UseTypeDesignator(TYP)"));
    EXPECT_THAT(AccessLines(), Contains(HasSubstr("CDataPackageAccess::LoadVariantConfiguration "
                                                  "Path<" +
                                                  win32::WideToUtf8(slashed) + ">")));
}

// The signature is checked before anything is installed, so a refusal leaves the package, the
// mode, the product control and the events alone.
TEST_F(ExplicitChoice, APackingListWithABadSignatureIsRefused) {
    const std::wstring path = PutPackingList({.path = "pkgs/P1/x_A_1.vpl", .badSignature = true});
    AccessPtr access = AccessWithPlainPackage();
    CComPtr<IKeDataPackage> before = Current(access);
    ke::test::ClearErrorInfo();
    EXPECT_EQ(access->LoadVariantConfiguration(CComBSTR(path)), KE_E_DP_SIGNATURES_INVALID);
    EXPECT_THAT(ke::test::TakeErrorDescription(), HasSubstr("x_A_1.vpl"));
    // The log shows the HRESULT as a signed decimal, so a failure code appears as a negative
    // number; std::to_string gives the same form.
    EXPECT_THAT(AccessLines(), Contains(HasSubstr("LoadVariantConfiguration hrSignatureCheckResult "
                                                  "error " +
                                                  std::to_string(KE_E_DP_SIGNATURES_INVALID))));
    EXPECT_TRUE(Current(access).IsEqualObject(before));
    EXPECT_EQ(Automatic(access), VARIANT_TRUE);
    EXPECT_THAT(ControlCalls(), IsEmpty());
    EXPECT_THAT(sink_.Ids(), IsEmpty());
}

// A document parsed while the file failed its check stays alive (a client holds it); another
// file, correctly signed, then takes the path: what is installed and reported is the verified
// file's, never the document held for the path.
TEST_F(ExplicitChoice, APackingListResignedAfterAFailedCheckIsReadFromTheVerifiedBytes) {
    // The two files under this path differ in product code, OLD and NEW, which tells at the end
    // whose content was installed.
    const std::wstring path =
        PutPackingList({.path = "pkgs/P1/x_A_1.vpl", .productCode = "OLD", .badSignature = true});
    AccessPtr access = AccessWithPlainPackage();
    ASSERT_EQ(access->LoadVariantConfiguration(CComBSTR(path)), KE_E_DP_SIGNATURES_INVALID);
    CComPtr<IKeConfigurationAccess> documents;
    ASSERT_EQ(framework_->get_KeConfigurationAccess(&documents.p), S_OK);
    CComPtr<IKeConfiguration> held;
    // `held` keeps the document of the rejected file alive until the test ends. Without it the
    // second load might simply parse the path afresh, and the case would not arise.
    ASSERT_EQ(documents->GetConfiguration(CComBSTR(path), &held.p), S_OK);

    PutPackingList({.path = "pkgs/P1/x_A_1.vpl", .productCode = "NEW", .typeDesignator = "new"});
    ASSERT_EQ(access->LoadVariantConfiguration(CComBSTR(path)), S_OK);
    // Exactly one pair of calls, with the new values: the refused load made none.
    EXPECT_THAT(ControlCalls(), ElementsAre("UseProductCode(NEW)", "UseTypeDesignator(NEW)"));
    CComPtr<IKeVariantConfiguration> chosen;
    ASSERT_EQ(Current(access)->get_VariantConfiguration(&chosen.p), S_OK);
    ASSERT_NE(chosen, nullptr);
    CComBSTR productCode;
    // Read from the installed configuration itself, since correct control calls alone would not
    // show which document the client gets.
    ASSERT_EQ(chosen->get_ProductCode(&productCode.m_str), S_OK);
    EXPECT_EQ(TextOf(productCode), "NEW");
}

TEST_F(ExplicitChoice, SettingAListedPackageMakesItCurrent) {
    PutPackingList({.path = "a/ABC/X_P1_1.vpl"});
    PutPackingList({.path = "b/ABC/X_P1_1.vpl"});
    AccessPtr access = NewAccess();
    // Both folders offer a fitting package, so the selection cannot settle on one and the choice
    // is left to the client.
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a", "b"})), S_OK);
    sink_.Clear();
    CComPtr<IKeDataPackages> list;
    ASSERT_EQ(access->GetListOfDataPackages(&list.p), S_OK);
    CComPtr<IKeDataPackage> chosen;
    // Items count from 1, so this is the second of the two packages.
    list->get_Item(2, &chosen.p);
    CComPtr<IKeVariantConfiguration> configuration = FirstConfiguration(chosen);

    ASSERT_EQ(access->SetVariantConfiguration(chosen, configuration), S_OK);
    CComPtr<IKeDataPackage> current = Current(access);
    // The listed object itself becomes current, together with the very configuration passed in, so
    // references the client already holds stay meaningful.
    EXPECT_TRUE(current.IsEqualObject(chosen));
    CComPtr<IKeVariantConfiguration> installed;
    current->get_VariantConfiguration(&installed.p);
    EXPECT_TRUE(installed.IsEqualObject(configuration));
    EXPECT_EQ(Automatic(access), VARIANT_FALSE);
    EXPECT_THAT(ControlCalls(), ElementsAre("UseProductCode(P1)", "UseTypeDesignator(ABC)"));
    EXPECT_THAT(sink_.Ids(), ElementsAre(1));

    // Automatic selection is off now: a product change is ignored.
    product_->FireChanged(VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, 0, 0);
    EXPECT_TRUE(Current(access).IsEqualObject(chosen));
    EXPECT_THAT(sink_.Ids(), ElementsAre(1));
}

// A handler's own choice during a requested selection stands: automatic selection stays off,
// and a product change keeps the chosen package.
TEST_F(ExplicitChoice, AHandlersChoiceKeepsAutomaticSelectionOff) {
    const std::wstring loadable = PutPackingList({.path = "pkgs/P1/x_A_1.vpl"});
    PutPackingList({.path = "a/ABC/X_P1_1.vpl"});
    PutPackingList({.path = "b/ABC/X_P1_1.vpl"});
    // Each case names the event at which the handler steps in: 2 when two folders compete, 3 when
    // the folder exists but is empty.
    struct {
        const char* name;
        std::vector<std::string> searchPath;
        DISPID choosesAt;
    } const cases[] = {
        {"set at several candidates", {"a", "b"}, 2},
        {"loaded at no package", {"c"}, 3},
    };
    Folder("c");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccessPtr access = NewAccess();
        // Automatic selection is off while the path is set and comes back on once the handler is
        // in place, so the handler is there for the selection under test.
        ASSERT_EQ(access->put_AutomaticSelection(VARIANT_FALSE), S_OK);
        ASSERT_EQ(access->put_SearchPath(SearchPath(c.searchPath)), S_OK);
        CComPtr<IKeDataPackage> chosen;
        sink_.onEvent = [&](const FiredEvent& event) {
            // The choice made below fires event 1 into this same handler, which must let it pass.
            if (event.id != c.choosesAt)
                return;
            if (event.id == 3) {
                EXPECT_EQ(access->LoadVariantConfiguration(CComBSTR(loadable)), S_OK);
                // Loading by path returns no package, so the one it installed is fetched from the
                // object while still inside the handler.
                chosen = Current(access);
                return;
            }
            CComPtr<IKeDataPackages> candidates;
            event.object->QueryInterface(IID_IKeDataPackages,
                                         reinterpret_cast<void**>(&candidates.p));
            candidates->get_Item(1, &chosen.p);
            EXPECT_EQ(access->SetVariantConfiguration(chosen, FirstConfiguration(chosen)), S_OK);
        };
        // The mode has to be on at this point; otherwise finding it off afterwards would say
        // nothing about the handler's choice.
        ASSERT_EQ(access->put_AutomaticSelection(VARIANT_TRUE), S_OK);
        ASSERT_EQ(access->SelectVariantConfiguration(), S_OK);
        // Removed before the product change, so that the handler cannot choose a second time and
        // hide a lost package. It also refers to locals of this round.
        sink_.onEvent = nullptr;
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(Automatic(access), VARIANT_FALSE);
        product_->FireChanged(VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, 0, 0);
        EXPECT_TRUE(Current(access).IsEqualObject(chosen));
    }
}

// A configuration that the client sets brings its own product configuration: the package keeps
// none of the configuration before it.
TEST_F(ExplicitChoice, ASetConfigurationBringsItsOwnProductConfiguration) {
    // The folder is made first because the archives are written into it directly, before the first
    // packing list is put there.
    Folder("a/ABC");
    // Each product code gets its own archive with a marker inside and a packing list that names
    // that archive, so the marker reveals which configuration is in force.
    for (const std::string code : {"P1", "P2"}) {
        WriteZipArchive((dir_.path() / "a/ABC" / (code + ".dcp")).string(),
                        {{"ProductConfiguration/p.xml", "<ProductConfiguration><Marker>" + code +
                                                            "</Marker></ProductConfiguration>"}});
        PutPackingList(
            {.path = "a/ABC/X_" + code + "_1.vpl",
             .productCode = code,
             .extraFiles = "<File><Name>" + code + ".dcp</Name><FileType>DCP</FileType></File>\n"});
    }
    AccessPtr access = NewAccess();
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    CComPtr<IKeDataPackage> current = Current(access);
    // Asks the package again on each call, so a change of configuration shows. A package without a
    // product configuration yields empty text.
    const auto marker = [&] {
        CComPtr<IKeConfiguration> product;
        EXPECT_EQ(current->get_ProductConfiguration(&product.p), S_OK);
        CComBSTR text;
        if (product)
            product->GetString(CComBSTR(L"/ProductConfiguration/Marker"), &text.m_str);
        return TextOf(text);
    };
    ASSERT_EQ(marker(), "P1");
    // The variants come sorted by path from the greatest: the first one is P2's.
    ASSERT_EQ(access->SetVariantConfiguration(current, FirstConfiguration(current)), S_OK);
    // `current` is the same object as before and was not fetched again: setting the configuration
    // changed what this package reports.
    EXPECT_EQ(marker(), "P2");
}

// A verdict of the signature check names what failed, on the selection's road and on the
// explicit choice's alike; without a usable key it also names the setting and the settings
// file, which a wrong key does not.
TEST_F(ExplicitChoice, SignatureVerdictsSayWhatFailed) {
    const std::string settings = (dir_.path() / "registry.reg").string();
    const std::string header =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Omrik\\ZOR\\Oxlet A]\n";
    struct {
        const char* name;
        std::string keySetting;  // empty: the test's own key
        std::string signedName;
        HRESULT hr;
        // Texts that the description must contain on both roads.
        std::vector<std::string> named;
        bool namesTheSetting;
    } const cases[] = {
        {"no key", header, "", KE_E_DP_SIGNATURES_INVALID, {"X_P1_1.vpl\"", settings}, true},
        {"wrong key",
         header + "\"PackingListKey\"=\"" + std::string(256, 'F') + "\"\n",
         "",
         KE_E_DP_SIGNATURES_INVALID,
         {"X_P1_1.vpl\""},
         false},
        {"own record in another case",
         "",
         "x_p1_1.vpl",
         KE_E_DP_OWN_SIGNATURE_NAME_CASE,
         {"\"x_p1_1.vpl\" != \"X_P1_1.vpl\""},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path =
            PutPackingList({.path = "a/ABC/X_P1_1.vpl", .signedName = c.signedName});
        std::string saved;
        if (!c.keySetting.empty()) {
            // The file is read and written in binary so that the original bytes can be put back
            // exactly for the next case.
            std::ifstream in(settings, std::ios::binary);
            saved.assign(std::istreambuf_iterator<char>(in), {});
            // The temporary stream closes at the end of this statement, so the new settings are on
            // disk before the object is created.
            std::ofstream(settings, std::ios::binary) << c.keySetting;
        }
        AccessPtr access = NewAccess();
        ke::test::ClearErrorInfo();
        EXPECT_EQ(access->LoadVariantConfiguration(CComBSTR(path)), c.hr);
        const std::string chosen = ke::test::TakeErrorDescription();
        // Setting the path succeeds even though the package found is refused; the verdict only
        // appears when the current package is asked for.
        ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
        CComPtr<IKeDataPackage> current;
        // Cleared again, or the description left by the explicit load could stand in for the
        // selection's own.
        ke::test::ClearErrorInfo();
        EXPECT_EQ(access->get_CurrentDataPackage(&current.p), c.hr);
        const std::string selected = ke::test::TakeErrorDescription();
        for (const std::string& description : {chosen, selected}) {
            for (const std::string& named : c.named)
                EXPECT_THAT(description, HasSubstr(named));
            // Checks both directions: the setting is named when the key is missing, and is not
            // named when a key is present but wrong or only the case of a name differs.
            EXPECT_EQ(description.find("PackingListKey") != std::string::npos, c.namesTheSetting)
                << description;
        }
        if (!saved.empty())
            std::ofstream(settings, std::ios::binary) << saved;
    }
}

TEST_F(ExplicitChoice, MissingAndForeignObjectsAreRefused) {
    PutPackingList({.path = "a/ABC/X_P1_1.vpl"});
    AccessPtr access = NewAccess();
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);
    CComPtr<IKeDataPackage> current = Current(access);
    // A real configuration from the current package, so that in the calls below the package
    // argument alone is at fault.
    CComPtr<IKeVariantConfiguration> configuration;
    current->get_VariantConfiguration(&configuration.p);
    sink_.Clear();

    ke::test::ClearErrorInfo();
    EXPECT_EQ(access->SetVariantConfiguration(current, nullptr), KE_E_DP_NO_VARIANT_NAME);
    EXPECT_THAT(ke::test::TakeErrorDescription(),
                HasSubstr("No data package or no variant configuration was given"));
    EXPECT_EQ(access->SetVariantConfiguration(nullptr, configuration), KE_E_DP_NO_VARIANT_NAME);
    ForeignPackage foreign;
    // The foreign package gets E_INVALIDARG, a different code from the one for a missing argument.
    EXPECT_EQ(access->SetVariantConfiguration(&foreign, configuration), E_INVALIDARG);
    // Checked once after all three refusals: none of them changed the package, the mode, the
    // product control or the events.
    EXPECT_TRUE(Current(access).IsEqualObject(current));
    EXPECT_EQ(Automatic(access), VARIANT_TRUE);
    EXPECT_THAT(ControlCalls(), IsEmpty());
    EXPECT_THAT(sink_.Ids(), IsEmpty());
}

TEST_F(ExplicitChoice, SettingAConfigurationWithABadSignatureIsRefused) {
    PutPackingList({.path = "a/ABC/X_P1_1.vpl", .badSignature = true});
    AccessPtr access = AccessWithPlainPackage();
    ASSERT_EQ(access->put_SearchPath(SearchPath({"a"})), S_OK);  // the bad one is not installed
    PutXml("b/DEF/p.xml", "ProductConfiguration", "A");
    CComPtr<IKeDataPackages> list;
    ASSERT_EQ(access->GetListOfDataPackages(&list.p), S_OK);
    CComPtr<IKeDataPackage> listed;
    // A package whose signature fails is still listed with its configurations, so a client can
    // reach it and the set call has to check for itself.
    list->get_Item(1, &listed.p);
    sink_.Clear();
    EXPECT_EQ(access->SetVariantConfiguration(listed, FirstConfiguration(listed)),
              KE_E_DP_SIGNATURES_INVALID);
    CComPtr<IKeDataPackage> current;
    // The client still gets the selection's verdict here; the refused choice neither installed the
    // package nor cleared that error.
    EXPECT_EQ(access->get_CurrentDataPackage(&current.p), KE_E_DP_SIGNATURES_INVALID);
    EXPECT_EQ(Automatic(access), VARIANT_TRUE);
    EXPECT_THAT(sink_.Ids(), IsEmpty());
}

}  // namespace
}  // namespace ke::datapackage::test
