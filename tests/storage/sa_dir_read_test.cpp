#include "storage/sa_dir_read.h"

#include "platform/win32/file_time.h"
#include "platform/win32/native_path.h"
#include "tests/storage/test_support.h"
#include "tests/support/hostile_tree.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ke::storage {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A tree under a temporary folder, addressed in the system's Windows shape.
class DirReadTest : public ::testing::Test {
protected:
    void Folder(const std::string& relative) { fs::create_directories(dir_.path() / relative); }
    // Creates missing parent folders first, so tests can name nested files directly. The content
    // is filler; only its length matters.
    void File(const std::string& relative, std::size_t size = 0) {
        fs::create_directories((dir_.path() / relative).parent_path());
        test::WriteBytes(dir_ / relative, std::vector<std::uint8_t>(size, 'x'));
    }
    // The root as the system writes it, optionally followed by a relative part in "\" form.
    std::wstring Root(const std::wstring& relative = L"") const {
        std::wstring root = ke::win32::FromNativePath(dir_.path().string());
        return relative.empty() ? root : root + L"\\" + relative;
    }
    // Cuts the root off each path, so the root itself becomes an empty string and "Root()\A"
    // becomes "\A". A path that does not start with the root is marked instead of cut, which makes
    // the comparison fail with a readable value.
    std::vector<std::wstring> Relative(const std::vector<std::wstring>& paths) const {
        std::vector<std::wstring> out;
        for (const auto& p : paths) {
            out.push_back(p.rfind(Root(), 0) == 0 ? p.substr(Root().size()) : L"<outside> " + p);
        }
        return out;
    }
    std::vector<std::wstring> EntryPaths(const CSADirRead& reader) const {
        std::vector<std::wstring> paths;
        for (const auto& e : reader.m_fileEntries) {
            paths.push_back(e.path);
        }
        return Relative(paths);
    }

    TempDir dir_;
};

