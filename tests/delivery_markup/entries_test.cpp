#include <gmock/gmock.h>

#include <thread>

#include "feature_configuration/configuration_hresults.h"
#include "tests/delivery_markup/markup_fixture.h"
#include "tests/support/run_threads.h"

namespace ke::test {
namespace {

class EntriesTest : public MarkupTest {
protected:
    // pkg/d.velm: Root (Delivery) lists abc.txt and sub/data.bin and holds Level1 (Part), which
    // lists l1.txt and holds Level2 (Part), which holds Level3 (Leaf) listing sub\deep.txt, and
    // Bare (no type, no FileList). pkg/e.velm: Other (Part) without files.
    void WriteTree() {
        // Each level's text contains the level below it, so the innermost entry is built first.
        const std::string level3 = Nested(Entry("Level3", "Leaf", File("sub\\deep.txt")));
        const std::string level2 = Nested(Entry("Level2", "Part", level3));
        const std::string level1 = Nested(Entry("Level1", "Part", File("l1.txt") + level2));
        const std::string bare =
            "<Velm><Description><ReleaseName>Bare</ReleaseName></Description></Velm>";
        // Files and nested entries alternate within Root, so the tests can tell that each getter
        // picks out its own kind and still keeps document order.
        Put("pkg/d.velm",
            MarkupDocument(
                Entry("Root", "Delivery", File("abc.txt") + level1 + File("sub/data.bin") + bare)));
        Put("pkg/e.velm", MarkupDocument(Entry("Other", "Part", "")));
    }
    CComPtr<IKeVelm> Root() {
        // The result is stored in the fixture because tests go on to search the list itself, not
        // just its first entry.
        list = Search("pkg");
        EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"Root", "Other"}));
        return At(list, 1);
    }
    static std::vector<std::string> FilenamesOf(IKeVelmFileList* files) {
        std::vector<std::string> names;
        // Items are numbered from 1, so the count itself is the last valid index.
        for (LONG i = 1; i <= CountOf(files); ++i)
            names.push_back(FilenameOf(At(files, i)));
        return names;
    }

    CComPtr<IKeVelmList> list;
};

TEST_F(EntriesTest, NestedEntriesResolveTheirFilesAgainstTheRootFilesFolder) {
    WriteTree();
    CComPtr<IKeVelm> root = Root();
    // Level3 lies three levels below Root, yet its file is expected directly under pkg, as
    // pkg\sub\deep.txt. WriteTree creates only the markup files, so the names are formed without
    // the listed files being there. The slash in sub/data.bin stays a slash.
    const std::string pkg = Windows("pkg") + "\\";
    // Files in document order, names joined as they stand.
    EXPECT_EQ(FilenamesOf(FilesOf(root)),
              (std::vector<std::string>{pkg + "abc.txt", pkg + "sub/data.bin"}));
    EXPECT_EQ(NamesOf(NestedOf(root)), (std::vector<std::string>{"Level1", "Bare"}));

    CComPtr<IKeVelm> level1 = At(NestedOf(root), 1);
    EXPECT_EQ(FilenamesOf(FilesOf(level1)), (std::vector<std::string>{pkg + "l1.txt"}));
    CComPtr<IKeVelm> level3 = At(NestedOf(At(NestedOf(level1), 1)), 1);
    EXPECT_EQ(NameOf(level3), "Level3");
    EXPECT_EQ(FilenamesOf(FilesOf(level3)), (std::vector<std::string>{pkg + "sub\\deep.txt"}));

    CComBSTR name;
    // The name comes back as the markup has it, without the folder that the file name adds.
    EXPECT_EQ(At(FilesOf(level3), 1)->get_Name(&name), S_OK);
    EXPECT_EQ(Text(name), "sub\\deep.txt");
}

TEST_F(EntriesTest, EntryWithoutFileListHasEmptyListsAndEntryWithoutTypeFailsItsGetter) {
    WriteTree();
    CComPtr<IKeVelm> bare = At(NestedOf(Root()), 2);
    EXPECT_EQ(CountOf(FilesOf(bare)), 0);
    // Even an entry without nested ones gives a real list object, so a caller can search it
    // without a null test.
    CComPtr<IKeVelmList> nested = NestedOf(bare);
    EXPECT_EQ(CountOf(nested), 0);
    CComPtr<IKeVelmList> found;
    EXPECT_EQ(nested->FindByType(CComBSTR(L"Part"), &found), S_OK);
    EXPECT_EQ(CountOf(found), 0);

    CComBSTR type;
    const Reported r = Report([&] { return bare->get_TypeStr(&type); });
    EXPECT_EQ(r.hr, KE_E_CONFIG_NOT_FOUND);
    // The error text names the path that was not found, which tells a markup author which element
    // is absent.
    EXPECT_NE(r.description.find("Description/VelmType"), std::string::npos) << r.description;
    EXPECT_FALSE(type);
}

