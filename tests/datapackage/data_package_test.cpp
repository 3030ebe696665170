// Data packages and variants: what an unfilled package answers, the setters, the product
// configuration built from the variant configuration, variants and their configuration
// collections, concurrent first requests, and a script's walk through IDispatch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <utility>

#include "feature_datapackageaccess/data_package.h"
#include "feature_datapackageaccess/file_storage.h"
#include "feature_datapackageaccess/variant.h"
#include "feature_datapackageaccess/variant_configuration.h"
#include "feature_datapackageaccess/variant_hresults.h"
#include "feature_datapackageaccess/variants.h"
#include "ke_common/objects/new_object.h"
#include "platform/atl/com_variant.h"
#include "tests/datapackage/variant_fixture.h"

namespace ke::datapackage::test {
namespace {

using ke::test::Report;
using ::testing::HasSubstr;

template <class T, class I>
CComPtr<CComObject<T>> Make(ISubsystemAccess* broker) {
    CComPtr<I> holder;
    CComPtr<I> created;
    EXPECT_EQ((get_NewObject<T, I>(&created.p, holder, broker)), S_OK);
    return CComPtr<CComObject<T>>(static_cast<CComObject<T>*>(static_cast<T*>(created.p)));
}

// What `get` hands out to two threads that ask for it at once, built on first use: one
// object, the same for both.
template <class I, class Get>
CComPtr<I> FromTwoThreadsAtOnce(Get get) {
    // Each thread writes a slot of its own, so the results need no lock. The result code of `get`
    // is dropped, and two null answers would compare equal, which is why the callers also check
    // that the returned pointer is set.
    CComPtr<I> seen[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&, i] { get(&seen[i]); });
    // Both joins must come before the slots are read and before the function returns: the threads
    // use `seen` and `get` by reference, and destroying a std::thread that is still joinable ends
    // the process.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(seen[0].p, seen[1].p);
    return seen[0];
}

// The package is created by a member initializer. The base fixture is complete by then, so
// Broker() can already be used, and each test starts with an unfilled package.
class DataPackageTest : public VariantTest {
protected:
    // A packing list whose one archive holds both documents, each marked with `marker`.
    std::wstring PutVariant(const std::string& folder, const std::string& marker) {
        // The packing list names the archive relative to its own folder: PutVariant("one",
        // "first") writes one/A.dcp and one/pl.vpl. Two variants in one test need different folder
        // names, or the second would overwrite the first.
        PutZip(folder + "/A.dcp", {{"VariantConfiguration/v.xml", VariantDocument({}, marker)},
                                   {"ProductConfiguration/p.xml", ProductDocument(marker)}});
        return PutPackingList(folder + "/pl.vpl", {"A.dcp"});
    }
    // SetVariantConfiguration works with the class while NewConfiguration hands out an interface,
    // so the implementing object is fetched by its identity.
    CComPtr<CKeVariantConfiguration> Configuration(const std::wstring& packingList) {
        return OwnObjectOf<CKeVariantConfiguration>(NewConfiguration(packingList).p,
                                                    kVariantConfigurationIdentity);
    }
    CComPtr<CComObject<CDataPackage>> package_ = Make<CDataPackage, IKeDataPackage>(Broker());
};

TEST_F(DataPackageTest, AnUnfilledPackage) {
    // The variable starts with text so that the check for null proves that the getter wrote to it,
    // not merely that it left the variable alone.
    CComBSTR typeDesignator(L"stale");
    EXPECT_EQ(package_->get_TypeDesignator(&typeDesignator), S_OK);
    EXPECT_FALSE(typeDesignator);
    CComBSTR directory;
    EXPECT_EQ(package_->get_Directory(&directory), S_OK);
    // A null BSTR also has length 0, so only this check tells the empty directory from a missing
    // one. The type designator above is the opposite case: success with null.
    ASSERT_TRUE(directory);
    EXPECT_EQ(directory.Length(), 0u);
    LONG format = 0;
    EXPECT_EQ(package_->get_Format(&format), S_OK);
    EXPECT_EQ(format, 1);
    CComPtr<IKeVelmList> markup;
    EXPECT_EQ(package_->get_DeliveryMarkup(&markup), S_OK);
    // Missing markup is no failure: the getter succeeds and hands out null.
    EXPECT_FALSE(markup);
    CComPtr<IKeDataPackage2> package2(package_);
    EXPECT_EQ(package2->get_DeliveryMarkup(nullptr), E_POINTER);
    EXPECT_EQ(package_->get_Directory(nullptr), E_POINTER);
}

// The failures of the three configuration getters by format and content.
TEST_F(DataPackageTest, ConfigurationGettersByFormat) {
    // An empty collection is enough, because the cases depend only on whether the package has a
    // collection, not on what is in it.
    CComPtr<CComObject<CKeVariants>> variants;
    ASSERT_EQ(atl::CreateObject(variants), S_OK);
    // Format 1 refuses the variant getters even when a collection is set. The other formats,
    // including the unlisted values 0 and 3, behave alike: the product fails with the variant
    // configuration's code, since it would have to be built from that, and the variant list
    // depends only on the collection.
    struct Case {
        LONG format;
        bool withVariants;
        HRESULT product, variant, variantList;
    } cases[] = {
        {1, true, KE_E_DP_NO_PRODUCT_CONFIGURATION, KE_E_DP_PLAIN_PACKAGE, KE_E_DP_PLAIN_PACKAGE},
        {2, false, KE_E_DP_NO_VARIANT_CONFIGURATION, KE_E_DP_NO_VARIANT_CONFIGURATION,
         KE_E_DP_NO_VARIANTS},
        {2, true, KE_E_DP_NO_VARIANT_CONFIGURATION, KE_E_DP_NO_VARIANT_CONFIGURATION, S_OK},
        {0, true, KE_E_DP_NO_VARIANT_CONFIGURATION, KE_E_DP_NO_VARIANT_CONFIGURATION, S_OK},
        {3, false, KE_E_DP_NO_VARIANT_CONFIGURATION, KE_E_DP_NO_VARIANT_CONFIGURATION,
         KE_E_DP_NO_VARIANTS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << (c.withVariants ? " with" : " without"));
        package_->SetFormat(c.format);
        // One package serves all rows, so passing null matters: the second row expects no variants
        // and would otherwise still see the collection set by the first.
        package_->SetVariants(c.withVariants ? static_cast<IKeVariants*>(variants) : nullptr);
        CComPtr<IKeConfiguration> product;
        const auto reported = Report([&] { return package_->get_ProductConfiguration(&product); });
        EXPECT_EQ(reported.hr, c.product);
        EXPECT_NE(reported.description, "<none>");
        CComPtr<IKeVariantConfiguration> variant;
        EXPECT_EQ(package_->get_VariantConfiguration(&variant), c.variant);
        CComPtr<IKeVariants> list;
        const auto listed = Report([&] { return package_->get_Variants(&list); });
        EXPECT_EQ(listed.hr, c.variantList);
        // The text covers both causes the code is raised for.
        if (c.variantList == KE_E_DP_NO_VARIANTS) {
            EXPECT_THAT(listed.description,
                        HasSubstr("has no variants, or its variant gives no collection"));
        }
        // The collection is handed out exactly when the call succeeds; after a failure the pointer
        // must still be null.
        EXPECT_EQ(list != nullptr, c.variantList == S_OK);
    }
}

TEST_F(DataPackageTest, TypeDesignatorIsKeptInUpperCase) {
    // Digits, hyphen, underscore and dot pass through unchanged. Empty and null stay apart: an
    // empty text is stored as empty, a null one comes back as null.
    struct Case {
        const wchar_t* text;
        const char* stored;
    } cases[] = {{L"abc-12_x.y", "ABC-12_X.Y"}, {L"", ""}, {nullptr, "<null>"}};
    for (const Case& c : cases) {
        package_->SetTypeDesignator(CComBSTR(c.text));
        CComBSTR stored;
        EXPECT_EQ(package_->get_TypeDesignator(&stored), S_OK);
        EXPECT_EQ(Narrow(stored), c.stored);
    }
    // Text beyond ASCII goes through the code page: letters outside A-Z keep their case, and
    // what is no character there (a lone surrogate) comes back as U+FFFD.
    const struct {
        std::wstring text;
        std::wstring stored;
    } beyond[] = {{L"\u00e4b\u00df", L"\u00e4B\u00df"},
                  {L"a\xD800"
                   L"b",
                   L"A\uFFFDB"}};
    for (const auto& c : beyond) {
        package_->SetTypeDesignator(CComBSTR(c.text));
        CComBSTR stored;
        EXPECT_EQ(package_->get_TypeDesignator(&stored), S_OK);
        // The comparison is made on the wide text, so a conversion to narrow text cannot blur a
        // difference.
        EXPECT_EQ(stored.View(), c.stored);
    }
    // Unlike the designator, the directory is kept as given: lower case stays, and so does the
    // closing backslash.
    package_->SetDirectory(L"\\data\\pkg\\");
    CComBSTR directory;
    EXPECT_EQ(package_->get_Directory(&directory), S_OK);
    EXPECT_EQ(Narrow(directory), "\\data\\pkg\\");
}

TEST_F(DataPackageTest, ProductConfigurationIsBuiltOnceFromTheVariantConfiguration) {
    package_->SetFormat(CDataPackage::kPackingListFormat);
    // Nothing sets a product configuration here, so the getter has to build it from the variant
    // configuration's archive. The marker in the document tells which archive it came from.
    package_->SetVariantConfiguration(Configuration(PutVariant("one", "first")));
    CComPtr<IKeConfiguration> product;
    ASSERT_EQ(package_->get_ProductConfiguration(&product), S_OK)
        << ke::test::TakeErrorDescription();
    EXPECT_EQ(Markers(product, L"ProductConfiguration"), "first");
    CComPtr<IKeConfiguration> again;
    ASSERT_EQ(package_->get_ProductConfiguration(&again), S_OK);
    // Equal pointers prove that the first result was kept. `product` still holds its object, so a
    // second build could not have landed at the same address.
    EXPECT_EQ(again.p, product.p);

    // Clearing drops both the variant configuration and the product built from it. The next
    // package carries another marker, so a product left over from before would show up as "first"
    // instead of "second".
    package_->ClearConfigurations();
    CComPtr<IKeVariantConfiguration> cleared;
    EXPECT_EQ(package_->get_VariantConfiguration(&cleared), KE_E_DP_NO_VARIANT_CONFIGURATION);
    package_->SetVariantConfiguration(Configuration(PutVariant("two", "second")));
    CComPtr<IKeConfiguration> rebuilt;
    ASSERT_EQ(package_->get_ProductConfiguration(&rebuilt), S_OK);
    EXPECT_EQ(Markers(rebuilt, L"ProductConfiguration"), "second");

    // A failed build keeps nothing and passes its code on.
    package_->ClearConfigurations();
    // This archive has a variant document but no product document, so the build gets as far as the
    // archive and fails there. The list in "four" names no archive at all and fails with a code of
    // its own.
    PutZip("three/A.dcp", {{"VariantConfiguration/v.xml", VariantDocument({}, "v")}});
    package_->SetVariantConfiguration(Configuration(PutPackingList("three/pl.vpl", {"A.dcp"})));
    CComPtr<IKeConfiguration> none;
    EXPECT_EQ(package_->get_ProductConfiguration(&none), KE_E_DP_NO_PRODUCT_DOCUMENTS);
    // No ClearConfigurations comes in between: after a failed build, setting another variant
    // configuration is enough for the next request to try again.
    package_->SetVariantConfiguration(Configuration(PutPackingList("four/pl.vpl", {})));
    EXPECT_EQ(package_->get_ProductConfiguration(&none), KE_E_DP_NO_DCP_FILES);
    EXPECT_FALSE(none);

    // A plain package hands out the document it was given.
    package_->SetFormat(CDataPackage::kPlainXmlFormat);
    // The variant configuration from "four", whose build has just failed, is still set. In the
    // plain format that must not matter: the getter returns the very object stored here.
    package_->SetProductConfiguration(product);
    CComPtr<IKeConfiguration> plain;
    EXPECT_EQ(package_->get_ProductConfiguration(&plain), S_OK);
    EXPECT_EQ(plain.p, product.p);
}

// A storage on the heap that runs a probe when its last reference goes.
class StorageProbe final : public IStorage {
public:
    // The count starts at 0, so a new probe belongs to nobody until its receiver takes the first
    // reference. It must be created with new, because the last Release deletes it.
    explicit StorageProbe(std::function<void()> onRelease) : onRelease_(std::move(onRelease)) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
        *ppv = nullptr;
        // The out parameter is set to null before this test, so a refused interface leaves no
        // stray pointer with the caller.
        if (iid != IID_IUnknown && iid != IID_IStorage)
            return E_NOINTERFACE;
        *ppv = static_cast<IStorage*>(this);
        AddRef();
        return S_OK;
    }
    // A plain counter is enough, because the test that uses the probe stays on one thread.
    STDMETHOD_(ULONG, AddRef)() override { return ++count_; }
    STDMETHOD_(ULONG, Release)() override {
        // The new count is copied to a local because the member is gone after `delete this`. The
        // callback runs before the deletion, while its captures are still alive.
        const ULONG count = --count_;
        if (count == 0) {
            onRelease_();
            delete this;
        }
        return count;
    }
    // The remaining methods only fill the interface: the pair is expected to hold and release its
    // storage, not to use it.
    STDMETHOD(CreateStream)(const OLECHAR*, DWORD, DWORD, DWORD, IStream**) override {
        return E_NOTIMPL;
    }
    STDMETHOD(OpenStream)(const OLECHAR*, void*, DWORD, DWORD, IStream**) override {
        return E_NOTIMPL;
    }
    STDMETHOD(CreateStorage)(const OLECHAR*, DWORD, DWORD, DWORD, IStorage**) override {
        return E_NOTIMPL;
    }
    STDMETHOD(OpenStorage)(const OLECHAR*, IStorage*, DWORD, SNB, DWORD, IStorage**) override {
        return E_NOTIMPL;
    }
    STDMETHOD(CopyTo)(DWORD, const IID*, SNB, IStorage*) override { return E_NOTIMPL; }
    STDMETHOD(MoveElementTo)(const OLECHAR*, IStorage*, const OLECHAR*, DWORD) override {
        return E_NOTIMPL;
    }
    STDMETHOD(Commit)(DWORD) override { return E_NOTIMPL; }
    STDMETHOD(Revert)() override { return E_NOTIMPL; }
    STDMETHOD(EnumElements)(DWORD, void*, DWORD, IEnumSTATSTG**) override { return E_NOTIMPL; }
    STDMETHOD(DestroyElement)(const OLECHAR*) override { return E_NOTIMPL; }
    STDMETHOD(RenameElement)(const OLECHAR*, const OLECHAR*) override { return E_NOTIMPL; }
    STDMETHOD(SetElementTimes)
    (const OLECHAR*, const FILETIME*, const FILETIME*, const FILETIME*) override {
        return E_NOTIMPL;
    }
    STDMETHOD(SetClass)(REFCLSID) override { return E_NOTIMPL; }
    STDMETHOD(SetStateBits)(DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(Stat)(STATSTG*, DWORD) override { return E_NOTIMPL; }

private:
    std::function<void()> onRelease_;
    ULONG count_ = 0;
};

// The classes that go when the package's configurations are cleared and when a pair's members
// are replaced, in the order of their destruction lines; the pair's storage is a probe.
TEST_F(DataPackageTest, MembersAreReleasedInTheirOrder) {
    // Collects the class names from the destruction lines logged at or after index `from`. The
    // searched text is 24 characters long, so "Destroying object class CConfiguration" yields
    // "CConfiguration".
    const auto destroyedSince = [&](std::size_t from) {
        std::vector<std::string> classes;
        const std::vector<std::string> lines = log_.Lines();
        for (std::size_t i = from; i < lines.size(); ++i)
            if (const auto at = lines[i].find("Destroying object class "); at != std::string::npos)
                classes.push_back(lines[i].substr(at + 24));
        return classes;
    };
    // Writes a small document and opens it through the framework's configuration access. The
    // callers pass the result on as a temporary, so afterwards the receiver holds the last
    // reference and its release destroys the object at once. Keeping a copy in the test would
    // suppress the expected log line.
    const auto document = [&](const std::string& name) {
        Put(name, ProductDocument("x"));
        CComPtr<IKeConfigurationAccess> access;
        framework_.get_KeConfigurationAccess(&access.p);
        CComPtr<IKeConfiguration> opened;
        EXPECT_EQ(access->GetConfiguration(CComBSTR(Windows(name)), &opened.p), S_OK);
        return opened;
    };

    package_->SetFormat(CDataPackage::kPackingListFormat);
    package_->SetProductConfiguration(document("p.xml"));
    // The test never writes this packing list: creating and destroying a configuration does not
    // need the file.
    package_->SetVariantConfiguration(Configuration(Windows("unread.vpl")));
    // The mark is taken after the setup, so objects destroyed while the package was being filled
    // are not counted.
    std::size_t from = log_.Lines().size();
    package_->ClearConfigurations();
    EXPECT_THAT(destroyedSince(from),
                ::testing::ElementsAre("CConfiguration", "CKeVariantConfiguration"));

    CComPtr<CComObject<CKeFileStorage>> pair = Make<CKeFileStorage, IKeFileStorage>(Broker());
    std::vector<std::string> storageSaw;
    // The callback captures `from` by reference and therefore uses the value assigned below, not
    // the one valid now. The pair takes the only reference to the probe.
    pair->SetNodeAndStorage(document("n.xml"),
                            new StorageProbe([&] { storageSaw = destroyedSince(from); }));
    from = log_.Lines().size();
    // Setting nulls releases both members. The probe reads the log at the moment it goes, and by
    // then the node's destruction must already be there; if the storage went first, storageSaw
    // would stay empty.
    pair->SetNodeAndStorage(nullptr, nullptr);
    EXPECT_THAT(storageSaw, ::testing::ElementsAre("CConfiguration"));
}

// Readers on one thread while another replaces the members: never a torn or freed member.
TEST_F(DataPackageTest, GettersAndSettersOnTwoThreads) {
    package_->SetFormat(CDataPackage::kPackingListFormat);
    // Both configurations are built before the writer starts and held by the test throughout, so
    // their addresses stay valid for the comparison below.
    CComPtr<CKeVariantConfiguration> configurations[2] = {Configuration(PutVariant("one", "a")),
                                                          Configuration(PutVariant("two", "b"))};
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i) {
            // Between this call and the next the package has no variant configuration, so the
            // reader must accept a failed get as a normal answer.
            package_->ClearConfigurations();
            package_->SetVariantConfiguration(configurations[i % 2]);
            package_->SetTypeDesignator(CComBSTR(i % 2 ? L"odd" : L"even"));
        }
    });
    // The loop uses EXPECT and not ASSERT: an early return would skip the join and destroy a
    // running thread, ending the process. Null is a valid designator until the writer has set its
    // first text; after that only "EVEN" or "ODD" may appear, upper-cased by the setter.
    for (int i = 0; i < 200; ++i) {
        CComBSTR text;
        package_->get_TypeDesignator(&text);
        const std::string seen = Narrow(text);
        EXPECT_TRUE(seen == "<null>" || seen == "ODD" || seen == "EVEN") << seen;
        CComPtr<IKeVariantConfiguration> variant;
        if (SUCCEEDED(package_->get_VariantConfiguration(&variant))) {
            EXPECT_TRUE(variant.p == configurations[0].p || variant.p == configurations[1].p);
        }
    }
    writer.join();
}

