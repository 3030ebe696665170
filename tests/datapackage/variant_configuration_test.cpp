// Variant configurations: the packing list's values, the documents merged from DCP archives,
// version texts, the slots of the four interfaces, concurrent first use, and archives that
// reading leaves untouched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "feature_configuration/configuration_hresults.h"
#include "feature_datapackageaccess/data_package_hresults.h"
#include "feature_datapackageaccess/signature_files.h"
#include "feature_datapackageaccess/variant_configuration.h"
#include "feature_datapackageaccess/variant_hresults.h"
#include "storage/storage_hresults.h"
#include "storage/zip_storage.h"
#include "tests/datapackage/variant_fixture.h"

namespace ke::datapackage::test {
namespace {

using ke::test::Report;
using ::testing::HasSubstr;

// Adds one set of archives that the tests of merging, concurrent first use and unchanged files
// share. Their expected markers depend on its content and on the order in the packing list.
class VariantConfigurationTest : public VariantTest {
protected:
    // Archive A.dcp with documents at the top level, B.dcp below its stem, C.dcp with neither.
    std::wstring PutThreeArchives() {
        // Only a1 and a2 may reach the merged document. The extension counts in any letter case,
        // as a2.XML shows, while zz_ignore.xml is a proper document whose marker "no" would betray
        // it if it were taken in.
        PutZip("pkg/A.dcp", {{"Ignore", ""},
                             {"VariantConfiguration/IgnoreThis", ""},
                             {"VariantConfiguration/a1.xml", VariantDocument({}, "a1")},
                             {"VariantConfiguration/notes.txt", "not xml"},
                             {"VariantConfiguration/a2.XML", VariantDocument({}, "a2")},
                             {"VariantConfiguration/zz_ignore.xml", VariantDocument({}, "no")},
                             {"ProductConfiguration/p.xml", ProductDocument("pa")}});
        PutZip("pkg/B.dcp", {{"B/VariantConfiguration/b1.xml", VariantDocument({}, "b1")},
                             {"B/ProductConfiguration/p.xml", ProductDocument("pb")}});
        PutZip("pkg/C.dcp", {{"Other/c1.xml", VariantDocument({}, "c1")}});
        // C stands between A and B, so the test also shows that an archive without documents does
        // not end the merge.
        return PutPackingList("pkg/pl.vpl", {"A.dcp", "C.dcp", "B.dcp"});
    }
};

TEST_F(VariantConfigurationTest, DocumentsMergeInArchiveOrderFromBothLayouts) {
    CComPtr<IKeVariantConfiguration4> configuration = NewConfiguration(PutThreeArchives());
    CComPtr<IKeConfiguration> document;
    ASSERT_EQ(configuration->get_Configuration(&document), S_OK)
        << ke::test::TakeErrorDescription();
    // The packing list's order decides: A gives a1 and a2, C gives nothing, B gives b1.
    EXPECT_EQ(Markers(document, L"VariantConfiguration"), "a1,a2,b1");
    CComPtr<IKeConfiguration> again;
    ASSERT_EQ(configuration->get_Configuration(&again), S_OK);
    // The same pointer shows that the merged document is built once and then kept.
    EXPECT_EQ(again.p, document.p);

    // The product document is built anew at every request; the data package keeps it.
    auto* own = static_cast<CKeVariantConfiguration*>(
        static_cast<IKeVariantConfiguration4*>(configuration.p));
    CComPtr<IKeConfiguration> product = own->BuildProductConfiguration();
    EXPECT_EQ(Markers(product, L"ProductConfiguration"), "pa,pb");
    // The first product document is still held here, so its address cannot be reused and a
    // different pointer really means a second object.
    EXPECT_NE(own->BuildProductConfiguration().p, product.p);
}

// What a passing check read, as the check records it: the packing list's bytes and each named
// archive where the resolver puts it, with the stamp it has now.
std::shared_ptr<const Verified> VerifiedNow(const std::wstring& packingList,
                                            const std::vector<std::wstring>& dcps) {
    auto verified = std::make_shared<Verified>();
    const PackingList list = PackingList::Read(packingList);
    verified->path = packingList;
    verified->bytes = *list.bytes;
    for (const std::wstring& name : dcps) {
        const ListedName where = ResolveListedName(name, packingList, ListedForm::kRaw);
        const auto opened = OpenListed(where);
        EXPECT_TRUE(opened);
        verified->files.push_back({name, where, opened.file->stamp()});
    }
    return verified;
}

CKeVariantConfiguration& Own(IKeVariantConfiguration4* configuration) {
    return *static_cast<CKeVariantConfiguration*>(configuration);
}

// Checked, then another archive renamed over the checked one, then used: refused with
// 0x840E0814 naming it, never read.
TEST_F(VariantConfigurationTest, ADcpArchiveSwappedAfterTheCheckIsRefused) {
    PutZip("pkg/A.dcp", {{"VariantConfiguration/a.xml", VariantDocument({}, "checked")}});
    PutZip("pkg/forged.dcp", {{"VariantConfiguration/a.xml", VariantDocument({}, "forged")}});
    const std::wstring list = PutPackingList("pkg/pl.vpl", {"A.dcp"});
    CComPtr<IKeVariantConfiguration4> configuration = NewConfiguration(list);
    Own(configuration).InstallVerified(VerifiedNow(list, {L"A.dcp"}));
    std::filesystem::rename(Native("pkg/forged.dcp"), Native("pkg/A.dcp"));
    CComPtr<IKeConfiguration> document;
    const auto reported = Report([&] { return configuration->get_Configuration(&document); });
    EXPECT_EQ(reported.hr, KE_E_DP_SIGNATURES_INVALID);
    EXPECT_THAT(reported.description, HasSubstr("A.dcp"));
    EXPECT_EQ(document, nullptr);
    CComPtr<IKeFileStorages> storages;
    EXPECT_EQ(configuration->FindStorages(CComBSTR(L"owner"), &storages.p),
              KE_E_DP_SIGNATURES_INVALID);
}

// The storages handed out over a checked archive read it again at each use: every read after
// another archive was renamed over it is refused with 0x840E0814 naming it, through the storage,
// a storage opened below it before the swap, and a stream released before it; nothing is
// written or copied.
TEST_F(VariantConfigurationTest, StoragesOverACheckedDcpRefuseAnArchiveSwappedAfterwards) {
    const std::string document = VariantDocument({{"tool", "f.bin", "Data"}}, "v");
    const auto archive = [&](const std::string& path, const std::string& marker) {
        PutZip(path, {{"VariantConfiguration/a.xml", document},
                      {"Data/f.bin", marker},
                      {"Data/g.bin", marker},
                      {"Data/Sub/s.bin", marker}});
    };
    archive("pkg/A.dcp", "checked");
    archive("pkg/forged.dcp", "forged");
    const std::wstring list = PutPackingList("pkg/pl.vpl", {"A.dcp"});
    CComPtr<IKeVariantConfiguration4> configuration = NewConfiguration(list);
    Own(configuration).InstallVerified(VerifiedNow(list, {L"A.dcp"}));
    CComPtr<IKeFileStorages> found;
    ASSERT_EQ(configuration->FindStorages(CComBSTR(L"tool"), &found), S_OK)
        << ke::test::TakeErrorDescription();
    CComPtr<IKeFileStorage> pair;
    ASSERT_EQ(found->get_Item(1, &pair), S_OK);
    CComPtr<IStorage> data;
    ASSERT_EQ(pair->get_Storage(&data), S_OK);
    CComPtr<IStorage> sub;
    ASSERT_EQ(data->OpenStorage(L"Sub", nullptr, 0, nullptr, 0, &sub), S_OK);
    {
        CComPtr<IStream> stream;
        ASSERT_EQ(data->OpenStream(L"f.bin", nullptr, 0, 0, &stream), S_OK);
        char bytes[16] = {};
        ULONG read = 0;
        ASSERT_EQ(stream->Read(bytes, sizeof bytes, &read), S_OK);
        EXPECT_EQ(std::string(bytes, read), "checked");
    }

    std::filesystem::rename(Native("pkg/forged.dcp"), Native("pkg/A.dcp"));
    const auto forged = storage::test::ReadBytes(Native("pkg/A.dcp"));
    PutZip("copy.zip", {{"x.bin", "x"}});
    const auto copied = storage::test::ReadBytes(Native("copy.zip"));
    CComPtr<IStorage> copy;
    ASSERT_EQ(storage::OpenZipRoot(Windows("copy.zip"), false, &copy), S_OK);
    const struct {
        const char* read;
        std::function<HRESULT()> call;
    } reads[] = {
        {"a stream released before the swap",
         [&] {
             CComPtr<IStream> stream;
             return data->OpenStream(L"f.bin", nullptr, 0, 0, &stream);
         }},
        {"another stream",
         [&] {
             CComPtr<IStream> stream;
             return data->OpenStream(L"g.bin", nullptr, 0, 0, &stream);
         }},
        {"a stream of a storage opened before the swap",
         [&] {
             CComPtr<IStream> stream;
             return sub->OpenStream(L"s.bin", nullptr, 0, 0, &stream);
         }},
        {"the elements",
         [&] {
             CComPtr<IEnumSTATSTG> elements;
             return data->EnumElements(0, nullptr, 0, &elements);
         }},
        {"a copy", [&] { return data->CopyTo(0, nullptr, nullptr, copy); }},
        {"a destruction, which reads first", [&] { return data->DestroyElement(L"g.bin"); }},
    };
    for (const auto& r : reads) {
        const auto reported = Report(r.call);
        EXPECT_EQ(reported.hr, KE_E_DP_SIGNATURES_INVALID) << r.read;
        EXPECT_THAT(reported.description, HasSubstr("A.dcp")) << r.read;
    }
    EXPECT_TRUE(storage::test::ReadBytes(Native("pkg/A.dcp")) == forged) << "archive written";
    EXPECT_TRUE(storage::test::ReadBytes(Native("copy.zip")) == copied) << "copy made";
}

// A raw-form absolute DCP name is read where the check read it, not at folder + name, where
// another archive lies.
TEST_F(VariantConfigurationTest, AnAbsoluteDcpNameIsReadWhereTheCheckReadIt) {
    PutZip("elsewhere/x.dcp", {{"VariantConfiguration/a.xml", VariantDocument({}, "checked")}});
    const std::string absolute = Native("elsewhere/x.dcp");
    PutZip("pkg/" + absolute, {{"VariantConfiguration/a.xml", VariantDocument({}, "beside")}});
    const std::wstring list = PutPackingList("pkg/pl.vpl", {absolute});
    CComPtr<IKeVariantConfiguration4> configuration = NewConfiguration(list);
    Own(configuration).InstallVerified(VerifiedNow(list, {win32::Utf8ToWide(absolute)}));
    CComPtr<IKeConfiguration> document;
    ASSERT_EQ(configuration->get_Configuration(&document), S_OK)
        << ke::test::TakeErrorDescription();
    EXPECT_EQ(Markers(document, L"VariantConfiguration"), "checked");
}

// Without a check's record an archive is still read only beneath the packing list's folder.
TEST_F(VariantConfigurationTest, AnUncheckedDcpLinkedFromOutsideIsAMissingArchive) {
    PutZip("elsewhere/x.dcp", {{"VariantConfiguration/a.xml", VariantDocument({}, "outside")}});
    std::filesystem::create_directories(Native("pkg"));
    std::filesystem::create_symlink(Native("elsewhere/x.dcp"), Native("pkg/A.dcp"));
    CComPtr<IKeVariantConfiguration4> configuration =
        NewConfiguration(PutPackingList("pkg/pl.vpl", {"A.dcp"}));
    CComPtr<IKeConfiguration> document;
    EXPECT_EQ(configuration->get_Configuration(&document), storage::KE_E_STG_PATH_NOT_FOUND);
}

TEST_F(VariantConfigurationTest, PackingListValues) {
    CComPtr<IKeVariantConfiguration4> configuration =
        NewConfiguration(PutPackingList("pkg/pl.vpl", {}, "12"));
    CComBSTR code;
    EXPECT_EQ(configuration->get_ProductCode(&code), S_OK);
    EXPECT_EQ(Narrow(code), "PC-7");
    CComBSTR version;
    EXPECT_EQ(configuration->get_VersionString(&version), S_OK);
    EXPECT_EQ(Narrow(version), "12");
    LONG number = 0;
    // The numeric version is asked for through the first interface, since the fourth one offers
    // the version as text only.
    EXPECT_EQ(configuration.TryAs<IKeVariantConfiguration>()->get_Version(&number), S_OK);
    EXPECT_EQ(number, 12);
    CComPtr<IKeConfiguration> packingList;
    EXPECT_EQ(configuration->get_PackingList(&packingList), S_OK);
    EXPECT_TRUE(packingList);
    EXPECT_EQ(configuration->get_ProductCode(nullptr), E_POINTER);

    // Without DCP entries only the documents fail.
    CComPtr<IKeConfiguration> document;
    // The values above come from the packing list alone, which is why they work without any
    // archive.
    EXPECT_EQ(configuration->get_Configuration(&document), KE_E_DP_NO_DCP_FILES);

    CComPtr<IKeVariantConfiguration4> unnumbered =
        NewConfiguration(PutPackingList("other/pl.vpl", {}, "x"));
    // Detach hands the reference over to a raw pointer, so it has to be released by hand at the
    // end of the test.
    auto* version1 = unnumbered.TryAs<IKeVariantConfiguration>().Detach();
    EXPECT_EQ(version1->get_Version(&number), KE_E_CONFIG_CONVERSION_FAILED);
    // The second call must fail like the first; a failed conversion must not be remembered as a
    // version.
    EXPECT_EQ(version1->get_Version(&number), KE_E_CONFIG_CONVERSION_FAILED);
    version1->Release();
}

TEST_F(VariantConfigurationTest, BuildFailures) {
    const std::string doc = VariantDocument({}, "x");
    PutZip("pkg/good.dcp", {{"VariantConfiguration/v.xml", doc}});
    // This is a readable archive with a document in the wrong place, so the failure comes from the
    // missing sub-storage and not from the archive.
    PutZip("pkg/empty.dcp", {{"Ignore", ""}, {"Other/v.xml", doc}});
    // The file really exists one folder above the package, so the path-not-found result must come
    // from the climbing name and not from an absent file.
    PutZip("outside.dcp", {{"VariantConfiguration/v.xml", doc}});
    Put("pkg/garbage.dcp", "this is not a zip archive");
    struct Case {
        const char* label;
        std::vector<std::string> dcps;
        HRESULT hr;
        const char* description;
    } cases[] = {
        {"no sub-storage anywhere",
         {"empty.dcp"},
         KE_E_DP_NO_VARIANT_DOCUMENTS,
         "VariantConfiguration"},
        {"a missing archive fails the whole build",
         {"good.dcp", "missing.dcp"},
         storage::KE_E_STG_PATH_NOT_FOUND,
         "missing.dcp"},
        {"a name climbing out of the folder",
         {"..\\outside.dcp"},
         storage::KE_E_STG_PATH_NOT_FOUND,
         "outside.dcp"},
        {"an unreadable archive adds nothing", {"garbage.dcp", "good.dcp"}, S_OK, ""},
    };
    // Each case needs a new configuration, because one that has built its document keeps it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CComPtr<IKeVariantConfiguration4> configuration =
            NewConfiguration(PutPackingList("pkg/pl.vpl", c.dcps));
        CComPtr<IKeConfiguration> document;
        const auto reported = Report([&] { return configuration->get_Configuration(&document); });
        EXPECT_EQ(reported.hr, c.hr) << reported.description;
        EXPECT_THAT(reported.description, HasSubstr(c.description));
        // On failure the caller's pointer must stay null, also when an earlier archive such as
        // good.dcp was already read.
        EXPECT_EQ(document != nullptr, SUCCEEDED(c.hr));
    }
}

TEST_F(VariantConfigurationTest, VersionTextsAreCleanedAndComparedAsTexts) {
    CComPtr<IKeVariantConfiguration4> configuration = NewConfiguration(L"");
    struct Case {
        const wchar_t* first;
        const wchar_t* second;
        HRESULT hr;
        LONG result;
        const char* description;
    } cases[] = {
        {L"1.10", L"1.9", S_OK, -1, ""},
        {L"2.0", L"1.0", S_OK, 1, ""},
        {L"A2.0", L"a2.0!beta!", S_OK, 0, ""},
        {L" \t1.0 B\r\n", L"1.0 b", S_OK, 0, ""},
        {nullptr, L"1", KE_E_VERSION_FIRST_EMPTY, 0, ""},
        {L"1", L"!only!", KE_E_VERSION_SECOND_EMPTY, 0, ""},
        {L"2.0!", L"1", KE_E_VERSION_FIRST_UNPAIRED_MARK, 0, "2.0!"},
        {L"1", L"a!b!c!", KE_E_VERSION_SECOND_UNPAIRED_MARK, 0, "ac!"},
        {L"1;2", L"1", KE_E_VERSION_FIRST_BAD_CHARACTER, 0, "';': 1;2"},
        {L"1", L"1,5", KE_E_VERSION_SECOND_BAD_CHARACTER, 0, "',': 1,5"},
        {L"1", L"1-rc", KE_E_VERSION_SECOND_BAD_CHARACTER, 0, "'-': 1-rc"},
        // a character of several bytes is named whole
        {L"1\u00e9", L"1", KE_E_VERSION_FIRST_BAD_CHARACTER, 0, "'\u00e9': 1\u00e9"},
        {L"1", L"2\u20ac.0", KE_E_VERSION_SECOND_BAD_CHARACTER, 0, "'\u20ac': 2\u20ac.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << Narrow(CComBSTR(c.first)) << " / " << Narrow(CComBSTR(c.second)));
        LONG result = 7;
        const auto reported = Report([&] {
            return configuration->CompareVersions(CComBSTR(c.first), CComBSTR(c.second), &result);
        });
        EXPECT_EQ(reported.hr, c.hr) << reported.description;
        if (SUCCEEDED(c.hr))
            EXPECT_EQ(result, c.result);
        else
            EXPECT_THAT(reported.description, HasSubstr(c.description));
    }
    LONG ignored = 0;
    EXPECT_EQ(configuration->CompareVersions(CComBSTR(L"1"), CComBSTR(L"2"), nullptr), E_POINTER);
    EXPECT_EQ(configuration->CompareVersions(CComBSTR(L"1!"), nullptr, &ignored),
              KE_E_VERSION_FIRST_UNPAIRED_MARK);
}

// Each slot called through a pointer of its own interface, by its number in the vtable.
template <class Fn, class I>
Fn SlotOf(I* object, int slot) {
    // A COM object begins with the pointer to its table of methods, and slots count from 0. The
    // function types used with this take the object as an explicit first argument, so slot and
    // signature must match exactly; the compiler checks neither.
    return reinterpret_cast<Fn>((*reinterpret_cast<void***>(object))[slot]);
}

TEST_F(VariantConfigurationTest, SlotsOfTheFourInterfaces) {
    PutZip("pkg/A.dcp",
           {{"VariantConfiguration/v.xml", VariantDocument({{"tool", "pl.vpl", ""}}, "v")}});
    CComPtr<IKeVariantConfiguration4> configuration =
        NewConfiguration(PutPackingList("pkg/pl.vpl", {"A.dcp"}, "5"));
    using GetLong = HRESULT (*)(void*, LONG*);
    using GetBstr = HRESULT (*)(void*, BSTR*);
    using Find = HRESULT (*)(void*, BSTR, IKeFileStorages**);
    using Create = HRESULT (*)(void*, IKeFileStorages2**);
    using Compare = HRESULT (*)(void*, BSTR, BSTR, LONG*);
    using GetDocument = HRESULT (*)(void*, IKeConfiguration**);

    // Slots 7 to 9 are the same in all four interfaces. Slots 8 and 9 also share one signature, so
    // the marker and the differing pointers are what would reveal the two being swapped.
    auto expectCommonSlots = [&](IUnknown* p) {
        CComBSTR code;
        EXPECT_EQ(SlotOf<GetBstr>(p, 7)(p, &code), S_OK);
        EXPECT_EQ(Narrow(code), "PC-7");
        CComPtr<IKeConfiguration> document;
        EXPECT_EQ(SlotOf<GetDocument>(p, 8)(p, &document), S_OK);
        EXPECT_EQ(Markers(document, L"VariantConfiguration"), "v");
        CComPtr<IKeConfiguration> packingList;
        EXPECT_EQ(SlotOf<GetDocument>(p, 9)(p, &packingList), S_OK);
        EXPECT_NE(packingList.p, document.p);
    };
    auto expectVersion = [&](IUnknown* p, int slot) {
        LONG version = 0;
        EXPECT_EQ(SlotOf<GetLong>(p, slot)(p, &version), S_OK);
        EXPECT_EQ(version, 5);
    };
    // The slot is a parameter because this method moves: it is 11 in the second and third
    // interface and 10 in the fourth.
    auto expectFind = [&](IUnknown* p, int slot) {
        CComPtr<IKeFileStorages> found;
        EXPECT_EQ(SlotOf<Find>(p, slot)(p, CComBSTR(L"tool"), &found), S_OK)
            << ke::test::TakeErrorDescription();
        LONG count = 0;
        // A failed ASSERT leaves only this lambda, which is enough to keep the null pointer from
        // being used below.
        ASSERT_TRUE(found);
        EXPECT_EQ(found->get_Count(&count), S_OK);
        EXPECT_EQ(count, 1);
    };
    auto expectCreate = [&](IUnknown* p, int slot) {
        CComPtr<IKeFileStorages2> created;
        EXPECT_EQ(SlotOf<Create>(p, slot)(p, &created), S_OK);
        EXPECT_TRUE(created);
    };

    // Each interface is queried for itself, since a slot number has meaning only in the table of
    // that interface.
    CComPtr<IKeVariantConfiguration> v1 = configuration.TryAs<IKeVariantConfiguration>();
    CComPtr<IKeVariantConfiguration2> v2 = configuration.TryAs<IKeVariantConfiguration2>();
    CComPtr<IKeVariantConfiguration3> v3 = configuration.TryAs<IKeVariantConfiguration3>();
    ASSERT_TRUE(v1 && v2 && v3);
    for (IUnknown* p : {static_cast<IUnknown*>(v1.p), static_cast<IUnknown*>(v2.p),
                        static_cast<IUnknown*>(v3.p), static_cast<IUnknown*>(configuration.p)})
        expectCommonSlots(p);
    // The second and third interface append to the one before, so the numeric version stays at 10,
    // finding follows at 11 and creating at 12.
    expectVersion(v1, 10);
    expectVersion(v2, 10);
    expectFind(v2, 11);
    expectVersion(v3, 10);
    expectFind(v3, 11);
    expectCreate(v3, 12);
    // The fourth interface has no numeric version, so finding and creating move up to 10 and 11,
    // followed by the version text at 12 and the comparison at 13.
    expectFind(configuration, 10);
    expectCreate(configuration, 11);
    CComBSTR version;
    EXPECT_EQ(SlotOf<GetBstr>(configuration.p, 12)(configuration.p, &version), S_OK);
    EXPECT_EQ(Narrow(version), "5");
    LONG order = 0;
    EXPECT_EQ(SlotOf<Compare>(configuration.p, 13)(configuration.p, CComBSTR(L"2"), CComBSTR(L"1"),
                                                   &order),
              S_OK);
    EXPECT_EQ(order, 1);

    // One identity; error information for the four interfaces only.
    CComPtr<ISupportErrorInfo> info = configuration.TryAs<ISupportErrorInfo>();
    ASSERT_TRUE(info);
    for (const IID* iid : {&IID_IKeVariantConfiguration, &IID_IKeVariantConfiguration2,
                           &IID_IKeVariantConfiguration3, &IID_IKeVariantConfiguration4})
        EXPECT_EQ(info->InterfaceSupportsErrorInfo(*iid), S_OK);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    // COM identity: whichever interface one starts from, asking for IUnknown must lead to the same
    // pointer.
    EXPECT_TRUE(v3.IsEqualObject(configuration.TryAs<IUnknown>()));
}

TEST_F(VariantConfigurationTest, FirstUseFromTwoThreadsBuildsOneDocument) {
    CComPtr<IKeVariantConfiguration4> configuration = NewConfiguration(PutThreeArchives());
    // Each thread writes to its own elements, so the configuration is the only object they share.
    CComPtr<IKeConfiguration> seen[2];
    CComBSTR codes[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
        // The index is captured by value, because the loop changes it while the thread may still
        // be starting.
        threads[i] = std::thread([&, i] {
            configuration->get_Configuration(&seen[i]);
            configuration->get_ProductCode(&codes[i]);
        });
    }
    for (std::thread& t : threads)
        t.join();
    // The threads drop their HRESULTs, so a failed build shows up here as a null pointer.
    ASSERT_TRUE(seen[0]);
    EXPECT_EQ(seen[0].p, seen[1].p);
    EXPECT_EQ(Narrow(codes[0]), "PC-7");
    EXPECT_EQ(Narrow(codes[1]), "PC-7");
}

TEST_F(VariantConfigurationTest, ReadingLeavesTheArchivesByteIdentical) {
    const std::wstring packingList = PutThreeArchives();
    // Replaces the plain B.dcp by one whose document refers to a file in the archive's Data
    // folder, so that finding storages has to read inside an archive as well.
    PutZip("pkg/B.dcp",
           {{"B/VariantConfiguration/b1.xml", VariantDocument({{"tool", "b.bin", "Data"}}, "b1")},
            {"B/Data/IgnoreThis", ""},
            {"B/Data/b.bin", "bytes"}});
    const std::vector<std::string> archives = {"pkg/A.dcp", "pkg/B.dcp", "pkg/C.dcp"};
    std::vector<std::vector<std::uint8_t>> before;
    for (const std::string& a : archives)
        before.push_back(storage::test::ReadBytes(Native(a)));
    {
        // The block releases configuration, document and storages before the files are read again,
        // so a write that happens only on closing would be caught too.
        CComPtr<IKeVariantConfiguration4> configuration = NewConfiguration(packingList);
        CComPtr<IKeConfiguration> document;
        ASSERT_EQ(configuration->get_Configuration(&document), S_OK);
        auto* own = static_cast<CKeVariantConfiguration*>(
            static_cast<IKeVariantConfiguration4*>(configuration.p));
        // The product documents are read from the archives along a path of their own, so this
        // reading is included as well.
        EXPECT_TRUE(own->BuildProductConfiguration());
        CComPtr<IKeFileStorages> found;
        ASSERT_EQ(configuration->FindStorages(CComBSTR(L"tool"), &found), S_OK)
            << ke::test::TakeErrorDescription();
        LONG count = 0;
        found->get_Count(&count);
        EXPECT_EQ(count, 1);
    }
    for (std::size_t i = 0; i < archives.size(); ++i)
        EXPECT_EQ(storage::test::ReadBytes(Native(archives[i])), before[i]) << archives[i];
}

}  // namespace
}  // namespace ke::datapackage::test
