// The file storages of an owner: Locations empty, absolute and relative (inside DCP archives),
// names that would leave their storage, owners that select nothing, and the collection that a
// client fills itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "feature_configuration/configuration_hresults.h"
#include "feature_datapackageaccess/package_discovery.h"
#include "feature_datapackageaccess/variant_configuration.h"
#include "host/settings_file.h"
#include "platform/atl/com_object.h"
#include "storage/storage_hresults.h"
#include "tests/datapackage/variant_fixture.h"

namespace ke::datapackage::test {
namespace {

using ke::test::Report;
using ::testing::HasSubstr;

// The whole content of the storage's stream.
std::string ReadStream(IStorage* storage, const std::wstring& name) {
    // A stream that cannot be opened gives a marker text, so the caller's comparison fails with a
    // readable difference.
    CComPtr<IStream> stream;
    if (FAILED(storage->OpenStream(name.c_str(), nullptr, 0, 0, &stream)))
        return "<no stream>";
    std::string content;
    char buffer[256];
    ULONG read = 0;
    // The loop ends at a read of zero bytes, not at a special code: a stream may report its end
    // with S_FALSE, which SUCCEEDED accepts. Longer content arrives in pieces of up to 256 bytes.
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0)
        content.append(buffer, read);
    return content;
}

class FileStoragesTest : public VariantTest {
protected:
    // Writes the package anew for each test. The ten entries of "tool" cover both outcomes: six
    // lead to a file, while missing.bin, sub\abs.bin, ..\secret.bin and x.bin must be left out
    // without failing the search.
    void SetUp() override {
        // This file really exists beside pkg, so the entry "..\secret.bin" would find it if names
        // were allowed to leave the package folder.
        Put("secret.bin", "outside the package");
        Put("pkg/local.bin", "local");
        Put("pkg/sub/nested.bin", "nested");
        Put("abs/abs.bin", "absolute");
        // The packing list names this file first, so each search inside the archives has to get
        // past one that cannot be opened.
        Put("pkg/garbage.dcp", "not a zip archive");
        // The temporary folder is known only at run time, so the absolute Location is computed
        // here and put into the document.
        const std::string absolute = ke::host::WindowsShape(Native("abs"));
        // Each entry is owner, name and Location. An empty Location means the packing list's
        // folder, an absolute one is used as it stands, and "Data" is looked for inside the
        // archives.
        const std::string document = VariantDocument({
            {"tool", "local.bin", ""},
            {"tool", "sub/NESTED.bin", ""},
            {"tool", "missing.bin", ""},
            {"other", "local.bin", ""},
            {"tool", "abs.bin", absolute},
            {"tool", "sub\\abs.bin", absolute},
            {"tool", "only_b.bin", "Data"},
            {"tool", "shared.bin", "Data"},
            {"tool", "mixed.bin", "Data"},
            {"tool", "..\\secret.bin", ""},
            {"tool", "x.bin", "..\\Data"},
            {"lost", "nofolder\\x.bin", ""},
            {"a'b\"c", "local.bin", ""},
        });
        // A.dcp has its Data folder at the top, while B.dcp keeps it under a folder B, named like
        // the archive. The Location "Data" must match both. shared.bin is in both archives, and
        // the one listed first, A.dcp, wins.
        PutZip("pkg/A.dcp",
               {{"VariantConfiguration/v.xml", document}, {"Data/shared.bin", "shared from A"}});
        PutZip("pkg/B.dcp", {{"B/Data/shared.bin", "shared from B"},
                             {"B/Data/only_b.bin", "only in B"},
                             {"B/Data/Mixed.BIN", "mixed case"}});
        configuration_ =
            NewConfiguration(PutPackingList("pkg/pl.vpl", {"garbage.dcp", "A.dcp", "B.dcp"}));
    }

