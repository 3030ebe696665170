#include "feature_configuration/configuration_hresults.h"
#include "tests/delivery_markup/markup_fixture.h"

namespace ke::test {
namespace {

constexpr HRESULT kMissingArgument = static_cast<HRESULT>(0x840E3000u);
constexpr const char* kMissingArgumentText = "Framework error: A required argument is missing.";

class SearchTest : public MarkupTest {
protected:
    // pkg holds b.velm and d.velm, pkg/sub inner.velm, pkg/sub/deeper x.velm and a file that
    // is no markup file.
    void WriteTree() {
        // Each entry is named after its file's stem, pkg/sub/deeper/x.velm giving "x", so a list
        // of names tells which files were found and in what order.
        for (const char* name :
             {"pkg/b.velm", "pkg/d.velm", "pkg/sub/inner.velm", "pkg/sub/deeper/x.velm"}) {
            const std::string stem = std::filesystem::path(name).stem().string();
            Put(name, MarkupDocument(Entry(stem, "Delivery", "")));
        }
        Put("pkg/sub/notes.txt", "not markup");
    }
};

TEST_F(SearchTest, SubFolderEntriesComeBeforeTheirParentsAndEveryFileIsKept) {
    WriteTree();
    // The deepest folder comes first: x from pkg/sub/deeper, then inner from pkg/sub, then pkg's
    // own b and d.
    EXPECT_EQ(NamesOf(Search("pkg")), (std::vector<std::string>{"x", "inner", "b", "d"}));
    // The narrow form finds the same, in the same order.
    CComPtr<IKeVelmList> narrow;
    ASSERT_EQ(access->GetVelmList(Windows("pkg").c_str(), nullptr, &narrow), S_OK)
        << TakeErrorDescription();
    EXPECT_EQ(NamesOf(narrow), (std::vector<std::string>{"x", "inner", "b", "d"}));
}

TEST_F(SearchTest, FilterKeepsOnlyPathsWhoseTailHoldsIt) {
    WriteTree();
    EXPECT_EQ(NamesOf(Search("pkg", L"sub")), (std::vector<std::string>{"x", "inner"}));
    EXPECT_EQ(NamesOf(Search("pkg", L"")), (std::vector<std::string>{"x", "inner", "b", "d"}));
    CComPtr<IKeVelmList> narrow;
    ASSERT_EQ(access->GetVelmList(Windows("pkg").c_str(), "deeper", &narrow), S_OK);
    EXPECT_EQ(NamesOf(narrow), (std::vector<std::string>{"x"}));
    // The head of every path lies outside every tail: the searched folder itself, which no
    // path holds again whatever the temporary folder is called, passes none.
    const std::wstring head = win32::Utf8ToWide(Windows("pkg") + "\\");
    EXPECT_EQ(CountOf(Search("pkg", head.c_str())), 0);
}

TEST_F(SearchTest, FolderWithoutMarkupFilesGivesAnEmptyList) {
    Put("plain/readme.txt", "no markup");
    // "missing" is never created. A folder that does not exist counts as one without markup files,
    // not as an error.
    for (const char* name : {"plain", "missing"}) {
        SCOPED_TRACE(name);
        CComPtr<IKeVelmList> list = Search(name);
        ASSERT_TRUE(list);
        EXPECT_EQ(CountOf(list), 0);
        // The empty result has no broker and still answers FindByType with an empty list.
        CComPtr<IKeVelmList> found;
        EXPECT_EQ(list->FindByType(CComBSTR(L"Delivery"), &found), S_OK);
        ASSERT_TRUE(found);
        EXPECT_EQ(CountOf(found), 0);
    }
}

TEST_F(SearchTest, MissingFolderIsRefusedByBothForms) {
    CComPtr<IKeVelmList> list;
    EXPECT_EQ(Report([&] { return access->GetVelmList2(nullptr, nullptr, &list); }),
              (Reported{kMissingArgument, kMissingArgumentText}));
    EXPECT_EQ(Report([&] { return access->GetVelmList(nullptr, "", &list); }),
              (Reported{kMissingArgument, kMissingArgumentText}));
    EXPECT_FALSE(list);
    // The folder is tested before the out pointer.
    EXPECT_EQ(Report([&] { return access->GetVelmList2(nullptr, nullptr, nullptr); }).hr,
              kMissingArgument);
    EXPECT_EQ(Report([&] { return access->GetVelmList(nullptr, nullptr, nullptr); }).hr,
              kMissingArgument);
    EXPECT_EQ(access->GetVelmList2(WindowsBstr("pkg"), nullptr, nullptr), E_POINTER);
}

TEST_F(SearchTest, BrokerIsNeededOnlyWhenMarkupFilesAreFound) {
    WriteTree();
    Put("plain/readme.txt", "no markup");
    CComPtr<IKeVelmAccess2> lone = NewAccess(nullptr);
    CComPtr<IKeVelmList> empty;
    EXPECT_EQ(lone->GetVelmList2(WindowsBstr("plain"), nullptr, &empty), S_OK);
    ASSERT_TRUE(empty);
    EXPECT_EQ(CountOf(empty), 0);

    // The same object that just succeeded now fails: the missing broker is noticed only once there
    // is a markup file to load.
    CComPtr<IKeVelmList> list;
    EXPECT_EQ(Report([&] { return lone->GetVelmList2(WindowsBstr("pkg"), nullptr, &list); }),
              (Reported{KE_E_NO_SUBSYSTEM_ACCESS, kNoBrokerText}));
    EXPECT_FALSE(list);
}

TEST_F(SearchTest, FileThatIsNoDeliveryMarkupFailsTheSearchAndHandsOutNothing) {
    struct Case {
        const char* label;
        std::string content;
        HRESULT hr;
        const char* named;  // what the description names: the file, or the root's path
    };
    // Two kinds of failure: a document that parses but has no dml:Velm root is reported as a
    // missing path, while one that cannot be parsed is reported by its file name. An undeclared
    // prefix belongs to the second kind, although its tags match.
    const Case cases[] = {
        {"another root element", "<Other xmlns:dml=\"urn:x\"/>", KE_E_CONFIG_NOT_FOUND,
         "/dml:Velm"},
        {"unprefixed root", "<Velm xmlns:dml=\"urn:x\"/>", KE_E_CONFIG_NOT_FOUND, "/dml:Velm"},
        {"dml prefix not declared", "<dml:Velm><FileList/></dml:Velm>", KE_E_CONFIG_PARSE_FAILED,
         "b.velm"},
        {"not XML", "<dml:Velm", KE_E_CONFIG_PARSE_FAILED, "b.velm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Put("bad/a.velm", MarkupDocument(Entry("a", "Delivery", "")));
        Put("bad/b.velm", c.content);
        Put("bad/c.velm", MarkupDocument(Entry("c", "Delivery", "")));
        // Declared inside the loop, so each case starts with a null pointer and the check below
        // cannot be met by an earlier result.
        CComPtr<IKeVelmList> list;
        const Reported r =
            Report([&] { return access->GetVelmList2(WindowsBstr("bad"), nullptr, &list); });
        EXPECT_EQ(r.hr, c.hr) << r.description;
        EXPECT_NE(r.description.find(c.named), std::string::npos) << r.description;
        // The entry loaded before the failing file is not handed out either.
        EXPECT_FALSE(list);
        std::filesystem::remove_all(folder.path() / "bad");
    }
}

}  // namespace
}  // namespace ke::test