TEST(DirReadTrim, TrailingSeparators) {
    struct {
        const wchar_t* in;
        const wchar_t* out;
    } const cases[] = {
        {L"C:\\data\\", L"C:\\data"},
        {L"C:\\data\\\\ ", L"C:\\data"},
        {L"C:\\", L"C:"},
        {L"data/", L"data"},
        {L"C:\\data ", L"C:\\data "},
        {L"C:\\a/", L"C:\\a/"},
        {L"\\tmp\\x\\\t\n", L"\\tmp\\x"},
        {L"", L""},
        {L"\\", L""},
        {L"a/b//", L"a/b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSADirRead::TrimTrailingSeparators(c.in), c.out) << c.in;
    }
}

// Depth-first, each folder after everything below it, siblings in name order ("_" before
// letters, as A-Z fold to lower case), the root last.
TEST_F(DirReadTest, FolderOrder) {
    // The folders are made out of name order on purpose. "_" is 0x5F, after the capitals and
    // before the small letters, so "_u" comes before "A" only if letters are folded to lower case.
    for (const char* f : {"A/A2", "A/A1/deep", "b", "_u", "C"}) {
        Folder(f);
    }
    // A file among the folders must not turn up in the folder list.
    File("A/file.txt");
    // calls is how often GetDirs runs on the same reader. Two calls give the list twice, since
    // folders are appended. Without recursion only the root is listed, and a missing root is still
    // listed and reported as success.
    struct {
        std::wstring root;
        bool recursive;
        int calls;
        std::vector<std::wstring> folders;
    } const cases[] = {
        {Root(),
         true,
         1,
         {L"\\_u", L"\\A\\A1\\deep", L"\\A\\A1", L"\\A\\A2", L"\\A", L"\\b", L"\\C", L""}},
        {Root() + L"\\\\", false, 1, {L""}},
        {Root(L"A\\A2"), true, 1, {L"\\A\\A2"}},
        {Root(L"A") + L"\\",
         true,
         2,
         {L"\\A\\A1\\deep", L"\\A\\A1", L"\\A\\A2", L"\\A", L"\\A\\A1\\deep", L"\\A\\A1",
          L"\\A\\A2", L"\\A"}},
        {Root(L"missing"), true, 1, {L"\\missing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.root));
        CSADirRead reader;
        for (int i = 0; i < c.calls; ++i) {
            EXPECT_TRUE(reader.GetDirs(c.root.c_str(), c.recursive));
        }
        EXPECT_EQ(reader.m_rootFolder, CSADirRead::TrimTrailingSeparators(c.root));
        EXPECT_EQ(Relative(reader.m_folders), c.folders);
    }
    CSADirRead reader;
    // A null root is taken as empty text and still gives one folder, the empty string.
    EXPECT_TRUE(reader.GetDirs(nullptr, true));
    EXPECT_EQ(reader.m_folders, std::vector<std::wstring>{L""});
    EXPECT_TRUE(reader.GetFiles(L"*", true, true));  // the empty folder text is skipped
    EXPECT_TRUE(reader.m_fileEntries.empty());
}

TEST_F(DirReadTest, MasksAndTakeFlags) {
    for (const char* f : {"a.vpl", "B.VPL", "c.xml", "d.vplx", "noext", "Sub/e.vpl"}) {
        File(f);
    }
    Folder("x.vpl");
    // Masks ignore case and apply to folder names too. "*.vpl" does not match "d.vplx", "*.*" also
    // takes "Sub", which has no dot, and "*." takes only names without an extension. With both
    // flags off nothing is taken, whatever the mask.
    struct {
        const wchar_t* mask;
        bool files;
        bool folders;
        std::vector<std::wstring> paths;
    } const cases[] = {
        {L"*.vpl", true, false, {L"\\a.vpl", L"\\B.VPL"}},
        {L"*.VPL", false, true, {L"\\x.vpl"}},
        {L"*.vpl", true, true, {L"\\a.vpl", L"\\B.VPL", L"\\x.vpl"}},
        {L"*.*", false, true, {L"\\Sub", L"\\x.vpl"}},
        {L"?.xml", true, false, {L"\\c.xml"}},
        {L"*.", true, false, {L"\\noext"}},
        {L"C.XML", true, false, {L"\\c.xml"}},
        {L"*.none", true, true, {}},
        {L"*", false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.mask)));
        CSADirRead reader;
        reader.GetDirs(Root().c_str(), false);
        // Finding nothing is still success: the "*.none" case expects true as well.
        EXPECT_TRUE(reader.GetFiles(c.mask, c.files, c.folders));
        EXPECT_EQ(EntryPaths(reader), c.paths);
    }

    // Recursive: every folder in walk order, each listed in name order; GetFiles appends.
    CSADirRead reader;
    // If the trailing backslash were kept, the entry paths would contain a doubled separator.
    reader.GetDirs((Root() + L"\\").c_str(), true);
    reader.GetFiles(L"*.vpl", true, false);
    // Sub comes first because the walk puts the root last. The folder x.vpl is left out since only
    // files are asked for.
    EXPECT_EQ(EntryPaths(reader),
              (std::vector<std::wstring>{L"\\Sub\\e.vpl", L"\\a.vpl", L"\\B.VPL"}));
    reader.GetFiles(L"c.*", true, false);
    // Three entries from the first call plus c.xml.
    EXPECT_EQ(reader.m_fileEntries.size(), 4u);
    reader.ClearFileEntries();
    reader.ClearFolders();
    EXPECT_TRUE(reader.m_fileEntries.empty());
    EXPECT_TRUE(reader.m_folders.empty());
    // Clearing both lists leaves the recorded root as it was.
    EXPECT_EQ(reader.m_rootFolder, Root());
}

TEST_F(DirReadTest, EntryFields) {
    File("five.bin", 5);
    Folder("Dir");
    // A time 400 days back cannot be mistaken for the moment the file was made. It is set after
    // the file is written, as writing would renew it.
    auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(dir_.path() / "five.bin", when);
    CSADirRead reader;
    reader.GetDirs(Root().c_str(), false);
    reader.GetFiles(L"*", true, true);
    ASSERT_EQ(reader.m_fileEntries.size(), 2u);
    // "Dir" precedes "five.bin" by name, not because it is a folder: in MasksAndTakeFlags the
    // folder x.vpl follows the files.
    const SADirFileEntry& folder = reader.m_fileEntries[0];
    const SADirFileEntry& file = reader.m_fileEntries[1];
    EXPECT_EQ(folder.path, Root(L"Dir"));
    EXPECT_TRUE(folder.isFolder);
    // 0x10 is the Windows directory attribute; masking leaves the other bits open.
    EXPECT_EQ(folder.attributes & 0x10, 0x10u);
    EXPECT_EQ(file.path, Root(L"five.bin"));
    EXPECT_FALSE(file.isFolder);
    EXPECT_EQ(file.attributes & 0x10, 0u);
    EXPECT_EQ(file.size, 5u);
    // FILETIME ticks: 100 ns since 1601.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::file_clock::to_sys(when).time_since_epoch())
                       .count();
    // Both sides are in whole seconds, 10,000,000 ticks each, so differences below a second do not
    // matter.
    EXPECT_EQ(file.lastWriteTime / 10000000, ke::win32::kUnixEpochInFileTimeTicks / 10000000 +
                                                 static_cast<std::uint64_t>(seconds));
    EXPECT_NE(file.creationTime, 0u);
}

TEST_F(DirReadTest, SortKeys) {
    // The values give each key a different order: b is the largest and newest, c the oldest, and A
    // and c share size 20 to test ties.
    struct {
        const char* name;
        std::size_t size;
        int ageHours;
    } const files[] = {{"b.vpl", 30, 1}, {"_x.vpl", 10, 3}, {"A.vpl", 20, 2}, {"c.vpl", 20, 5}};
    auto now = fs::file_time_type::clock::now();
    for (const auto& f : files) {
        File(f.name, f.size);
        fs::last_write_time(dir_.path() / f.name, now - std::chrono::hours(f.ageHours));
    }
    // Key 1 sorts by name, 2 by last write time with the oldest first, 3 by size. Keys 0 and 4
    // leave the found order, which is already by name, and still return true. With key 3
    // descending, A stays before c; simply reversing the ascending result would swap them.
    struct {
        std::uint32_t key;
        bool descending;
        std::vector<std::wstring> order;
    } const cases[] = {
        {1, false, {L"\\_x.vpl", L"\\A.vpl", L"\\b.vpl", L"\\c.vpl"}},
        {1, true, {L"\\c.vpl", L"\\b.vpl", L"\\A.vpl", L"\\_x.vpl"}},
        {2, false, {L"\\c.vpl", L"\\_x.vpl", L"\\A.vpl", L"\\b.vpl"}},
        {2, true, {L"\\b.vpl", L"\\A.vpl", L"\\_x.vpl", L"\\c.vpl"}},
        // Equal sizes keep the order in which they were found.
        {3, false, {L"\\_x.vpl", L"\\A.vpl", L"\\c.vpl", L"\\b.vpl"}},
        {3, true, {L"\\b.vpl", L"\\A.vpl", L"\\c.vpl", L"\\_x.vpl"}},
        {0, true, {L"\\_x.vpl", L"\\A.vpl", L"\\b.vpl", L"\\c.vpl"}},
        {4, false, {L"\\_x.vpl", L"\\A.vpl", L"\\b.vpl", L"\\c.vpl"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " descending " << c.descending);
        CSADirRead reader;
        reader.GetDirs(Root().c_str(), false);
        reader.GetFiles(L"*.vpl", true, false);
        EXPECT_TRUE(reader.SortFileEntries(c.key, c.descending));
        EXPECT_EQ(EntryPaths(reader), c.order);
    }
}

// A link back to a folder above is not walked again; a link elsewhere is an ordinary folder.
// Links back up and a second way to a folder walked already add nothing: every folder is
// walked once per search.
TEST_F(DirReadTest, SymlinkCycleIsWalkedOnce) {
    Folder("A/inner");
    Folder("B/deep");
    File("B/deep/f.vpl");
    fs::create_directory_symlink(dir_.path(), dir_.path() / "A" / "up");
    fs::create_directory_symlink(dir_.path() / "A", dir_.path() / "A" / "inner" / "self");
    fs::create_directory_symlink(dir_.path() / "B", dir_.path() / "A" / "toB");
    CSADirRead reader;
    reader.GetDirs(Root().c_str(), true);
    EXPECT_EQ(
        Relative(reader.m_folders),
        (std::vector<std::wstring>{L"\\A\\inner", L"\\A\\toB\\deep", L"\\A\\toB", L"\\A", L""}));
    reader.GetFiles(L"*.vpl", true, false);
    EXPECT_EQ(EntryPaths(reader), (std::vector<std::wstring>{L"\\A\\toB\\deep\\f.vpl"}));
}

// Each level holds 32 links to the next: a walk that followed every way would visit 32^4
// folders; each folder once keeps it to the tree's five.
TEST_F(DirReadTest, LinksFanningOutToOneFolderWalkItOnce) {
    for (int level = 0; level < 5; ++level)
        Folder("L" + std::to_string(level));
    File("L4/x.velm");
    for (int level = 0; level < 4; ++level) {
        for (int link = 0; link < 32; ++link) {
            fs::create_directory_symlink(
                "../L" + std::to_string(level + 1),
                dir_.path() / ("L" + std::to_string(level)) / ("to" + std::to_string(link)));
        }
    }
    CSADirRead reader;
    reader.GetDirs(Root(L"L0").c_str(), true);
    reader.GetFiles(L"*.velm", true, false);
    EXPECT_EQ(reader.m_folders.size(), 1u);  // L1 lies outside L0: not walked at all
    CSADirRead whole;
    whole.GetDirs(Root().c_str(), true);
    EXPECT_EQ(whole.m_folders.size(), 6u);
    whole.GetFiles(L"*.velm", true, false);
    EXPECT_EQ(whole.m_fileEntries.size(), 1u);
}

// GetFiles takes a walked folder's entries from the walk only where they are what a listing of
// its trimmed text gives: a folder whose name is white space only trims to its parent, so the
// parent's entries are listed for it, as for every folder text trimming shortens.
TEST_F(DirReadTest, WalkedFolderWhoseTextTrimmingShortensListsTheTrimmedFolder) {
    File("r.txt");
    File(" /in.txt");
    File("a /b.txt");
    CSADirRead reader;
    reader.GetDirs(Root().c_str(), true);
    EXPECT_EQ(Relative(reader.m_folders), (std::vector<std::wstring>{L"\\ ", L"\\a ", L""}));
    reader.GetFiles(L"*.txt", true, false);
    EXPECT_EQ(EntryPaths(reader),
              (std::vector<std::wstring>{L"\\r.txt", L"\\a \\b.txt", L"\\r.txt"}));
}

// Each GetDirs keeps its own root: a link in the folders of an earlier search is judged against
// that search's root, not against the root a later GetDirs set.
TEST_F(DirReadTest, LinksAreJudgedAgainstTheRootOfTheirOwnSearch) {
    File("A/in.bin");
    File("B/x.bin");
    fs::create_symlink("in.bin", dir_.path() / "A" / "inlink.bin");
    fs::create_symlink("../B/x.bin", dir_.path() / "A" / "toB.bin");
    fs::create_symlink("../A/in.bin", dir_.path() / "B" / "toA.bin");
    CSADirRead reader;
    reader.GetDirs(Root(L"A").c_str(), true);
    reader.GetDirs(Root(L"B").c_str(), true);
    EXPECT_EQ(reader.m_rootFolder, Root(L"B"));
    for (int pass = 0; pass < 2; ++pass) {  // from the walks' listings, then listed anew
        SCOPED_TRACE(pass);
        reader.ClearFileEntries();
        reader.GetFiles(L"*.bin", true, false);
        EXPECT_EQ(EntryPaths(reader),
                  (std::vector<std::wstring>{L"\\A\\in.bin", L"\\A\\inlink.bin", L"\\B\\x.bin"}));
    }
}

// What a search lists: regular files and folders beneath its root, links only when they stay
// inside, no name holding a "\\".
TEST_F(DirReadTest, HostileTreeListsOnlyWhatStaysInsideAsRegularFiles) {
    const fs::path root = dir_.path() / "pkg";
    ke::test::BuildHostileTree(root, "x");
    File("outside/deep/o.bin");
    File("pkg/..\\x.bin");
    File("pkg/..\\../y.bin");  // a folder named "..\\.." holding a file
    CSADirRead reader;
    reader.GetDirs(Root(L"pkg").c_str(), true);
    EXPECT_EQ(Relative(reader.m_folders),
              (std::vector<std::wstring>{L"\\pkg\\folder.bin", L"\\pkg\\indir", L"\\pkg"}));
    reader.GetFiles(L"*.bin", true, false);
    EXPECT_EQ(EntryPaths(reader),
              (std::vector<std::wstring>{L"\\pkg\\indir\\good.bin", L"\\pkg\\good.bin",
                                         L"\\pkg\\inlink.bin"}));
    reader.ClearFileEntries();
    reader.GetFiles(L"*", false, true);
    EXPECT_EQ(EntryPaths(reader),
              (std::vector<std::wstring>{L"\\pkg\\folder.bin", L"\\pkg\\indir", L"\\pkg\\sub"}));
}

}  // namespace
}  // namespace ke::storage