    CComPtr<IKeVariantConfiguration4> configuration_;
};

TEST_F(FileStoragesTest, EachLocationFindsTheStorageThatHoldsTheFile) {
    CComPtr<IKeFileStorages> found;
    ASSERT_EQ(configuration_->FindStorages(CComBSTR(L"tool"), &found), S_OK)
        << ke::test::TakeErrorDescription();
    // The rows follow the order of the entries in the document, with the entries that find nothing
    // left out.
    struct Expected {
        const char* name;
        const char* content;
    } expected[] = {
        {"local.bin", "local"},      {"sub/NESTED.bin", "nested"},    {"abs.bin", "absolute"},
        {"only_b.bin", "only in B"}, {"shared.bin", "shared from A"}, {"mixed.bin", "mixed case"},
    };
    LONG count = 0;
    ASSERT_EQ(found->get_Count(&count), S_OK);
    // This has to be an ASSERT: the loop uses the count to index `expected`, and a larger one
    // would read past its end.
    ASSERT_EQ(count, static_cast<LONG>(std::size(expected)));
    for (LONG i = 1; i <= count; ++i) {
        const Expected& e = expected[i - 1];
        SCOPED_TRACE(e.name);
        CComPtr<IKeFileStorage> pair;
        ASSERT_EQ(found->get_Item(i, &pair), S_OK);
        CComPtr<IKeConfiguration> node;
        // The node is the File entry itself, so Name comes back as written there,
        // "sub/NESTED.bin", although the file on disk is nested.bin.
        ASSERT_EQ(pair->get_Node(&node), S_OK);
        CComBSTR name;
        ASSERT_EQ(node->GetString(CComBSTR(L"Name"), &name), S_OK);
        EXPECT_EQ(Narrow(name), e.name);
        // The storage is the folder that directly holds the file. For "sub/NESTED.bin" that is
        // pkg/sub, so only the last part of the name, "NESTED.bin", is opened in it.
        CComPtr<IStorage> storage;
        ASSERT_EQ(pair->get_Storage(&storage), S_OK);
        ASSERT_TRUE(storage);
        // Elements of a storage compare without regard to ASCII letter case.
        EXPECT_EQ(ReadStream(storage, GetFilePart(name.View())), e.content);
    }
    CComPtr<IKeFileStorage> none;
    EXPECT_EQ(found->get_Item(0, &none), E_INVALIDARG);
    EXPECT_EQ(found->get_Item(count + 1, &none), E_FAIL);
}

TEST_F(FileStoragesTest, OwnersThatFindNothingOrCannotBeSearched) {
    // An owner without entries and an owner whose entries lead nowhere fail with different codes:
    // "lost" has an entry, but its folder does not exist. The description must name the owner in
    // the first case and the folder in the second. Pasted between quotes, the second owner would
    // read Owner='tool' or Owner!='' and select every entry with an owner. The third is only the
    // beginning of an existing owner and must not match it.
    struct Case {
        const wchar_t* owner;
        HRESULT hr;
        const char* description;
    } cases[] = {
        {L"nobody", KE_E_CONFIG_NOT_FOUND, "nobody"},
        // The owner is a value compared with the text, never part of an expression.
        {L"tool' or Owner!='", KE_E_CONFIG_NOT_FOUND, "tool' or Owner!='"},
        {L"a'b\"", KE_E_CONFIG_NOT_FOUND, "a'b\""},
        {L"lost", storage::KE_E_STG_PATH_NOT_FOUND, "nofolder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(CComBSTR(c.owner)));
        CComPtr<IKeFileStorages> found;
        const auto reported =
            Report([&] { return configuration_->FindStorages(CComBSTR(c.owner), &found); });
        EXPECT_EQ(reported.hr, c.hr);
        EXPECT_THAT(reported.description, HasSubstr(c.description));
        // A failed search hands out no collection, not an empty one.
        EXPECT_FALSE(found);
    }
    // The owner holding both quotes is found as it stands.
    CComPtr<IKeFileStorages> quoted;
    ASSERT_EQ(configuration_->FindStorages(CComBSTR(L"a'b\"c"), &quoted), S_OK);
    LONG count = 0;
    quoted->get_Count(&count);
    EXPECT_EQ(count, 1);
}

// The File entries as the selection File[Owner='...'] takes them: any Owner child may name the
// owner, and a File without Owner is passed over without a failed read in the log.
TEST_F(FileStoragesTest, AnyOwnerChildSelectsAndAFileWithoutOwnerCostsNothing) {
    // The three entries name the same existing file, so only the choice by owner decides the
    // count: the first has no Owner, the second has a matching one, and the third matches with its
    // second Owner. That makes 2.
    Put("two/local.bin", "two");
    PutZip("two/A.dcp",
           {{"VariantConfiguration/v.xml",
             "<?xml version=\"1.0\"?><VariantConfiguration><Variant><FileList>"
             "<File><Name>local.bin</Name></File>"
             "<File><Owner>tool</Owner><Name>local.bin</Name></File>"
             "<File><Owner>other</Owner><Owner>tool</Owner><Name>local.bin</Name></File>"
             "</FileList></Variant></VariantConfiguration>"}});
    CComPtr<IKeVariantConfiguration4> configuration =
        NewConfiguration(PutPackingList("two/pl.vpl", {"A.dcp"}));
    CComPtr<IKeConfiguration> document;
    // The document is loaded before the mark is taken, so the lines checked below come from the
    // search and not from opening the archive.
    ASSERT_EQ(configuration->get_Configuration(&document), S_OK);
    const std::size_t before = log_.Lines().size();
    CComPtr<IKeFileStorages> found;
    ASSERT_EQ(configuration->FindStorages(CComBSTR(L"tool"), &found), S_OK);
    LONG count = 0;
    found->get_Count(&count);
    EXPECT_EQ(count, 2);
    const std::vector<std::string> lines = log_.Lines();
    for (std::size_t i = before; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].find("Owner"), std::string::npos) << lines[i];
}

// A DCP name that climbs out of the packing list's folder is answered and logged as a missing
// archive is.
TEST_F(FileStoragesTest, AClimbingDcpNameIsLoggedLikeAMissingArchive) {
    // The first name stands for no file at all, the second for a file that exists outside the
    // package folder. Both must give the same result.
    for (const std::string dcp : {"gone.dcp", "..\\up.dcp"}) {
        SCOPED_TRACE(dcp);
        Put("up.dcp", "outside");
        // A.dcp has no Data folder, so the search cannot end there and must go on to the second
        // name.
        PutZip("three/A.dcp",
               {{"VariantConfiguration/v.xml", VariantDocument({{"tool", "x.bin", "Data"}})}});
        CComPtr<IKeVariantConfiguration4> configuration =
            NewConfiguration(PutPackingList("three/pl.vpl", {"A.dcp", dcp}));
        const std::size_t before = log_.Lines().size();
        CComPtr<IKeFileStorages> found;
        EXPECT_EQ(configuration->FindStorages(CComBSTR(L"tool"), &found),
                  storage::KE_E_STG_PATH_NOT_FOUND);
        const std::vector<std::string> lines = log_.Lines();
        // Exactly one new line may report the archive. It must carry both the result code, as a
        // decimal number, and the name as the packing list has it.
        EXPECT_EQ(
            std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(),
                          [&](const std::string& line) {
                              return line.starts_with("LogValue 1 ") &&
                                     line.find(std::to_string(storage::KE_E_STG_PATH_NOT_FOUND)) !=
                                         std::string::npos &&
                                     line.find(dcp) != std::string::npos;
                          }),
            1);
    }
}

