#include "feature_datapackageaccess/package_discovery.h"

#include "platform/atl/com_bstr.h"
#include "platform/win32/codepage.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/file_ops.h"
#include "platform/win32/native_path.h"
#include "platform/win32/strings.h"
#include "tests/storage/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ke::datapackage {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A folder tree under a temporary folder, addressed in the system's Windows shape.
class DiscoveryTest : public ::testing::Test {
protected:
    void Folder(const std::string& relative) { fs::create_directories(dir_.path() / relative); }
    void File(const std::string& relative) {
        fs::create_directories((dir_.path() / relative).parent_path());
        storage::test::WriteBytes(dir_ / relative, {});
    }
    std::wstring Root() const { return win32::FromNativePath(dir_.path().string()); }
    std::wstring Normalized(const std::wstring& searchPath) const {
        CComBSTR in(searchPath);
        CComBSTR out;
        out.Attach(NormalizeSearchPath(in));
        EXPECT_NE(static_cast<BSTR>(out), nullptr);
        return std::wstring(out, out.Length());
    }
    // The paths with the root cut off, so expectations read as relative names.
    PathList Relative(const PathList& paths) const {
        PathList out;
        for (const auto& p : paths) {
            out.push_back(win32::EqualsNoCase(std::wstring_view(p).substr(0, Root().size()), Root())
                              ? p.substr(Root().size())
                              : L"<outside> " + p);
        }
        return out;
    }

    storage::test::TempDir dir_;
    storage::CSADirRead reader_;
};

TEST_F(DiscoveryTest, SearchPathNormalisation) {
    Folder("a");
    Folder("b");
    Folder("Data");
    const std::wstring r = Root();
    struct {
        std::wstring in;
        std::wstring out;
    } const cases[] = {
        // sorted and each once without regard to case (the first written stays), "\" appended
        {r + L"\\b;" + r + L"\\a;" + r + L"\\B", r + L"\\a\\;" + r + L"\\b\\"},
        // blanks trimmed at both ends, blank-only and empty tokens dropped, a missing entry too;
        // an entry keeps the case it was written in, though the folder has another
        {L"  " + r + L"\\data  ;   ;;" + r + L"\\missing;", r + L"\\data\\"},
        {r + L"\\Data\\;" + r + L"\\data", r + L"\\Data\\"},
        // only the space character is a blank: a tab makes the entry a name that is not there
        {L"\t" + r + L"\\a", L""},
        {r + L"\\missing;" + r + L"\\gone", L""},
        {L";;;", L""},
        {L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Normalized(c.in), c.out) << win32::WideToUtf8(c.in);
    }

    // A null search path is the empty text, and the result is an empty BSTR, never null.
    CComBSTR out;
    out.Attach(NormalizeSearchPath(nullptr));
    ASSERT_NE(static_cast<BSTR>(out), nullptr);
    EXPECT_EQ(out.Length(), 0u);
}

TEST_F(DiscoveryTest, ExistingFoldersKeepSearchPathOrderAndDuplicates) {
    Folder("a");
    Folder("b");
    const std::wstring r = Root();
    EXPECT_THAT(
        GetExistingSearchPathFolders(r + L"\\B;" + r + L"\\x;" + r + L"\\a\\;" + r + L"\\b"),
        ElementsAre(r + L"\\B\\", r + L"\\a\\", r + L"\\b\\"));
}

TEST_F(DiscoveryTest, NormalisationWritesEachJoinStepToTheDebugger) {
    Folder("a");
    Folder("b");
    std::vector<std::wstring> lines;
    auto previous = win32::SetDebugOutputSink([&](std::wstring_view t) { lines.emplace_back(t); });
    Normalized(Root() + L"\\b;" + Root() + L"\\a");
    win32::SetDebugOutputSink(previous);
    const std::wstring a = Root() + L"\\a\\";
    const std::wstring b = Root() + L"\\b\\";
    EXPECT_THAT(lines, ElementsAre(a + L";", a + L";" + b + L";", a + L";" + b));
}

