// The zip form through the public interfaces, checked against Python's zipfile and Info-ZIP.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "storage/storage_hresults.h"
#include "tests/ke_common/fake_broker.h"
#include "tests/storage/storage_fixture.h"

using ke::test::Report;
using ke::test::Reported;

namespace ke::storage::test {
namespace {

using Names = std::vector<std::string>;

// Deriving without additions gives these tests a suite name of their own, while `dir`,
// `zipFactory` and the set-up come from the shared fixture.
class ZipStorageTest : public StorageTest {};

// While it lives, no file of this process grows beyond `bytes`: a write past it fails (EFBIG)
// instead of raising SIGXFSZ. Tools started meanwhile would inherit the limit.
class FileSizeLimit {
public:
    // The signal is ignored before the limit drops. In the other order, a write in between could
    // meet the low limit while SIGXFSZ still had its default action, which ends the process.
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        // Only the soft limit is lowered. The hard limit stays as found, so the destructor may
        // raise the soft one again without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in reverse: the old limit is back before SIGXFSZ gets its old
    // handler, so the low limit and that handler are never in force together.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    // Both limits as they were before the constructor ran. The new limit starts as a copy of this,
    // so the hard value passes through unchanged.
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// A released stream is in the archive file at once, for any reader, while its storages are
// still open; the entry then belongs to that file wherever it goes.
TEST_F(ZipStorageTest, AStreamReachesTheArchiveFileWhenItIsReleased) {
    const std::string archive = dir / "now.zip";
    CComPtr<IStorage> root = CreateZip(archive);
    CComPtr<IStorage> sub;
    ASSERT_EQ(root->CreateStorage(L"Data", STGM_READWRITE, 0, 0, &sub), S_OK);
    WriteStream(sub, L"a.txt", "first");
    EXPECT_EQ(ZipRead(archive, "Data/a.txt"), "first");
    WriteStream(root, L"b.txt", "second");
    // The root's placeholder is still listed beside two saved streams, because the root is still
    // open. The placeholder test below sees it gone once the root has been released.
    EXPECT_EQ(ZipNames(archive), (Names{"Ignore", "Data/a.txt", "b.txt"}));
    EXPECT_TRUE(UnzipTestPasses(archive));

    // Both storages are still open while the file moves away. Their releases then find nothing at
    // the old path and must neither create a new file there nor follow the old one.
    std::filesystem::rename(archive, dir / "moved.zip");
    sub.Release();
    root.Release();
    EXPECT_EQ(ZipRead(dir / "moved.zip", "Data/a.txt"), "first");
    // "Ignore" stays in the moved file for good: the release that would have dropped it looked at
    // the old path.
    EXPECT_EQ(ZipNames(dir / "moved.zip"), (Names{"Ignore", "Data/a.txt", "b.txt"}));
    EXPECT_FALSE(std::filesystem::exists(archive));  // nothing was left to write there
}

// A write-back that fails at release leaves the entry and the file as they were, and the
// factory's log gets a level-1 line naming the element and the archive.
TEST_F(ZipStorageTest, AFailedWriteBackLeavesTheElementAndIsLogged) {
    ke::test::FakeLog log;
    ke::test::FakeFramework framework{log};
    ke::test::FakeBroker broker{&framework};
    CComPtr<IKeZipStorage> factory;  // goes before the log it writes to
    // The extra parentheses keep the macro from taking the comma between the template arguments as
    // the end of its own first argument.
    ASSERT_EQ((atl::CreateObject<CZipStorage, IKeZipStorage>(factory)), S_OK);
    CComPtr<ISetSubsystemAccess> access;
    ASSERT_EQ(factory->QueryInterface(&access.p), S_OK);
    // This factory belongs to the test alone and not to the fixture, so what its storages log ends
    // up in `log`, where the test can read it.
    ASSERT_EQ(access->SetSubsystemAccess(&broker), S_OK);

    const std::string archive = dir / "kept.zip";
    CComPtr<IStorage> root;
    ASSERT_EQ(factory->Create(CComBSTR(WinPath(archive).c_str()), STGM_CREATE, &root), S_OK);
    WriteStream(root, L"a.txt", std::string(5000, 'o'));
    const auto before = ReadBytes(archive);
    {
        // Half the present size, not just a little less, because the rewritten archive is itself
        // smaller: 5000 bytes of content give way to three. The guard's scope ends before the
        // checks, so they run without the limit.
        const FileSizeLimit limit(before.size() / 2);
        WriteStream(root, L"a.txt", "new");  // the rewrite of the archive cannot be written
    }
    EXPECT_EQ(ReadBytes(archive), before);
    // Read through the root that was open during the failure: the storage must not go on serving
    // the content it could not save.
    EXPECT_EQ(ReadStream(root, L"a.txt"), std::string(5000, 'o'));
    root.Release();

    // The log names the archive by its Windows path, so the host path in `archive` would not be
    // found in the line.
    const std::string path = win32::WideToUtf8(WinPath(archive));
    // Release returns a count and no HRESULT, so a caller cannot learn of the failure from it; the
    // log is where it shows.
    const auto lines = log.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        // The prefix fixes the level and the class, while the element and the path are searched
        // for separately, which leaves the wording around them free to change.
        return line.starts_with("LogText 1 32 class CKeStream ") &&
               line.find("a.txt") != std::string::npos && line.find(path) != std::string::npos;
    })) << ::testing::PrintToString(lines);
}