TEST_F(DataPackageTest, FirstProductConfigurationFromTwoThreadsIsBuiltOnce) {
    package_->SetFormat(CDataPackage::kPackingListFormat);
    package_->SetVariantConfiguration(Configuration(PutVariant("one", "first")));
    // The helper checks that both threads got the same object; the outer check makes sure there is
    // one.
    EXPECT_TRUE(FromTwoThreadsAtOnce<IKeConfiguration>(
        [&](IKeConfiguration** out) { package_->get_ProductConfiguration(out); }));
}

TEST_F(DataPackageTest, VariantsAndTheirConfigurations) {
    auto variant = Make<CKeVariant, IKeVariant>(Broker());
    // No files exist at these paths: the collection is built from the paths alone, without opening
    // the packing lists.
    const std::vector<std::wstring> paths = {L"\\p\\a_v_1.vpl", L"\\p\\a_v_2.vpl",
                                             L"\\p\\a_v_3.vpl"};
    variant->Initialize("v", paths);
    CComBSTR name;
    EXPECT_EQ(variant->get_Name(&name), S_OK);
    EXPECT_EQ(Narrow(name), "v");

    CComPtr<IKeVariantConfigurations> configurations =
        FromTwoThreadsAtOnce<IKeVariantConfigurations>(
            [&](IKeVariantConfigurations** out) { variant->get_VariantConfigurations(out); });
    ASSERT_TRUE(configurations);
    LONG count = 0;
    EXPECT_EQ(configurations->get_Count(&count), S_OK);
    ASSERT_EQ(count, 3);
    for (LONG i = 1; i <= count; ++i) {
        CComPtr<IKeVariantConfiguration> configuration;
        ASSERT_EQ(configurations->get_Item(i, &configuration), S_OK);
        // Items count from 1 and keep the order given to Initialize, so item 1 carries paths[0].
        // The cast relies on the variant creating its configurations as CKeVariantConfiguration.
        EXPECT_EQ(static_cast<CKeVariantConfiguration*>(configuration.p)->GetPackingListPath(),
                  paths[static_cast<std::size_t>(i - 1)]);
    }
    // A later Initialize replaces name and paths, not the built collection.
    variant->Initialize("w", {});
    CComPtr<IKeVariantConfigurations> later;
    EXPECT_EQ(variant->get_VariantConfigurations(&later), S_OK);
    EXPECT_EQ(later.p, configurations.p);

    // A variant that was never initialized but has a broker gives an empty collection, not an
    // error.
    auto empty = Make<CKeVariant, IKeVariant>(Broker());
    CComPtr<IKeVariantConfigurations> none;
    ASSERT_EQ(empty->get_VariantConfigurations(&none), S_OK);
    EXPECT_EQ(none->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);

    // Created by a client without the framework.
    CComPtr<CComObject<CKeVariant>> lonely;
    // atl::CreateObject attaches no broker. The name needs none and is empty rather than null,
    // while the collection cannot be built and is refused.
    ASSERT_EQ(atl::CreateObject(lonely), S_OK);
    CComBSTR emptyName;
    EXPECT_EQ(lonely->get_Name(&emptyName), S_OK);
    ASSERT_TRUE(emptyName);
    EXPECT_EQ(emptyName.Length(), 0u);
    CComPtr<IKeVariantConfigurations> refused;
    EXPECT_EQ(lonely->get_VariantConfigurations(&refused), KE_E_NO_SUBSYSTEM_ACCESS);

    CComPtr<CComObject<CKeVariants>> variants;
    ASSERT_EQ(atl::CreateObject(variants), S_OK);
    variants->Add(variant);
    CComPtr<IKeVariant> item;
    // The two bad indexes have different codes: 0 is an invalid argument, while 2 in a collection
    // of one is past its end and gives E_FAIL.
    EXPECT_EQ(variants->get_Item(0, &item), E_INVALIDARG);
    EXPECT_EQ(variants->get_Item(2, &item), E_FAIL);
    EXPECT_EQ(variants->get_Item(1, &item), S_OK);
    // Object identity is compared here, because pointers to different interfaces of one COM object
    // may differ.
    EXPECT_TRUE(item.IsEqualObject(variant->GetUnknown()));
}