// The search path keeps the case the caller wrote: beside a lower-case twin the folder named is
// the one searched. An entry in another case than the folder on disk still reaches it, and a
// TypeDesignator in capitals finds its package folder below it.
TEST_F(DiscoveryTest, TheSearchPathKeepsTheCallersCase) {
    Folder("Pkgs/Abc");
    Folder("Pkgs/Other");
    Folder("pkgs/Twin");
    File("Pkgs/loose.txt");
    const std::wstring stored = Normalized(Root() + L"\\Pkgs");
    ASSERT_EQ(stored, Root() + L"\\Pkgs\\");
    EXPECT_THAT(ListPackageFolders(reader_, stored),
                ElementsAre(stored + L"Abc\\", stored + L"Other\\"));
    EXPECT_TRUE(win32::PathIsDirectoryW((stored + L"ABC").c_str()));

    Folder("Mixed/Abc");
    const std::wstring other = Normalized(Root() + L"\\MIXED");
    ASSERT_EQ(other, Root() + L"\\MIXED\\");
    EXPECT_THAT(ListPackageFolders(reader_, other), ElementsAre(other + L"Abc\\"));
}

TEST_F(DiscoveryTest, PackageFoldersOfEverySearchPathEntryInOrder) {
    Folder("one/P1");
    Folder("two/P2");
    Folder("two/P3/deeper");
    const std::wstring r = Root();
    EXPECT_THAT(ListPackageFolders(reader_, r + L"\\two;" + r + L"\\missing;" + r + L"\\one"),
                ElementsAre(r + L"\\two\\P2\\", r + L"\\two\\P3\\", r + L"\\one\\P1\\"));
    EXPECT_THAT(ListPackageFolders(reader_, L""), IsEmpty());
}

TEST_F(DiscoveryTest, PackingListBelowAFolder) {
    struct {
        const char* file;  // nullptr: the folder stays empty
        bool none;
    } const cases[] = {
        {nullptr, true},  {"p/a/b/c/deep.vpl", false}, {"p/X.VPL", false}, {"p/x.vpl.bak", true},
        {"p/x.vp", true},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir_.path() / "p");
        Folder("p");
        if (c.file) {
            File(c.file);
        }
        EXPECT_EQ(IsNoPackingListBelow(reader_, Root() + L"\\p"), c.none)
            << (c.file ? c.file : "empty");
        EXPECT_EQ(ListPackageFilesBelow(reader_, Root() + L"\\p").hasPackingList, !c.none)
            << (c.file ? c.file : "empty");
    }
}

// The path decides the order, not the file name, so one variant's lists can interleave with
// another's and the grouping names it twice.
TEST_F(DiscoveryTest, PackingListsSortedDescendingByPath) {
    File("p/VPL_B_2.vpl");
    File("p/VPL_A_1.vpl");
    File("p/sub/VPL_B_1.vpl");
    File("p/sub/readme.xml");
    const PathList lists = ListPackingListsBelow(reader_, Root() + L"\\p");
    EXPECT_THAT(Relative(lists),
                ElementsAre(L"\\p\\VPL_B_2.vpl", L"\\p\\VPL_A_1.vpl", L"\\p\\sub\\VPL_B_1.vpl"));
    EXPECT_THAT(GetVariantNames(lists), ElementsAre("B", "A", "B"));
    EXPECT_THAT(Relative(SelectPackingListsOfVariant("B", lists)),
                ElementsAre(L"\\p\\VPL_B_2.vpl", L"\\p\\sub\\VPL_B_1.vpl"));
}

TEST_F(DiscoveryTest, XmlFilesBelowComeDeepestFirstUnsorted) {
    File("p/b.xml");
    File("p/A.XML");
    File("p/sub/c.xml");
    File("p/sub/c.xml.bak");
    EXPECT_THAT(Relative(ListXmlFilesBelow(reader_, Root() + L"\\p")),
                ElementsAre(L"\\p\\sub\\c.xml", L"\\p\\A.XML", L"\\p\\b.xml"));
    EXPECT_EQ(ListPackageFilesBelow(reader_, Root() + L"\\p").xmlFiles,
              ListXmlFilesBelow(reader_, Root() + L"\\p"));
}

