// Enumeration, CopyTo and MoveElementTo across both forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "storage/storage_hresults.h"
#include "tests/storage/storage_fixture.h"

namespace ke::storage::test {
namespace {

namespace fs = std::filesystem;

// Each test starts from a fresh archive as source and an empty folder as target, so it may destroy
// elements freely, and results can be read back as plain files.
class CopyTest : public StorageTest {
protected:
    void SetUp() override {
        archive = dir / "src.zip";
        // The two outside entries and Ignore are ones a copy must not bring over. Entry order
        // matters too: MoveCopiesThenDestroysTheSource compares what is left in this order.
        MakeZip(archive, {{"a.txt", "alpha"},
                          {"empty.txt", ""},
                          {"Sub/b.txt", "beta"},
                          {"Sub/Deep/c.txt", "gamma"},
                          {"../escape.txt", "outside"},
                          {"/absolute.txt", "outside"},
                          {"Ignore", ""}});
        source = OpenZip(archive);
        fs::create_directories(dir.path() / "out");
        target = OpenFolder(dir / "out");
    }
    std::string archive;
    CComPtr<IStorage> source;
    CComPtr<IStorage> target;
};

TEST_F(StorageTest, EnumerationListsDirectChildrenOnce) {
    const std::string archive = dir / "enum.zip";
    // A is implied by two entries and must be listed once. Z.TXT differs from z.txt only in case,
    // so the first entry wins: the size listed below is 3 for zzz, not 4 for twin. Ignore and
    // Readme_Ignore.txt must not appear.
    MakeZip(archive, {{"A/x.txt", "x"},
                      {"A/B/y.txt", "yy"},
                      {"Ignore", ""},
                      {"z.txt", "zzz"},
                      {"Z.TXT", "twin"},
                      {"Readme_Ignore.txt", "hidden"}});
    CComPtr<IStorage> root = OpenZip(archive);
    CComPtr<IStream> open = OpenStreamOf(root, L"z.TXT");  // open children are listed first
    // The open stream comes back under the spelling it was opened with, z.TXT, and ahead of A
    // although its entry comes later in the archive.
    EXPECT_EQ(List(root),
              (std::vector<Element>{{"z.TXT", STGTY_STREAM, 3}, {"A", STGTY_STORAGE, 0}}));
    CComPtr<IStorage> a = OpenStorageOf(root, L"a");
    EXPECT_EQ(List(a), (std::vector<Element>{{"x.txt", STGTY_STREAM, 1}, {"B", STGTY_STORAGE, 0}}));
    CComPtr<IStorage> fresh;
    ASSERT_EQ(a->CreateStorage(L"Fresh", 0, 0, 0, &fresh), S_OK);  // not on the medium yet
    EXPECT_EQ(List(a).front(), (Element{"Fresh", STGTY_STORAGE, 0}));
}

TEST_F(StorageTest, EnumeratorNextSkipResetClone) {
    const std::string archive = dir / "e.zip";
    MakeZip(archive, {{"1", "a"}, {"2", "b"}, {"3", "c"}});
    CComPtr<IStorage> root = OpenZip(archive);
    CComPtr<IEnumSTATSTG> e;
    ASSERT_EQ(root->EnumElements(0, nullptr, 0, &e), S_OK);
    STATSTG st[5] = {};
    ULONG fetched = 99;
    // COM allows a null count only when one element is asked for.
    ASSERT_EQ(e->Next(1, st, nullptr), S_OK);
    CoTaskMemFree(st[0].pwcsName);
    CComPtr<IEnumSTATSTG> clone;
    // Cloned after one record was read, so that a clone which took over this position would return
    // 2 below and fail.
    ASSERT_EQ(e->Clone(&clone), S_OK);
    // Two of three records are left, so a request for five fills two slots and returns S_FALSE;
    // only those two names are there to free.
    EXPECT_EQ(e->Next(5, st, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(std::wstring(st[0].pwcsName), L"2");
    EXPECT_EQ(std::wstring(st[1].pwcsName), L"3");
    CoTaskMemFree(st[0].pwcsName);
    CoTaskMemFree(st[1].pwcsName);
    EXPECT_EQ(e->Next(1, st, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(clone->Next(1, st, &fetched), S_OK);  // the clone starts at the first record
    EXPECT_EQ(std::wstring(st[0].pwcsName), L"1");
    CoTaskMemFree(st[0].pwcsName);
    // One record is used up and two remain, so skipping five runs past the end and leaves nothing
    // for Next. After Reset, skipping exactly three still counts as a full success.
    EXPECT_EQ(clone->Skip(5), S_FALSE);
    EXPECT_EQ(clone->Next(1, st, &fetched), S_FALSE);
    EXPECT_EQ(clone->Reset(), S_OK);
    EXPECT_EQ(clone->Skip(3), S_OK);
}

TEST_F(CopyTest, CopyToWritesTheWholeTreeAndNothingOutside) {
    ASSERT_EQ(source->CopyTo(0, nullptr, nullptr, target), S_OK);
    target.Release();
    EXPECT_EQ(ReadBytes(dir / "out/a.txt"), Bytes("alpha"));
    EXPECT_EQ(ReadBytes(dir / "out/empty.txt"), Bytes(""));
    EXPECT_EQ(ReadBytes(dir / "out/Sub/b.txt"), Bytes("beta"));
    EXPECT_EQ(ReadBytes(dir / "out/Sub/Deep/c.txt"), Bytes("gamma"));
    // Taken literally, ../escape.txt would land beside out, and /absolute.txt would land in out if
    // only its slash were dropped; both places are checked.
    EXPECT_FALSE(fs::exists(dir.path() / "escape.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "out/absolute.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "out/Ignore"));
}

TEST_F(CopyTest, CopyReadsFromTheStartAndLeavesAClientsPosition) {
    CComPtr<IStream> held = OpenStreamOf(source, L"a.txt");
    LARGE_INTEGER three{};
    three.QuadPart = 3;
    // Holds a client's stream at offset 3 of alpha. A copy that read from there would write ha,
    // and one that moved this stream without restoring it would change what held reads later.
    ASSERT_EQ(held->Seek(three, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(source->CopyTo(0, nullptr, nullptr, target), S_OK);
    ASSERT_EQ(source->MoveElementTo(L"a.txt", target, L"moved.txt", STGMOVE_COPY), S_OK);
    EXPECT_EQ(ReadAll(held), "ha");  // still at 3
    target.Release();
    EXPECT_EQ(ReadBytes(dir / "out/a.txt"), Bytes("alpha"));
    EXPECT_EQ(ReadBytes(dir / "out/moved.txt"), Bytes("alpha"));
}

TEST_F(CopyTest, CopyReplacesStreamsAndMergesStorages) {
    // 26 bytes against the 5 of alpha: a copy that wrote without truncating would leave 21 old
    // bytes behind.
    WriteBytes(dir / "out/a.txt", Bytes("old content that is longer"));
    fs::create_directories(dir.path() / "out/Sub");
    WriteBytes(dir / "out/Sub/kept.txt", Bytes("kept"));
    ASSERT_EQ(source->CopyTo(0, nullptr, nullptr, target), S_OK);
    target.Release();
    EXPECT_EQ(ReadBytes(dir / "out/a.txt"), Bytes("alpha"));
    EXPECT_EQ(ReadBytes(dir / "out/Sub/kept.txt"), Bytes("kept"));
    EXPECT_EQ(ReadBytes(dir / "out/Sub/b.txt"), Bytes("beta"));
}

TEST_F(CopyTest, CopyRefusesItselfAndItsOwnSubStorages) {
    CComPtr<IStorage> sub = OpenStorageOf(source, L"Sub");
    // Deep lies two levels below source, so the refusal has to look further up from the target
    // than its direct parent.
    CComPtr<IStorage> deep = OpenStorageOf(sub, L"Deep");
    EXPECT_EQ(source->CopyTo(0, nullptr, nullptr, source), KE_E_STG_COPY_ONTO_SELF);
    EXPECT_EQ(source->CopyTo(0, nullptr, nullptr, deep), KE_E_STG_COPY_INTO_SELF);
    EXPECT_EQ(deep->CopyTo(0, nullptr, nullptr, source), S_OK);  // upwards is fine
}

TEST_F(CopyTest, MoveCopiesThenDestroysTheSource) {
    ASSERT_EQ(source->MoveElementTo(L"Sub", target, L"Moved", STGMOVE_MOVE), S_OK);
    ASSERT_EQ(source->MoveElementTo(L"empty.txt", target, L"e.txt", STGMOVE_MOVE), S_OK);
    ASSERT_EQ(source->MoveElementTo(L"a.txt", source, L"b.txt", STGMOVE_COPY), S_OK);
    EXPECT_EQ(source->MoveElementTo(L"none", target, L"x", STGMOVE_MOVE), KE_E_STG_NO_ELEMENT);
    source.Release();
    target.Release();
    EXPECT_EQ(ReadBytes(dir / "out/Moved/Deep/c.txt"), Bytes("gamma"));
    EXPECT_EQ(ReadBytes(dir / "out/e.txt"), Bytes(""));
    // Both Sub entries and empty.txt are gone, and the Ignore entry is gone as well. The two
    // outside entries are not under any moved element and stay.
    EXPECT_EQ(ZipNames(archive),
              (std::vector<std::string>{"a.txt", "../escape.txt", "/absolute.txt", "b.txt"}));
    EXPECT_EQ(ZipRead(archive, "b.txt"), "alpha");
}

TEST_F(CopyTest, MovingOntoItselfChangesNothing) {
    const auto before = ReadBytes(archive);
    // Names match without regard to case, so A.TXT is a.txt itself. Copying and then destroying
    // would delete the only copy, so the call must succeed without doing either.
    EXPECT_EQ(source->MoveElementTo(L"a.txt", source, L"A.TXT", STGMOVE_MOVE), S_OK);
    EXPECT_EQ(source->MoveElementTo(L"Sub", source, L"sub", STGMOVE_MOVE), S_OK);
    source.Release();
    EXPECT_EQ(ReadBytes(archive), before);
}

// Two factory opens of one archive or folder are two trees over the same elements: moving or
// copying an element onto itself through the other tree changes nothing, and copying a storage
// onto itself or into itself is refused, as through one tree.
TEST_F(StorageTest, OntoItselfThroughASecondRootChangesNothing) {
    const std::string archive = dir / "same.zip";
    MakeZip(archive, {{"s.txt", "s"}, {"Sub/b.txt", "b"}});
    fs::create_directories(dir.path() / "folder/Sub");
    WriteBytes(dir / "folder/s.txt", Bytes("s"));
    WriteBytes(dir / "folder/Sub/b.txt", Bytes("b"));
    const std::string folder = dir / "folder";
    struct Medium {
        const char* what;
        std::function<CComPtr<IStorage>()> open;
    } media[] = {
        {"archive", [&] { return OpenZip(archive); }},
        {"folder", [&] { return OpenFolder(folder); }},
    };
    for (const Medium& medium : media) {
        SCOPED_TRACE(medium.what);
        {
            // Both roots live only in this block. They are released before the medium is opened
            // again, so the final reads do not come from these trees.
            CComPtr<IStorage> first = medium.open();
            CComPtr<IStorage> second = medium.open();
            EXPECT_EQ(first->MoveElementTo(L"s.txt", second, L"S.TXT", STGMOVE_MOVE), S_OK);
            EXPECT_EQ(first->MoveElementTo(L"Sub", second, L"sub", STGMOVE_MOVE), S_OK);
            EXPECT_EQ(first->MoveElementTo(L"s.txt", second, L"s.txt", STGMOVE_COPY), S_OK);
            EXPECT_EQ(first->CopyTo(0, nullptr, nullptr, second), KE_E_STG_COPY_ONTO_SELF);
            // Reached through second, so first has to recognise its own sub-storage by what it
            // stands for, not by object identity.
            CComPtr<IStorage> sub = OpenStorageOf(second, L"SUB");
            EXPECT_EQ(first->CopyTo(0, nullptr, nullptr, sub), KE_E_STG_COPY_INTO_SELF);
            CComPtr<IStorage> firstSub = OpenStorageOf(first, L"Sub");
            EXPECT_EQ(firstSub->MoveElementTo(L"b.txt", sub, L"b.txt", STGMOVE_MOVE), S_OK);
        }
        CComPtr<IStorage> root = medium.open();
        EXPECT_EQ(ReadStream(root, L"s.txt"), "s");
        EXPECT_EQ(ReadStream(OpenStorageOf(root, L"Sub"), L"b.txt"), "b");
    }
    // The spelling is unchanged too: the moves to S.TXT and sub did not rename anything.
    EXPECT_EQ(ZipNames(archive), (std::vector<std::string>{"s.txt", "Sub/b.txt"}));

    // A folder root is also reached as a sub-folder of a root above it.
    CComPtr<IStorage> above = OpenFolder(folder);
    // Sub is a root here but a child in the tree of above, so the match cannot rest on a shared
    // root object.
    CComPtr<IStorage> inner = OpenFolder(dir / "folder/Sub");
    EXPECT_EQ(above->CopyTo(0, nullptr, nullptr, inner), KE_E_STG_COPY_INTO_SELF);
    EXPECT_EQ(OpenStorageOf(above, L"sub")->MoveElementTo(L"b.txt", inner, L"B.TXT", STGMOVE_MOVE),
              S_OK);
    EXPECT_EQ(ReadBytes(dir / "folder/Sub/b.txt"), Bytes("b"));
}

TEST_F(CopyTest, AFailedMoveKeepsTheSource) {
    // Into its own sub-storage: the copy is refused, so nothing is destroyed.
    CComPtr<IStorage> sub = OpenStorageOf(source, L"Sub");
    EXPECT_EQ(source->MoveElementTo(L"Sub", sub, L"Again", STGMOVE_MOVE), KE_E_STG_COPY_INTO_SELF);
    EXPECT_EQ(ReadStream(sub, L"b.txt"), "beta");
    // Onto a folder of the stream's name: the stream cannot be created.
    fs::create_directories(dir.path() / "out/a.txt");
    EXPECT_EQ(source->MoveElementTo(L"a.txt", target, L"a.txt", STGMOVE_MOVE), KE_E_STD_EXCEPTION);
    EXPECT_EQ(ReadStream(source, L"a.txt"), "alpha");
    // A copy whose element fails reports it.
    EXPECT_EQ(source->CopyTo(0, nullptr, nullptr, target), KE_E_STG_STREAM_EXISTS);
}

// A move destroys only what it copied: entries under the element that no listing shows (and
// so no copy reaches) make it refuse, naming the entry, before anything is copied; an entry of
// the storage's name that is not part of the storage stays.
TEST_F(StorageTest, AZipMoveRefusesWhatItCannotCopyAndKeepsWhatItDidNot) {
    using Entries = std::vector<std::pair<std::string, std::string>>;
    // The refused rows each hold one entry the copy would miss, such as Sub/A.TXT behind
    // Sub/a.txt. The expected text is the entry's path with backslashes for slashes. In the last
    // row Sub/IgnoreThis does not block the move, and the stream named Sub is no part of the
    // storage Sub.
    struct {
        const char* what;
        Entries entries;
        const wchar_t* element;
        const char* refused;  // the entry named, or null when the move goes ahead
    } const cases[] = {
        {"a name no element has",
         {{"Sub/a.txt", "a"}, {"Sub/../../x", "x"}},
         L"Sub",
         "Sub\\..\\..\\x"},
        {"an empty component", {{"Sub/a.txt", "a"}, {"Sub//x", "x"}}, L"Sub", "Sub\\\\x"},
        {"a hidden name",
         {{"Sub/a.txt", "a"}, {"Sub/Readme_Ignore.txt", "notes"}},
         L"Sub",
         "Sub\\Readme_Ignore.txt"},
        {"a case twin", {{"Sub/a.txt", "a"}, {"Sub/A.TXT", "twin"}}, L"Sub", "Sub\\A.TXT"},
        {"a file and a folder", {{"Sub/x", "file"}, {"Sub/X/y", "under"}}, L"Sub", "Sub\\X\\y"},
        {"a stream's twin", {{"t.txt", "t"}, {"T.TXT", "twin"}}, L"t.txt", "T.TXT"},
        {"placeholders and a stream of the storage's name",
         {{"Sub/a.txt", "a"}, {"Sub/IgnoreThis", ""}, {"Sub/Deep/b", "b"}, {"Sub", "not moved"}},
         L"Sub",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string archive = dir / "moved.zip";
        const std::string out = dir / "out";
        // The rows share one output path, so it is emptied for each; a leftover would break the
        // is_empty check.
        fs::remove_all(out);
        fs::create_directories(out);
        MakeZip(archive, c.entries);
        const std::vector<std::string> before = ZipNames(archive);
        {
            CComPtr<IStorage> source = OpenZip(archive);
            CComPtr<IStorage> target = OpenFolder(out);
            const HRESULT hr = source->MoveElementTo(c.element, target, L"Moved", STGMOVE_MOVE);
            if (c.refused) {
                EXPECT_EQ(hr, KE_E_STG_REMOVE_FAILED);
                EXPECT_NE(ke::test::TakeErrorDescription().find(c.refused), std::string::npos);
            } else {
                EXPECT_EQ(hr, S_OK) << ke::test::TakeErrorDescription();
            }
        }
        if (c.refused) {
            EXPECT_EQ(ZipNames(archive), before);
            // Not even an empty Moved folder may exist: the refusal comes before the target is
            // touched.
            EXPECT_TRUE(fs::is_empty(out));
        } else {
            // The entries below Sub have left, the placeholder included; the stream that shares
            // the name stays with its content.
            EXPECT_EQ(ZipNames(archive), (std::vector<std::string>{"Sub"}));
            EXPECT_EQ(ZipRead(archive, "Sub"), "not moved");
            EXPECT_EQ(ReadBytes(dir / "out/Moved/a.txt"), Bytes("a"));
            EXPECT_EQ(ReadBytes(dir / "out/Moved/Deep/b"), Bytes("b"));
        }
    }
}

}  // namespace
}  // namespace ke::storage::test