// A script reaches a variant's version through names only.
TEST_F(DataPackageTest, ScriptWalkThroughDispatch) {
    auto variant = Make<CKeVariant, IKeVariant>(Broker());
    // The last argument is the packing list's version, read back at the end as the number 4 and as
    // the text "4".
    variant->Initialize("v", {PutPackingList("pkg/pl.vpl", {}, "4")});
    CComPtr<CComObject<CKeVariants>> variants;
    ASSERT_EQ(atl::CreateObject(variants), S_OK);
    variants->Add(variant);
    package_->SetFormat(CDataPackage::kPackingListFormat);
    package_->SetVariants(variants);

    // Does what a script engine does: looks up the member's id by name, then invokes it with the
    // arguments, which the caller gives in their declared order.
    auto call = [](IDispatch* object, const wchar_t* member, WORD kind,
                   std::vector<CComVariant> args = {}) {
        // GetIDsOfNames takes pointers to non-const text, so the name is copied into a string that
        // can be lent out.
        std::wstring text = member;
        LPOLESTR names[] = {text.data()};
        DISPID id = 0;
        EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK)
            << Narrow(CComBSTR(member));
        // Invoke expects the last argument first. The copies are plain VARIANTs that own nothing;
        // `args` keeps the values alive during the call and frees them.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        CComVariant result;
        // The structure is zeroed so that the strings can be freed after every call: SysFreeString
        // accepts null.
        EXCEPINFO error{};
        UINT argErr = 0;
        const HRESULT hr =
            object->Invoke(id, GUID_NULL, 0, kind, &params, &result, &error, &argErr);
        EXPECT_EQ(hr, S_OK) << Narrow(CComBSTR(member)) << " " << Narrow(error.bstrDescription);
        SysFreeString(error.bstrDescription);
        SysFreeString(error.bstrSource);
        SysFreeString(error.bstrHelpFile);
        return result;
    };
    // The pointer returned is borrowed from the variant. This is why each step below keeps its
    // result in a named variable while the next call uses the object.
    auto object = [](const CComVariant& v) {
        EXPECT_EQ(v.vt, VT_DISPATCH);
        return v.vt == VT_DISPATCH ? v.pdispVal : nullptr;
    };

    CComPtr<IDispatch> root = CComPtr<IKeDataPackage>(package_).TryAs<IDispatch>();
    // The lower-case name is deliberate input: the lookup must find the member whatever its letter
    // case.
    CComVariant list = call(root, L"variants", DISPATCH_PROPERTYGET);
    CComVariant first = call(object(list), L"Item", DISPATCH_PROPERTYGET, {CComVariant(1)});
    EXPECT_EQ(Narrow(call(object(first), L"Name", DISPATCH_PROPERTYGET).bstrVal), "v");
    CComVariant configurations =
        call(object(first), L"VariantConfigurations", DISPATCH_PROPERTYGET);
    CComVariant configuration =
        call(object(configurations), L"Item", DISPATCH_PROPERTYGET, {CComVariant(1)});
    EXPECT_EQ(Narrow(call(object(configuration), L"ProductCode", DISPATCH_PROPERTYGET).bstrVal),
              "PC-7");
    CComVariant version = call(object(configuration), L"Version", DISPATCH_PROPERTYGET);
    // The type is checked as well as the value, since lVal means something only in a variant that
    // holds a VT_I4.
    EXPECT_EQ(version.vt, VT_I4);
    EXPECT_EQ(version.lVal, 4);
    // The fourth interface is a dispatch interface of its own, with its own members.
    CComPtr<IKeVariantConfiguration4> fourth =
        CComPtr<IDispatch>(object(configuration)).TryAs<IKeVariantConfiguration4>();
    ASSERT_TRUE(fourth);
    CComVariant order = call(fourth, L"CompareVersions", DISPATCH_METHOD,
                             {CComVariant(L"1.10"), CComVariant(L"1.9")});
    EXPECT_EQ(order.vt, VT_I4);
    EXPECT_EQ(order.lVal, -1);
    EXPECT_EQ(Narrow(call(fourth, L"VersionString", DISPATCH_PROPERTYGET).bstrVal), "4");
}

}  // namespace
}  // namespace ke::datapackage::test