TEST(VariantNames, FromPackingListPaths) {
    struct {
        const wchar_t* path;
        const char* name;
    } const cases[] = {
        {L"c:\\p\\VPL_ABC123_0815.vpl", "ABC123"},
        {L"_ABC_1.vpl", "ABC"},
        {L"c:\\p\\ABC_1.vpl", ""},
        {L"c:\\p\\ABC.vpl", ""},
        {L"c:/x_y_z/VPL_Q_1.vpl", "Q"},  // "/" separates: the folder's "_" do not count
        {L"c:\\x_y_z\\plain.vpl", ""},
        {L"VPL__1.vpl", ""},
        {L"VPL_\u00c4\u00df_1.vpl", "\xc3\x84\xc3\x9f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetVariantNameFromPackingListPath(c.path), c.name) << win32::WideToUtf8(c.path);
    }
}

TEST(VariantNames, GroupingAndSelection) {
    const PathList paths = {L"A_1.vpl",     L"p\\VPL_B_2.vpl", L"p\\VPL_B_1.vpl",
                            L"VPL_C_1.vpl", L"VPL_B_3.vpl",    L"plain.vpl"};
    // The first run has the empty name and gives nothing; a later empty run is listed.
    EXPECT_THAT(GetVariantNames(paths), ElementsAre("B", "C", "B", ""));
    EXPECT_THAT(SelectPackingListsOfVariant("B", paths),
                ElementsAre(L"p\\VPL_B_2.vpl", L"p\\VPL_B_1.vpl", L"VPL_B_3.vpl"));
    EXPECT_THAT(SelectPackingListsOfVariant("", paths), ElementsAre(L"A_1.vpl", L"plain.vpl"));
    EXPECT_THAT(SelectPackingListsOfVariant("abc", {L"VPL_ABC_1.vpl"}), IsEmpty());
    EXPECT_THAT(GetVariantNames({}), IsEmpty());
}

TEST(PathHelpers, WidePathParts) {
    struct {
        const wchar_t* in;
        const wchar_t* folderName;
        const wchar_t* folderPart;
        const wchar_t* filePart;
        const wchar_t* stripped;
    } const cases[] = {
        {L"c:\\a\\ABC\\", L"ABC", L"c:\\a\\ABC\\", L"", L""},
        {L"c:\\a\\ABC", L"a", L"c:\\a\\", L"ABC", L""},
        {L"c:/x/y.vpl", L"x", L"c:\\x\\", L"y.vpl", L"c:/x/y"},
        {L"y.vpl", L"", L"", L"y.vpl", L"y"},
        {L"ABC\\", L"ABC", L"ABC\\", L"", L""},
        {L"c:\\a.b\\file", L"a.b", L"c:\\a.b\\", L"file", L"c:\\a"},
        {L"file", L"", L"", L"file", L""},
        {L"", L"", L"", L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(win32::WideToUtf8(c.in));
        EXPECT_EQ(GetFolderName(c.in), c.folderName);
        EXPECT_EQ(GetFolderPart(c.in), c.folderPart);
        EXPECT_EQ(GetFilePart(c.in), c.filePart);
        EXPECT_EQ(StripExtension(c.in), c.stripped);
    }
}

TEST(PathHelpers, NarrowPathTests) {
    struct {
        const char* in;
        bool xml;
        bool absolute;
    } const cases[] = {
        {"C:\\X\\A.XML", true, false},  // a drive letter is a plain name on this platform
        {"\\x\\a.xml", true, true},
        {"/x/a.Xml", true, true},
        {"\\\\server\\share\\a.xml.bak", false, true},
        {"a.xml.bak", false, false},
        {".xml", true, false},
        {"xml", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsXmlFileName(c.in), c.xml) << c.in;
        EXPECT_EQ(IsAbsolutePath(c.in), c.absolute) << c.in;
    }
}

}  // namespace
}  // namespace ke::datapackage