TEST_F(EntriesTest, ConfigurationIsTheEntrysOwnElement) {
    WriteTree();
    CComPtr<IKeConfiguration> element;
    ASSERT_EQ(At(NestedOf(Root()), 1)->get_Configuration(&element), S_OK);
    // The path is relative to the Level1 element. Read from Root's element it would reach abc.txt
    // first, so l1.txt shows that the right element was handed out.
    CComBSTR text;
    EXPECT_EQ(element->GetString(CComBSTR(L"FileList/File/Name"), &text), S_OK);
    EXPECT_EQ(Text(text), "l1.txt");
}

TEST_F(EntriesTest, FindByTypeWalksEveryDepthInPreOrder) {
    WriteTree();
    // Called only to fill the list member; the entry it returns is not needed.
    Root();
    struct Case {
        const wchar_t* type;
        std::vector<std::string> names;
    };
    // The walk meets Root, Level1, Level2, Level3, Bare and then Other from the second file.
    // Level2 appears beside Level1 under "Part", so a match does not end the descent. The
    // comparison respects letter case, so "part" finds nothing.
    const Case cases[] = {
        {L"Part", {"Level1", "Level2", "Other"}},
        {L"Leaf", {"Level3"}},
        {L"Delivery", {"Root"}},
        {L"part", {}},
        // A missing type equals the empty one; so does a null BSTR.
        {L"", {"Bare"}},
        {nullptr, {"Bare"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type ? win32::WideToUtf8(c.type) : "<null>");
        CComPtr<IKeVelmList> found;
        ASSERT_EQ(list->FindByType(CComBSTR(c.type), &found), S_OK);
        EXPECT_EQ(NamesOf(found), c.names);
    }
    // A found list is a list like any other: searching it again walks the same subtrees.
    CComPtr<IKeVelmList> parts;
    // The first search gives Level1, Level2 and Other. The second walks below each of them: Level1
    // yields Level1 and Level2, Level2 yields itself again, and Other follows. Duplicates are
    // kept, hence Level2 twice.
    ASSERT_EQ(list->FindByType(CComBSTR(L"Part"), &parts), S_OK);
    CComPtr<IKeVelmList> again;
    ASSERT_EQ(parts->FindByType(CComBSTR(L"Part"), &again), S_OK);
    EXPECT_EQ(NamesOf(again), (std::vector<std::string>{"Level1", "Level2", "Level2", "Other"}));
}

TEST_F(EntriesTest, ObjectsCreatedByAClientAreNeverLoaded) {
    CComPtr<IKeVelm> entry;
    ASSERT_EQ(Server().CreateInstance(CLSID_KeVelm, IID_IKeVelm, reinterpret_cast<void**>(&entry)),
              S_OK);
    CComBSTR name;
    EXPECT_EQ(
        Report([&] { return entry->get_Name(&name); }),
        (Reported{KE_E_UNKNOWN_EXCEPTION, "Framework error: An unknown exception occurred."}));
    CComPtr<IKeConfiguration> element;
    EXPECT_EQ(entry->get_Configuration(&element), KE_E_UNKNOWN_EXCEPTION);
    // Without lists the getters answer S_FALSE and leave the out value as it was.
    auto* const sentinel = reinterpret_cast<IKeVelmList*>(0x1);
    // A raw pointer is used because a smart pointer would try to release the made-up address,
    // which is only compared and never followed.
    IKeVelmList* nested = sentinel;
    EXPECT_EQ(entry->get_VelmList(&nested), S_FALSE);
    EXPECT_EQ(nested, sentinel);
    IKeVelmFileList* files = nullptr;
    EXPECT_EQ(entry->get_FileList(&files), S_FALSE);
    EXPECT_EQ(files, nullptr);

    CComPtr<IKeVelmList> clientList;
    ASSERT_EQ(Server().CreateInstance(CLSID_KeVelmList, IID_IKeVelmList,
                                      reinterpret_cast<void**>(&clientList)),
              S_OK);
    // Unlike an entry, a list that was never loaded is usable: it acts as an empty one, and
    // searching it succeeds with another empty list.
    EXPECT_EQ(CountOf(clientList), 0);
    CComPtr<IKeVelmList> found;
    EXPECT_EQ(clientList->FindByType(CComBSTR(L""), &found), S_OK);
    EXPECT_EQ(CountOf(found), 0);
}

TEST_F(EntriesTest, InterfacesAndErrorInfoSupportOfEachClass) {
    struct Case {
        const CLSID* clsid;
        const IID* main;
        std::vector<const IID*> answered;
    };
    const Case cases[] = {
        {&CLSID_KeVelmAccess, &IID_IKeVelmAccess, {&IID_IKeVelmAccess, &IID_IKeVelmAccess2}},
        {&CLSID_KeVelmList, &IID_IKeVelmList, {&IID_IKeVelmList}},
        {&CLSID_KeVelm, &IID_IKeVelm, {&IID_IKeVelm}},
        {&CLSID_KeVelmFile, &IID_IKeVelmFile, {&IID_IKeVelmFile}},
        {&CLSID_KeVelmFileList, &IID_IKeVelmFileList, {&IID_IKeVelmFileList}},
    };
    // Each class is created through the class factory as a client would do it, and asked for
    // IUnknown first so that every other interface has to come from QueryInterface.
    for (const Case& c : cases) {
        CComPtr<IUnknown> object;
        ASSERT_EQ(
            Server().CreateInstance(*c.clsid, IID_IUnknown, reinterpret_cast<void**>(&object)),
            S_OK);
        CComPtr<ISupportErrorInfo> support = object.TryAs<ISupportErrorInfo>();
        ASSERT_TRUE(support);
        for (const IID* iid : c.answered) {
            CComPtr<IUnknown> typed;
            EXPECT_EQ(object->QueryInterface(*iid, reinterpret_cast<void**>(&typed)), S_OK);
            // COM clients ask this before they trust the thread's error object, so each interface
            // that sets error texts has to be confirmed here.
            EXPECT_EQ(support->InterfaceSupportsErrorInfo(*iid), S_OK);
        }
        // The object does implement IDispatch, as the next line shows, but error information is
        // claimed only for its own interfaces.
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
        EXPECT_TRUE(object.TryAs<IDispatch>());
        EXPECT_TRUE(object.TryAs<ISetSubsystemAccess>());
    }
}

TEST_F(EntriesTest, ThreadsShareOneAccessAndOneResult) {
    WriteTree();
    // The file exists on disk, so the digest check in the threads fails for want of a stored Sha1
    // and not for want of the file.
    Put("pkg/abc.txt", "abc");
    // The shared list is filled before the threads start; they only read the member afterwards.
    Root();
    std::atomic<int> failures{0};
    // Four threads make 20 rounds each. Every round runs a search of its own through the shared
    // access and also uses the one shared list, so both kinds of sharing overlap. Failures are
    // counted atomically and judged once after RunThreads returns.
    RunThreads(4, [&](int) {
        for (int i = 0; i < 20; ++i) {
            CComPtr<IKeVelmList> own;
            if (access->GetVelmList2(WindowsBstr("pkg"), nullptr, &own) != S_OK ||
                CountOf(own) != 2)
                ++failures;
            CComPtr<IKeVelmList> parts;
            // The three are Level1, Level2 and Other, as in the single-threaded search.
            if (list->FindByType(CComBSTR(L"Part"), &parts) != S_OK || CountOf(parts) != 3)
                ++failures;
            CComPtr<IKeVelmFile> abc = At(FilesOf(At(list, 1)), 1);
            if (abc->CheckDigestByMethod(CComBSTR(L"Sha1")) == S_OK)
                ++failures;  // no Sha1 is stored for it
        }
    });
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace ke::test

namespace ke::test {
namespace {

TEST_F(EntriesTest, MethodsAreTracedAndFailuresLoggedUnderTheirClass) {
    Put("pkg/d.velm", MarkupDocument(Entry("Root", "Delivery", File("abc.txt"))));
    CComPtr<IKeDiagnosticLog2> log = OpenedLog(framework, "markup.log");
    CComPtr<IKeVelm> root = At(Search("pkg"), 1);
    EXPECT_EQ(NameOf(root), "Root");
    EXPECT_EQ(At(FilesOf(root), 1)->CheckDigest(), static_cast<HRESULT>(0x840E3001u));

    std::vector<std::string> scopes, fileScopes;
    bool failureLogged = false;
    for (const LogRecord& r : Records("markup.log")) {
        if (r.kind == "SCOPE" && r["name"] == "class CVelm")
            scopes.push_back(r["text"] + ":" + r["flag"]);
        if (r.kind == "SCOPE" && r["name"] == "class CVelmFile" &&
            r["text"] != "CVelmFile::LoadConfiguration")
            fileScopes.push_back(r["text"] + ":" + r["flag"]);
        if (r.kind == "VALUE" && r["name"] == "class CVelmFile" &&
            r["text"].find("could not be verified") != std::string::npos)
            failureLogged = true;
    }
    EXPECT_THAT(scopes,
                ::testing::IsSupersetOf({"CVelm::LoadConfiguration:0", "CVelm::LoadConfiguration:1",
                                         "CVelm::get_Name:0", "CVelm::get_Name:1"}));
    // The check takes its file name through get_Filename; the check itself is not traced.
    EXPECT_THAT(fileScopes,
                ::testing::ElementsAre("CVelmFile::get_Filename:0", "CVelmFile::get_Name:0",
                                       "CVelmFile::get_Name:1", "CVelmFile::get_Filename:1"));
    EXPECT_TRUE(failureLogged);
}

}  // namespace
}  // namespace ke::test