// What the archive holds once every object is released, starting from a new archive or from
// one written by Python.
TEST_F(ZipStorageTest, PlaceholdersKeepFoldersAliveAfterRelease) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> start;  // empty: a new archive
        // Gets the open root without owning it. Storages and streams opened inside are released
        // when the function ends, so before the loop releases the root.
        std::function<void(IStorage*)> work;
        // Compared in order as well as by name: an entry added by the work comes after the ones
        // that were kept.
        Names expected;
    } cases[] = {
        {"a new archive keeps its placeholder", {}, [](IStorage*) {}, {"Ignore"}},
        {"a saved stream replaces the placeholder",
         {},
         [](IStorage* root) { WriteStream(root, L"s.txt", "s"); },
         {"s.txt"}},
        {"a new storage reaches the archive as its placeholder",
         {},
         [](IStorage* root) {
             CComPtr<IStorage> sub;
             // Nothing is saved into the storage, so its own placeholder must keep the folder.
             // That entry also makes the root non-empty, which is why "Ignore" is not expected
             // beside it.
             ASSERT_EQ(root->CreateStorage(L"New", STGM_READWRITE, 0, 0, &sub), S_OK);
         },
         {"New/IgnoreThis"}},
        {"a stream saved into a new storage needs no placeholder",
         {},
         [](IStorage* root) {
             CComPtr<IStorage> sub;
             ASSERT_EQ(root->CreateStorage(L"New", STGM_READWRITE, 0, 0, &sub), S_OK);
             WriteStream(sub, L"f.txt", "f");
         },
         {"New/f.txt"}},
        {"a folder whose last stream is destroyed keeps a placeholder",
         {{"Sub/x.txt", "x"}, {"y.txt", "y"}},
         [](IStorage* root) {
             CComPtr<IStorage> sub = OpenStorageOf(root, L"Sub");
             // "y.txt" still fills the root, so only the emptied folder needs a placeholder, and
             // it is appended behind the entry that stayed.
             ASSERT_EQ(sub->DestroyElement(L"x.txt"), S_OK);
         },
         {"y.txt", "Sub/IgnoreThis"}},
        {"a deleted storage writes no placeholder",
         {{"Sub/x.txt", "x"}, {"y.txt", "y"}},
         [](IStorage* root) {
             CComPtr<IStorage> sub = OpenStorageOf(root, L"Sub");
             // `sub` is still held when its folder is destroyed. Its release comes later, and must
             // not bring the folder back with a placeholder.
             ASSERT_EQ(root->DestroyElement(L"Sub"), S_OK);
             CComPtr<IStream> stream;  // and touches nothing any more
             EXPECT_EQ(sub->CreateStream(L"n.txt", 0, 0, 0, &stream), KE_E_STD_EXCEPTION);
         },
         {"y.txt"}},
        {"the last element destroyed brings the root placeholder back",
         {{"y.txt", "y"}},
         [](IStorage* root) { ASSERT_EQ(root->DestroyElement(L"Y.TXT"), S_OK); },
         {"Ignore"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string archive = dir / "lifecycle.zip";
        // The cases share one path, so the archive of the case before must go first. Removing a
        // file that is not there is no error, which covers the first round.
        std::filesystem::remove(archive);
        CComPtr<IStorage> root;
        if (c.start.empty()) {
            root = CreateZip(archive);
        } else {
            MakeZip(archive, c.start);
            root = OpenZip(archive);
        }
        ASSERT_TRUE(root);
        // An ASSERT that fails inside the work leaves only that function; the release and the
        // checks below still run for the case.
        c.work(root);
        // Must come before the names are read, since placeholders are settled when the storages
        // go.
        root.Release();
        EXPECT_EQ(ZipNames(archive), c.expected);
        EXPECT_TRUE(UnzipTestPasses(archive));
    }
}

TEST_F(ZipStorageTest, WrittenArchivesReadBackInOtherTools) {
    const std::string archive = dir / "out.zip";
    {
        // The inner scope releases `sub` and then `root`, in reverse order of declaration, so the
        // archive is finished before the other tools open it.
        CComPtr<IStorage> root = CreateZip(archive);
        WriteStream(root, L"top.txt", std::string(10000, 'a'));
        CComPtr<IStorage> sub;
        ASSERT_EQ(root->CreateStorage(L"Data", STGM_READWRITE, 0, 0, &sub), S_OK);
        // The length is given because the content starts with a zero byte, at which a plain C
        // string would end. The backslash in the name makes a folder level without a CreateStorage
        // call, and the entry is stored with slashes.
        WriteStream(sub, L"Inner\\deep.bin", std::string("\0\1\2", 3));
        // A stream without content must still become an entry, not be dropped as if nothing had
        // been saved.
        WriteStream(sub, L"empty.txt", "");
    }
    EXPECT_TRUE(UnzipTestPasses(archive));
    EXPECT_EQ(ZipNames(archive), (Names{"top.txt", "Data/Inner/deep.bin", "Data/empty.txt"}));
    EXPECT_EQ(ZipRead(archive, "top.txt"), std::string(10000, 'a'));
    EXPECT_EQ(ZipRead(archive, "Data/Inner/deep.bin"), std::string("\0\1\2", 3));
    EXPECT_EQ(ZipRead(archive, "Data/empty.txt"), "");
}

TEST_F(ZipStorageTest, ReadingNeverChangesTheArchive) {
    const std::string archive = dir / "read.zip";
    MakeZip(archive, {{"a.txt", "a"}, {"Sub/b.txt", "b"}, {"Sub/Deep/c.txt", "c"}});
    const auto before = ReadBytes(archive);
    {
        CComPtr<IStorage> root = OpenZip(archive);
        // Two, although the archive has three entries: a listing covers one level, here "a.txt"
        // and "Sub".
        EXPECT_EQ(List(root).size(), 2u);
        EXPECT_EQ(ReadStream(root, L"A.TXT"), "a");
        CComPtr<IStorage> sub = OpenStorageOf(root, L"sub");
        CComPtr<IStorage> deep = OpenStorageOf(sub, L"Deep");
        EXPECT_EQ(ReadStream(deep, L"c.txt"), "c");
        EXPECT_EQ(List(deep), (std::vector<Element>{{"c.txt", STGTY_STREAM, 1}}));
    }
    // Comparing bytes, not names, also catches an entry rewritten with the same content or a
    // placeholder added and removed again at release.
    EXPECT_EQ(ReadBytes(archive), before);
}

TEST_F(ZipStorageTest, RewritingAnEntryKeepsItsStoredName) {
    const std::string archive = dir / "case.zip";
    MakeZip(archive, {{"Data/File.xml", "old"}, {"other.txt", "o"}});
    {
        CComPtr<IStorage> root = OpenZip(archive);
        CComPtr<IStorage> data = OpenStorageOf(root, L"DATA");
        CComPtr<IStream> twin;
        // Names match without regard to case, so a second spelling must not create a second entry
        // beside "File.xml".
        EXPECT_EQ(data->CreateStream(L"file.XML", STGM_READWRITE, 0, 0, &twin),
                  KE_E_STG_STREAM_EXISTS);
        WriteStream(data, L"FILE.xml", "new content");
    }
    // Neither "DATA" nor "FILE.xml" reaches the archive: the spelling used to open an entry only
    // finds it. The rewritten entry also keeps its place in the list.
    EXPECT_EQ(ZipNames(archive), (Names{"Data/File.xml", "other.txt"}));
    EXPECT_EQ(ZipRead(archive, "Data/File.xml"), "new content");
}

TEST_F(ZipStorageTest, OneOpenObjectServesEachName) {
    const std::string archive = dir / "shared.zip";
    MakeZip(archive, {{"s.txt", "0123456789"}});
    CComPtr<IStorage> root = OpenZip(archive);
    CComPtr<IStream> first = OpenStreamOf(root, L"s.txt");
    CComPtr<IStream> second = OpenStreamOf(root, L"S.TXT");
    EXPECT_EQ(first.p, second.p);
    LARGE_INTEGER four{};
    four.QuadPart = 4;
    // Moves the position through one pointer and reads through the other. From offset 4 of ten
    // digits, six are left: "456789".
    ASSERT_EQ(first->Seek(four, STREAM_SEEK_SET, nullptr), S_OK);
    first.Release();
    EXPECT_EQ(ReadAll(second), "456789");  // the shared position
    // The last reference goes here, and the position with it; the next open has to build a new
    // stream.
    second.Release();
    CComPtr<IStream> third = OpenStreamOf(root, L"s.txt");
    EXPECT_EQ(ReadAll(third), "0123456789");  // a new object, from the start

    CComPtr<IStorage> a, b;
    ASSERT_EQ(root->CreateStorage(L"Sub", STGM_READWRITE, 0, 0, &a), S_OK);
    // The same holds for storages, and also when the first pointer came from creating the element
    // and not from opening it.
    b = OpenStorageOf(root, L"sub");
    EXPECT_EQ(a.p, b.p);
}

TEST_F(ZipStorageTest, StorageMethodsReportTheirCodes) {
    const std::string archive = dir / "codes.zip";
    MakeZip(archive, {{"a.txt", "a"}, {"Sub/b.txt", "b"}});
    CComPtr<IStorage> root = OpenZip(archive);
    // The messages name the archive by its Windows path, here in UTF-8 like the reported texts.
    const std::string name = win32::WideToUtf8(WinPath(archive));
    CComPtr<IStream> stream;
    CComPtr<IStorage> storage;
    // One call that must fail, with the code and the error text it must report. The cases share
    // one root and run in order, so a failing call must leave the elements as they were for those
    // after it.
    struct Case {
        std::function<HRESULT()> call;
        Reported expected;
    } cases[] = {
        {[&] { return root->OpenStorage(L"none", nullptr, 0, nullptr, 0, &storage); },
         {KE_E_STG_NO_STORAGE,
          "Framework error: The storage none does not exist in " + name + "."}},
        {[&] { return root->OpenStream(L"none", nullptr, 0, 0, &stream); },
         {KE_E_STG_NO_STREAM, "Framework error: The stream none does not exist in " + name + "."}},
        {[&] { return root->CreateStorage(L"SUB", 0, 0, 0, &storage); },
         {KE_E_STG_STORAGE_EXISTS, "Framework error: The storage SUB cannot be created in " + name +
                                       ": an element of that name exists."}},
        {[&] { return root->CreateStream(L"A.txt", 0, 0, 0, &stream); },
         {KE_E_STG_STREAM_EXISTS, "Framework error: The stream A.txt cannot be created in " + name +
                                      ": an element of that name exists."}},
        {[&] { return root->DestroyElement(L"none"); },
         {KE_E_STG_NO_ELEMENT,
          "Framework error: The element none does not exist in " + name + "."}},
        {[&] { return root->RenameElement(L"a.txt", L"sub"); },
         {KE_E_STG_NAME_IN_USE, "Framework error: The element cannot be renamed to sub in " + name +
                                    ": the name is in use."}},
        {[&] { return root->RenameElement(L"none", L"other"); },
         {KE_E_STG_NO_ELEMENT,
          "Framework error: The element none does not exist in " + name + "."}},
        // What the storages do not do is a failure like any other, with its text.
        {[&] { return root->Commit(0); }, {E_NOTIMPL, "Not implemented"}},
        {[&] { return root->Revert(); }, {E_NOTIMPL, "Not implemented"}},
        {[&] { return root->SetElementTimes(L"a.txt", nullptr, nullptr, nullptr); },
         {E_NOTIMPL, "Not implemented"}},
        {[&] { return root->SetClass(GUID_NULL); }, {E_NOTIMPL, "Not implemented"}},
        {[&] { return root->SetStateBits(1, 1); }, {E_NOTIMPL, "Not implemented"}},
        {[&] { return root->EnumElements(0, nullptr, 0, nullptr); },
         {E_POINTER, "Invalid pointer"}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Report(cases[i].call), cases[i].expected) << "case " << i;

    CComPtr<IStream> open = OpenStreamOf(root, L"a.txt");
    // "b.txt" is free at this level, as the existing one lies in "Sub", so only the open stream
    // can be the reason for the refusal.
    EXPECT_EQ(root->RenameElement(L"A.TXT", L"b.txt"), KE_E_STG_ELEMENT_OPEN);
    // `open` is still held, so neither the open stream nor the match with the element's own name
    // may block a rename that changes only the case.
    EXPECT_EQ(root->RenameElement(L"a.txt", L"A.TXT"), S_OK);  // a change of case only
}

TEST_F(ZipStorageTest, RenameMovesAFolderWithEverythingBelowIt) {
    const std::string archive = dir / "rename.zip";
    // "AB" begins with the letter of the folder to be renamed but is another folder. A match on
    // the bare prefix, without the separator, would wrongly turn "AB/z.txt" into "CB/z.txt".
    MakeZip(archive, {{"A/x.txt", "x"}, {"A/B/y.txt", "y"}, {"AB/z.txt", "z"}});
    {
        CComPtr<IStorage> root = OpenZip(archive);
        ASSERT_EQ(root->RenameElement(L"a", L"C"), S_OK);
    }
    EXPECT_EQ(ZipNames(archive), (Names{"C/x.txt", "C/B/y.txt", "AB/z.txt"}));
}

TEST_F(ZipStorageTest, DestroyingANameThatIsEntryAndFolderRemovesBoth) {
    const std::string archive = dir / "both.zip";
    // A zip can hold "X" as an entry and as a folder at once, which a file system cannot.
    // "keep.txt" keeps the root from becoming empty, so no placeholder turns up in the result.
    MakeZip(archive, {{"X", "entry"}, {"X/in.txt", "in"}, {"keep.txt", "k"}});
    {
        CComPtr<IStorage> root = OpenZip(archive);
        ASSERT_EQ(root->DestroyElement(L"x"), S_OK);
    }
    EXPECT_EQ(ZipNames(archive), (Names{"keep.txt"}));
}

TEST_F(ZipStorageTest, StatGivesTheTypeAndTheName) {
    CComPtr<IStorage> root = CreateZip(dir / "stat.zip");
    STATSTG st{};
    // A marker value: a storage has no size to report, and the later check shows that Stat did not
    // touch the field.
    st.cbSize.QuadPart = 77;
    ASSERT_EQ(root->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.type, STGTY_STORAGE);
    EXPECT_EQ(st.pwcsName, nullptr);
    EXPECT_EQ(st.cbSize.QuadPart, 77u);  // left as the caller passed it
    ASSERT_EQ(root->Stat(&st, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(std::wstring(st.pwcsName), WinPath(dir / "stat.zip"));
    // The caller owns the name that Stat allocates. It is freed before `st` is used again, as the
    // next Stat overwrites the pointer.
    CoTaskMemFree(st.pwcsName);

    CComPtr<IStorage> sub;
    ASSERT_EQ(root->CreateStorage(L"Sub", 0, 0, 0, &sub), S_OK);
    WriteStream(sub, L"f.txt", "abc");
    // Opened in another spelling than the one stored, so that the name check below can tell the
    // two apart.
    CComPtr<IStream> f = OpenStreamOf(sub, L"F.TXT");
    ASSERT_EQ(f->Stat(&st, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(std::wstring(st.pwcsName), L"F.TXT");  // the element name, not the entry's
    EXPECT_EQ(st.type, STGTY_STREAM);
    // The length of "abc"; for a stream the field is filled in, so the 77 from above is gone.
    EXPECT_EQ(st.cbSize.QuadPart, 3u);
    CoTaskMemFree(st.pwcsName);
}

// Archives that other tools write open and list; unreadable files fail only when used.
TEST_F(ZipStorageTest, ForeignArchivesOpenAndList) {
    std::filesystem::create_directories(dir.path() / "tree/Sub");
    WriteBytes(dir / "tree/a.txt", Bytes("alpha"));
    WriteBytes(dir / "tree/Sub/b.txt", Bytes("beta"));
    const std::string tree = ShellQuote(dir / "tree");
    struct Case {
        const char* command;  // run in the tree's folder, writing %s
    } cases[] = {
        {"zip -qr %s a.txt Sub"},
        {"zip -qr0 %s a.txt Sub"},
        {"zip -qrfz %s a.txt Sub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string archive = dir / "foreign.zip";
        // zip adds to an archive that already exists, so without this a later case would run on
        // the entries of the one before.
        std::filesystem::remove(archive);
        std::string command = c.command;
        command.replace(command.find("%s"), 2, ShellQuote(archive));
        // Run inside the tree so that the entries are named "a.txt" and "Sub/b.txt", without the
        // path that leads there.
        ASSERT_EQ(RunCommand("cd " + tree + " && " + command).status, 0);
        CComPtr<IStorage> root = OpenZip(archive);
        // Recursing also stores an entry for the folder itself, yet "Sub" must appear once, and as
        // a storage.
        EXPECT_EQ(List(root),
                  (std::vector<Element>{{"a.txt", STGTY_STREAM, 5}, {"Sub", STGTY_STORAGE, 0}}));
        CComPtr<IStorage> sub = OpenStorageOf(root, L"Sub");
        EXPECT_EQ(ReadStream(sub, L"b.txt"), "beta");
    }
    // Data descriptors: an archive written to a pipe.
    const std::string piped = dir / "piped.zip";
    ASSERT_EQ(RunCommand("cd " + tree + " && zip -q - a.txt > " + ShellQuote(piped)).status, 0);
    CComPtr<IStorage> root = OpenZip(piped);
    EXPECT_EQ(ReadStream(root, L"a.txt"), "alpha");
}

TEST_F(ZipStorageTest, PythonArchivesList) {
    struct Case {
        // Selects what the script makes, and names the archive file as well.
        const char* kind;
        // The first level only, in the order listed; a storage counts as size 0.
        std::vector<Element> root;
    } cases[] = {
        // Directory entries are no elements: "Only/" holds nothing else, so it is not listed.
        {"dirs", {{"D", STGTY_STORAGE, 0}, {"top.txt", STGTY_STREAM, 3}}},
        {"utf8", {{"Größe", STGTY_STORAGE, 0}, {"日本.txt", STGTY_STREAM, 2}}},
        {"twins", {{"Data", STGTY_STORAGE, 0}, {"other.txt", STGTY_STREAM, 1}}},
        {"backslash", {{"A", STGTY_STORAGE, 0}}},
    };
    const std::string fixtures =
        std::string(std::getenv("KE_TEST_SOURCE_DIR")) + "/tests/storage/zip_fixtures.py";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string archive = dir / (std::string(c.kind) + ".zip");
        ASSERT_EQ(RunCommand("python3 " + ShellQuote(fixtures) + " make " + c.kind + " " +
                             ShellQuote(archive))
                      .status,
                  0);
        CComPtr<IStorage> root = OpenZip(archive);
        EXPECT_EQ(List(root), c.root);
    }
}

// Names without the UTF-8 flag are CP437, as the zip format says: listed as Python's zipfile
// reads them, each opening its own entry. Names written here carry the flag, so other tools
// read them as they were given, and the CP437 name of an entry rewritten in place stays.
TEST_F(ZipStorageTest, NamesWithoutTheUtf8FlagAreCp437) {
    const std::string fixtures =
        std::string(std::getenv("KE_TEST_SOURCE_DIR")) + "/tests/storage/zip_fixtures.py";
    const std::string archive = dir / "cp437.zip";
    ASSERT_EQ(
        RunCommand("python3 " + ShellQuote(fixtures) + " make cp437 " + ShellQuote(archive)).status,
        0);
    {
        CComPtr<IStorage> root = OpenZip(archive);
        EXPECT_EQ(List(root), (std::vector<Element>{{"Größe", STGTY_STORAGE, 0},
                                                    {"plain.txt", STGTY_STREAM, 1}}));
        // The folder is opened by its decoded name, so lookups have to decode entry names in the
        // same way as listings do.
        CComPtr<IStorage> folder = OpenStorageOf(root, L"Größe");
        EXPECT_EQ(List(folder), (std::vector<Element>{{"Ü.txt", STGTY_STREAM, 1}}));
        EXPECT_EQ(ReadStream(folder, L"Ü.txt"), "u");
        WriteStream(folder, L"Ü.txt", "rewritten");
        WriteStream(root, L"Naïve.txt", "new");
    }
    // The number after each tab tells whether the entry carries the UTF-8 flag. The rewritten
    // entry keeps 0 along with its old name, and only the newly added one has 1.
    EXPECT_EQ(
        RunCommand("python3 " + ShellQuote(fixtures) + " names " + ShellQuote(archive)).output,
        "Größe/Ü.txt\t0\nplain.txt\t0\nNaïve.txt\t1\n");
    EXPECT_EQ(ZipRead(archive, "Größe/Ü.txt"), "rewritten");
    EXPECT_TRUE(UnzipTestPasses(archive));
}

// An entry declaring more than a stream may hold is refused before anything is read for it.
TEST_F(ZipStorageTest, AnEntryTooLargeForAStreamIsRefusedAndSaysWhy) {
    const char* root = std::getenv("KE_TEST_SOURCE_DIR");
    const std::string archive = dir / "declared.zip";
    // Works on a copy in the temporary folder, so the fixture itself is never opened as a storage.
    // Without the variable, the path is taken from the current folder.
    WriteBytes(archive, ReadBytes(std::string(root ? root : ".") +
                                  "/tests/fixtures/storage/declared_4g.zip"));
    CComPtr<IStorage> storage = OpenZip(archive);
    // 0xFFFFFFF0 is 4294967280, the number the message below must contain. It still fits the
    // 32-bit size field, whose highest value, 0xFFFFFFFF, is the zip64 marker. Listing such an
    // entry works; only opening it is refused.
    EXPECT_EQ(List(storage), (std::vector<Element>{{"a", STGTY_STREAM, 0xFFFFFFF0u}}));
    CComPtr<IStream> stream;
    const Reported reported =
        Report([&] { return storage->OpenStream(L"a", nullptr, 0, 0, &stream); });
    EXPECT_EQ(reported.hr, STG_E_INSUFFICIENTMEMORY);
    EXPECT_NE(reported.description.find("'a' of '" + win32::WideToUtf8(WinPath(archive)) +
                                        "' holds 4294967280 bytes"),
              std::string::npos)
        << reported.description;
    // A refused open must leave the caller's pointer empty.
    EXPECT_FALSE(stream);
}

TEST_F(ZipStorageTest, UnreadableFilesFailWhenUsed) {
    const std::string good = dir / "good.zip";
    MakeZip(good, {{"a.txt", std::string(3000, 'x')}});
    const auto bytes = ReadBytes(good);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> content;
    } cases[] = {
        {"empty", {}},
        {"no zip", Bytes("just some text, no archive at all")},
        {"truncated", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2)},
        {"corrupted",
         [&] {
             // Changes a copy, as `bytes` is the good archive that the truncated case is cut from.
             auto b = bytes;
             // The end record is 22 bytes long when the archive has no comment, so this is its
             // first byte: 'P', 0x50, becomes 0xAF and the record is no longer found.
             b[b.size() - 22] ^= 0xFF;  // the end-of-directory signature
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string archive = dir / "bad.zip";
        WriteBytes(archive, c.content);
        {
            // Opening succeeds even for these files; the error comes from the first call that
            // needs the entries.
            CComPtr<IStorage> root = OpenZip(archive);
            ASSERT_TRUE(root);
            CComPtr<IEnumSTATSTG> enumerator;
            EXPECT_EQ(root->EnumElements(0, nullptr, 0, &enumerator), KE_E_STD_EXCEPTION);
            CComPtr<IStream> stream;
            EXPECT_EQ(root->OpenStream(L"a.txt", nullptr, 0, 0, &stream), KE_E_STD_EXCEPTION);
        }
        // Checked after the root is released: a file that cannot be read must not get a
        // placeholder or be replaced by a new archive, so the empty file stays empty.
        EXPECT_EQ(ReadBytes(archive), c.content);
    }
}

}  // namespace
}  // namespace ke::storage::test