TEST_F(FileStoragesTest, WithoutBrokerNothingIsSearched) {
    CComPtr<IKeVariantConfiguration4> lonely;
    CComPtr<CComObject<CKeVariantConfiguration>> created;
    // Created directly, the object has no broker, and both calls must refuse with the same code
    // instead of returning something empty.
    ASSERT_EQ(atl::CreateObject(created), S_OK);
    lonely = created.TryAs<IKeVariantConfiguration4>();
    CComPtr<IKeFileStorages> found;
    EXPECT_EQ(lonely->FindStorages(CComBSTR(L"tool"), &found), KE_E_NO_SUBSYSTEM_ACCESS);
    CComPtr<IKeFileStorages2> storages;
    EXPECT_EQ(lonely->CreateKeFileStorages(&storages), KE_E_NO_SUBSYSTEM_ACCESS);
    // This uses the fixture's configuration, which has a broker, so the null out parameter is the
    // only reason for the refusal.
    EXPECT_EQ(configuration_->CreateKeFileStorages(nullptr), E_POINTER);
}

TEST_F(FileStoragesTest, ClientFilledCollection) {
    CComPtr<IKeFileStorages2> storages;
    ASSERT_EQ(configuration_->CreateKeFileStorages(&storages), S_OK);
    CComPtr<IKeFileStorages2> another;
    ASSERT_EQ(configuration_->CreateKeFileStorages(&another), S_OK);
    // Each call creates a collection of its own, so what one client adds does not show up in
    // another's.
    EXPECT_NE(another.p, storages.p);

    CComPtr<IKeConfiguration> node;
    // Any configuration node will do for the pair; the packing list's is at hand.
    ASSERT_EQ(configuration_->get_PackingList(&node), S_OK);
    CComPtr<IStorage> storage;
    CComPtr<IKeFileSystemStorage> folders;
    ASSERT_EQ(framework_.get_KeFileSystemStorage(&folders), S_OK);
    ASSERT_EQ(folders->Open(CComBSTR(Windows("pkg")), 0, &storage), S_OK);

    // A pair of nulls is accepted and counts as an item. Add takes the storage first and the node
    // second, the reverse of the order in the pair's own SetNodeAndStorage.
    ASSERT_EQ(storages->Add(nullptr, nullptr), S_OK);
    ASSERT_EQ(storages->Add(storage, node), S_OK);
    auto itemAt = [&](LONG index) {
        CComPtr<IKeFileStorage> pair;
        EXPECT_EQ(storages->get_Item(index, &pair), S_OK);
        return pair;
    };
    CComPtr<IStorage> held;
    CComPtr<IKeConfiguration> heldNode;
    EXPECT_EQ(itemAt(1)->get_Storage(&held), S_OK);
    EXPECT_EQ(itemAt(1)->get_Node(&heldNode), S_OK);
    EXPECT_FALSE(held);
    EXPECT_FALSE(heldNode);

    // The collection holds two items, so 3 is the first index past the end. Remove answers all
    // three with E_INVALIDARG, whereas get_Item gives E_FAIL past the end. A refused call removes
    // nothing, as the count shows.
    for (LONG bad : {0L, 3L, -1L}) {
        const auto reported = Report([&] { return storages->Remove(bad); });
        EXPECT_EQ(reported.hr, E_INVALIDARG);
        EXPECT_THAT(reported.description, HasSubstr("The parameter is incorrect"));
    }
    LONG count = 0;
    storages->get_Count(&count);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(storages->Remove(1), S_OK);
    // The second pair has moved up to index 1 and still holds the storage it was added with.
    EXPECT_EQ(itemAt(1)->get_Storage(&held), S_OK);
    EXPECT_EQ(held.p, storage.p);

    // The enumerator is made while one pair is left and read only after Clear.
    CComPtr<IUnknown> enumUnknown;
    ASSERT_EQ(storages->get__NewEnum(&enumUnknown), S_OK);
    CComPtr<IEnumVARIANT> elements = enumUnknown.TryAs<IEnumVARIANT>();
    ASSERT_TRUE(elements);
    ASSERT_EQ(storages->Clear(), S_OK);
    storages->get_Count(&count);
    EXPECT_EQ(count, 0);
    // The enumerator keeps what the collection held when it was made.
    VARIANT item;
    // The variant must be initialized before its first use and cleared after Next, which gives the
    // caller a reference to the element.
    VariantInit(&item);
    ULONG fetched = 0;
    EXPECT_EQ(elements->Next(1, &item, &fetched), S_OK);
    EXPECT_EQ(item.vt, VT_DISPATCH);
    VariantClear(&item);
    // The second request finds nothing more, so the enumerator held exactly the one pair.
    EXPECT_EQ(elements->Next(1, &item, &fetched), S_FALSE);
}

}  // namespace
}  // namespace ke::datapackage::test
