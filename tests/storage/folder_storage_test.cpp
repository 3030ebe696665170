// The folder form, the factories, and the element names both forms refuse.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "platform/win32/codepage.h"
#include "storage/storage_hresults.h"
#include "storage/stream_limit.h"
#include "tests/storage/storage_fixture.h"
#include "tests/support/unblocked_call.h"

using ke::test::CallWithoutBlocking;
using ke::test::Report;
using ke::test::Reported;

namespace ke::storage::test {
namespace {

namespace fs = std::filesystem;

// Collects every path below the folder, relative to it, so a test can compare the whole state of
// the disk at once. Folders are in the set as well as files, as in {"Sub", "Sub/b.txt"}. A set is
// used because directory iteration has no specified order.
std::set<std::string> Tree(const fs::path& folder) {
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        paths.insert(fs::relative(entry.path(), folder).string());
    return paths;
}

// Gives each test an open folder storage over one file, a.txt, and one folder that is not empty,
// Sub with b.txt. Tests may change this tree freely, as SetUp builds it again for each of them.
class FolderStorageTest : public StorageTest {
protected:
    void SetUp() override {
        fs::create_directories(dir.path() / "root/Sub");
        WriteBytes(dir / "root/a.txt", Bytes("a"));
        WriteBytes(dir / "root/Sub/b.txt", Bytes("b"));
        root = OpenFolder(dir / "root");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use root
        // without checking it for null.
        ASSERT_TRUE(root);
    }
    CComPtr<IStorage> root;
};

TEST_F(FolderStorageTest, ListsFilesAndFoldersButNeverDots) {
    // Comparing the complete vector fixes the order and the count too: a "." or ".." entry would
    // make it fail. A storage reports size 0.
    EXPECT_EQ(List(root),
              (std::vector<Element>{{"a.txt", STGTY_STREAM, 1}, {"Sub", STGTY_STORAGE, 0}}));
    // Both names are spelled in another case than on the disk (Sub, b.txt), so the lookup has to
    // ignore case even on a file system that does not.
    CComPtr<IStorage> sub = OpenStorageOf(root, L"sub");
    EXPECT_EQ(ReadStream(sub, L"B.TXT"), "b");
}

TEST_F(FolderStorageTest, CreateStorageMakesTheFolderSoStreamsLand) {
    {
        // The inner scope drops this reference before the file is read back from the disk below.
        CComPtr<IStorage> made;
        ASSERT_EQ(root->CreateStorage(L"New", STGM_READWRITE, 0, 0, &made), S_OK);
        // The folder is on the disk as soon as CreateStorage returns, while the storage is still
        // open and before any stream is written into it.
        EXPECT_TRUE(fs::is_directory(dir.path() / "root/New"));
        WriteStream(made, L"f.txt", "saved");
    }
    EXPECT_EQ(ReadBytes(dir / "root/New/f.txt"), Bytes("saved"));
    CComPtr<IStorage> again;
    // "new" collides with the existing "New", since names that differ only in case are the same
    // element. Mode 0 does not ask for replacement, so the call fails.
    EXPECT_EQ(root->CreateStorage(L"new", 0, 0, 0, &again), KE_E_STG_STORAGE_EXISTS);
}

TEST_F(FolderStorageTest, DestroyAndRenameFollowTheDisk) {
    EXPECT_EQ(root->DestroyElement(L"Sub"), KE_E_STG_REMOVE_FAILED);  // not empty
    // The refused call must not have removed part of the content before it gave up.
    EXPECT_TRUE(fs::exists(dir.path() / "root/Sub/b.txt"));
    EXPECT_EQ(root->DestroyElement(L"none"), KE_E_STG_NO_ELEMENT);
    // The new name is taken although it differs from Sub in case and belongs to a folder while the
    // source is a file.
    EXPECT_EQ(root->RenameElement(L"a.txt", L"SUB"), KE_E_STG_NAME_IN_USE);
    EXPECT_EQ(root->RenameElement(L"a.txt", L"c.txt"), S_OK);
    // A missing source gives the general E_FAIL here, not the KE_E_STG_NO_ELEMENT that
    // DestroyElement returns for the same name.
    EXPECT_EQ(root->RenameElement(L"none", L"d.txt"), E_FAIL);
    // The only trace of the five calls above is a.txt having become c.txt; the four refused ones
    // changed nothing.
    EXPECT_EQ(Tree(dir.path() / "root"), (std::set<std::string>{"Sub", "Sub/b.txt", "c.txt"}));
    CComPtr<IStorage> sub = OpenStorageOf(root, L"Sub");
    // With b.txt gone Sub is empty, which lets the DestroyElement that failed at the start of the
    // test succeed. The test's own reference to Sub is released first.
    ASSERT_EQ(sub->DestroyElement(L"b.txt"), S_OK);
    sub.Release();
    EXPECT_EQ(root->DestroyElement(L"Sub"), S_OK);
    EXPECT_EQ(Tree(dir.path() / "root"), (std::set<std::string>{"c.txt"}));
}

// A stream whose file the user may not write (mode 0444, the read-only attribute) is never
// written back: the file keeps its content and mode, whatever the stream held.
TEST_F(FolderStorageTest, AReadOnlyFileIsNotReplaced) {
    fs::permissions(dir.path() / "root/a.txt", fs::perms(0444));
    WriteStream(root, L"a.txt", "changed");
    EXPECT_EQ(ReadBytes(dir / "root/a.txt"), Bytes("a"));
    EXPECT_EQ(fs::status(dir.path() / "root/a.txt").permissions(), fs::perms(0444));
    EXPECT_EQ(Tree(dir.path() / "root"), (std::set<std::string>{"a.txt", "Sub", "Sub/b.txt"}));
}

// A folder storage lists names that are not UTF-8 as distinct elements that open their own
// files, and never lists a name that holds a backslash.
TEST_F(FolderStorageTest, EveryListedNameOpensItsOwnFile) {
    WriteBytes(dir / "root/caf\xE9.txt", Bytes("acute"));
    WriteBytes(dir / "root/caf\xE8.txt", Bytes("grave"));
    WriteBytes(dir / "root/..\\x.velm", Bytes("beside"));
    std::set<std::string> contents;
    for (const Element& element : List(root)) {
        if (element.type != STGTY_STREAM)
            continue;
        contents.insert(ReadStream(root, win32::NameFromDisk(element.name).c_str()));
    }
    EXPECT_EQ(contents, (std::set<std::string>{"a", "acute", "grave"}));
    WriteStream(root, win32::NameFromDisk("caf\xE9.txt").c_str(), "written");
    EXPECT_EQ(ReadBytes(dir / "root/caf\xE9.txt"), Bytes("written"));
    EXPECT_EQ(ReadBytes(dir / "root/caf\xE8.txt"), Bytes("grave"));
}

// A folder, a FIFO or a device is no stream: opening one fails at once.
TEST_F(FolderStorageTest, AFolderIsNoStream) {
    ASSERT_EQ(::mkfifo((dir.path() / "root" / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.path() / "root" / "zero");
    for (const wchar_t* name : {L"Sub", L"fifo", L"zero"}) {
        CComPtr<IStream> stream;
        EXPECT_EQ(
            CallWithoutBlocking(dir.path() / "root" / "fifo",
                                [&] { return root->OpenStream(name, nullptr, 0, 0, &stream); }),
            KE_E_STM_FILE_ACCESS);
    }
    CComPtr<IStorage> storage;
    EXPECT_EQ(root->OpenStorage(L"a.txt", nullptr, 0, nullptr, 0, &storage), S_OK);
}

// A file that a stream cannot hold whole (beyond 32 bits, or beyond the memory limit) is never
// loaded cut short: the load fails and says why. Sparse files, so nothing large is written.
TEST_F(FolderStorageTest, FilesTooLargeForAStreamFailToLoadAndSayWhy) {
    // The first size is 4294967301, whose low 32 bits are just 5, so a length cut to 32 bits would
    // pass for a tiny file. The second is one byte over the memory limit, the smallest size that
    // has to fail on that account.
    for (const std::uint64_t size : {(std::uint64_t{4} << 30) + 5, StreamMemoryLimit() + 1}) {
        const std::string name = "big" + std::to_string(size) + ".bin";
        { std::ofstream(dir / ("root/" + name)); }
        // resize_file needs an existing file, hence the empty one made and closed just before; it
        // then sets the length without any content being written.
        fs::resize_file(dir.path() / "root" / name, size);
        const std::wstring wide = win32::Utf8ToWide(name);
        const std::vector<Element> listed = List(root);
        // The listing must still show the file with its full 64-bit size although it cannot be
        // opened. The element is searched for because a.txt and Sub are listed too.
        EXPECT_NE(std::find(listed.begin(), listed.end(), Element{name, STGTY_STREAM, size}),
                  listed.end());
        CComPtr<IStream> stream;
        const Reported reported =
            Report([&] { return root->OpenStream(wide.c_str(), nullptr, 0, 0, &stream); });
        EXPECT_EQ(reported.hr, KE_E_STM_FILE_ACCESS);
        // Only this part of the message is fixed: the file name, its size and the limit. Text
        // around it may change without breaking the test.
        EXPECT_NE(reported.description.find(name + " holds " + std::to_string(size) +
                                            " bytes, more than the " +
                                            std::to_string(StreamMemoryLimit()) + " bytes"),
                  std::string::npos)
            << reported.description;
        EXPECT_FALSE(stream);
        fs::remove(dir.path() / "root" / name);
    }
}

// Names that would leave their storage are refused by both forms and touch nothing, not even
// the sentinel file beside the root.
TEST_F(StorageTest, NamesNeverLeaveTheirStorage) {
    fs::create_directories(dir.path() / "folder");
    // The sentinel lies beside both root.zip and the folder root, so "..\sentinel.txt" resolved
    // from the folder would hit exactly this file.
    WriteBytes(dir / "sentinel.txt", Bytes("sentinel"));
    const std::string archive = dir / "root.zip";
    MakeZip(archive, {{"in.txt", "in"}});
    const std::vector<std::pair<const char*, CComPtr<IStorage>>> roots = {
        {"zip", OpenZip(archive)}, {"folder", OpenFolder(dir / "folder")}};
    // Besides empty and dot names, these climb out, start at a root or carry a drive prefix.
    // "a\..\..\sentinel.txt" goes down one level and up two, so it ends one level above the
    // storage.
    const wchar_t* refused[] = {L"",
                                L".",
                                L"..",
                                L"..\\x",
                                L"..\\sentinel.txt",
                                L"a\\..\\..\\sentinel.txt",
                                L"\\sentinel.txt",
                                L"C:x"};
    for (const auto& [form, root] : roots) {
        for (const wchar_t* name : refused) {
            SCOPED_TRACE(std::string(form) + " " + win32::WideToUtf8(name));
            CComPtr<IStream> stream;
            CComPtr<IStorage> storage;
            // The code follows the kind of call, not the reason: stream calls answer NO_STREAM,
            // storage calls NO_STORAGE and element calls NO_ELEMENT, even where the call would
            // create something.
            EXPECT_EQ(root->CreateStream(name, 0, 0, 0, &stream), KE_E_STG_NO_STREAM);
            EXPECT_EQ(root->OpenStream(name, nullptr, 0, 0, &stream), KE_E_STG_NO_STREAM);
            EXPECT_EQ(root->CreateStorage(name, 0, 0, 0, &storage), KE_E_STG_NO_STORAGE);
            EXPECT_EQ(root->OpenStorage(name, nullptr, 0, nullptr, 0, &storage),
                      KE_E_STG_NO_STORAGE);
            EXPECT_EQ(root->DestroyElement(name), KE_E_STG_NO_ELEMENT);
            // The new names here and in the next call are valid, so the refusal can only come from
            // the source name.
            EXPECT_EQ(root->RenameElement(name, L"renamed"), KE_E_STG_NO_ELEMENT);
            EXPECT_EQ(root->MoveElementTo(name, root, L"moved", STGMOVE_COPY), KE_E_STG_NO_ELEMENT);
        }
        SCOPED_TRACE(form);
        // Names that stay inside: a path below the storage, and "*" taken literally.
        CComPtr<IStorage> a;
        ASSERT_EQ(root->CreateStorage(L"a", 0, 0, 0, &a), S_OK);
        // A forward slash separates path parts as a backslash does. The stream is written through
        // the root and read back through the sub-storage held in a.
        WriteStream(root, L"a/b", "nested");
        WriteStream(root, L"*", "star");
        EXPECT_EQ(ReadStream(a, L"b"), "nested");
        // "." is refused as a whole name but drops out inside a path: a\.\b is a\b.
        EXPECT_EQ(ReadStream(root, L"a\\.\\b"), "nested");
        EXPECT_EQ(root->DestroyElement(L"*"), S_OK);
        EXPECT_EQ(ReadStream(a, L"b"), "nested");  // "*" deleted nothing else
    }
    EXPECT_EQ(ReadBytes(dir / "sentinel.txt"), Bytes("sentinel"));
    // The exact tree shows that no refused name left anything behind: there is no "renamed" or
    // "moved", and only a and its stream b were added to the folder.
    EXPECT_EQ(Tree(dir.path()), (std::set<std::string>{"folder", "folder/a", "folder/a/b",
                                                       "root.zip", "sentinel.txt"}));
}

TEST_F(StorageTest, ZipFactoryCreatesOpensAndAddsFiles) {
    const std::string archive = dir / "made.zip";
    WriteBytes(archive, Bytes("not touched"));
    CComPtr<IStorage> root;
    const std::wstring path = WinPath(archive);
    const std::string narrow = win32::WideToUtf8(path);
    EXPECT_EQ(Report([&] { return zipFactory->Create(CComBSTR(path.c_str()), 0, &root); }),
              (Reported{KE_E_STG_PATH_EXISTS, "Framework error: The storage " + narrow +
                                                  " cannot be created: the path exists."}));
    EXPECT_EQ(ReadBytes(archive), Bytes("not touched"));
    root = CreateZip(archive, STGM_CREATE);
    root.Release();
    EXPECT_EQ(ZipNames(archive), (std::vector<std::string>{"Ignore"}));

    const std::wstring missing = WinPath(dir / "missing.zip");
    EXPECT_EQ(zipFactory->Open(CComBSTR(missing.c_str()), 0, &root), KE_E_STG_PATH_NOT_FOUND);
    // Paths whose canonical form is the root of the file system, or nothing at all.
    for (const wchar_t* empty : {L"\\", L"\\tmp\\..\\..", L""})
        EXPECT_EQ(zipFactory->Open(CComBSTR(empty), 0, &root), KE_E_STG_PATH_NOT_FOUND)
            << win32::WideToUtf8(empty);

    fs::create_directories(dir.path() / "in");
    WriteBytes(dir / "in/data.bin", Bytes("first"));
    WriteBytes(dir / "in/empty.bin", {});
    const CComBSTR target(path.c_str());
    EXPECT_EQ(zipFactory->AddFile(target, CComBSTR(WinPath(dir / "in/data.bin").c_str())), S_OK);
    WriteBytes(dir / "in/data.bin", Bytes("second"));
    EXPECT_EQ(zipFactory->AddFile(target, CComBSTR(WinPath(dir / "in/data.bin").c_str())), S_OK);
    EXPECT_EQ(zipFactory->AddFile(target, CComBSTR(WinPath(dir / "in/empty.bin").c_str())), S_OK);
    // A missing file, a FIFO and a device are refused at once.
    ASSERT_EQ(::mkfifo((dir.path() / "in/fifo").c_str(), 0600), 0);
    for (const std::wstring& refused :
         {WinPath(dir / "in/gone.bin"), WinPath(dir / "in/fifo"), std::wstring(L"/dev/zero")}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(CallWithoutBlocking(dir.path() / "in/fifo",
                                      [&] {
                                          return Report([&] {
                                              return zipFactory->AddFile(target,
                                                                         CComBSTR(refused.c_str()));
                                          });
                                      }),
                  (Reported{E_FAIL, "Unspecified error"}));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "ZIP: Cannot open file " + win32::WideToUtf8(refused) + "\r\n");
    }
    EXPECT_EQ(ZipNames(archive), (std::vector<std::string>{"Ignore", "data.bin"}));
    EXPECT_EQ(ZipRead(archive, "data.bin"), "second");
}

TEST_F(StorageTest, FolderFactoryCreatesAndOpensFolders) {
    const std::wstring made = WinPath(dir / "made");
    CComPtr<IStorage> root;
    ASSERT_EQ(folderFactory->Create(CComBSTR(made.c_str()), 0, &root), S_OK);
    EXPECT_TRUE(fs::is_directory(dir.path() / "made"));
    WriteStream(root, L"x.txt", "x");
    root.Release();
    EXPECT_EQ(ReadBytes(dir / "made/x.txt"), Bytes("x"));
    EXPECT_EQ(folderFactory->Create(CComBSTR(made.c_str()), 0, &root), KE_E_STG_PATH_EXISTS);
    // Create makes the last level only. Here the parent made\x does not exist, so the path counts
    // as not found and no chain of folders is built.
    EXPECT_EQ(folderFactory->Create(CComBSTR((made + L"\\x\\y").c_str()), 0, &root),
              KE_E_STG_PATH_NOT_FOUND);
    EXPECT_EQ(folderFactory->Open(CComBSTR((made + L"\\none").c_str()), 0, &root),
              KE_E_STG_PATH_NOT_FOUND);
    EXPECT_EQ(folderFactory->Open(CComBSTR(L"\\"), 0, &root), KE_E_STG_PATH_NOT_FOUND);
    // A trailing separator names the same folder.
    ASSERT_EQ(folderFactory->Open(CComBSTR((made + L"\\").c_str()), 0, &root), S_OK);
    EXPECT_EQ(ReadStream(root, L"x.txt"), "x");
    // A file opens and lists nothing.
    ASSERT_EQ(folderFactory->Open(CComBSTR((made + L"\\x.txt").c_str()), 0, &root), S_OK);
    EXPECT_TRUE(List(root).empty());
}

TEST_F(StorageTest, ObjectsAnswerTheirInterfacesOnly) {
    CComPtr<IStorage> root = CreateZip(dir / "qi.zip");
    WriteStream(root, L"s", "s");
    CComPtr<IStream> stream = OpenStreamOf(root, L"s");
    CComPtr<IEnumSTATSTG> enumerator;
    ASSERT_EQ(root->EnumElements(0, nullptr, 0, &enumerator), S_OK);
    // One question to one object: answered says whether QueryInterface succeeds, errorInfo whether
    // the object claims rich errors for that interface. In the table only an object's main
    // interface has errorInfo set: the stream answers ISequentialStream, but claims errors for
    // IStream alone.
    struct Case {
        IUnknown* object;
        const IID* iid;
        bool answered;
        bool errorInfo;  // InterfaceSupportsErrorInfo
    } cases[] = {
        {root, &uuidof<IStorage>(), true, true},
        {root, &uuidof<ISupportErrorInfo>(), true, false},
        {root, &uuidof<ISetSubsystemAccess>(), false, false},
        {root, &uuidof<IStream>(), false, false},
        {stream, &uuidof<IStream>(), true, true},
        {stream, &uuidof<ISequentialStream>(), true, false},
        {stream, &uuidof<IStorage>(), false, false},
        {enumerator, &uuidof<IEnumSTATSTG>(), true, true},
        {zipFactory, &uuidof<IKeZipStorage>(), true, true},
        {zipFactory, &uuidof<IDispatch>(), true, false},
        {zipFactory, &uuidof<ISetSubsystemAccess>(), true, false},
        {folderFactory, &uuidof<IKeFileSystemStorage>(), true, true},
        {folderFactory, &uuidof<IKeZipStorage>(), false, false},
    };
    for (const Case& c : cases) {
        CComPtr<IUnknown> answer;
        // Only success or failure is compared, so the test does not fix the error code of a
        // refused interface.
        EXPECT_EQ(c.object->QueryInterface(*c.iid, reinterpret_cast<void**>(&answer)) == S_OK,
                  c.answered);
        CComPtr<ISupportErrorInfo> support;
        ASSERT_EQ(c.object->QueryInterface(uuidof<ISupportErrorInfo>(),
                                           reinterpret_cast<void**>(&support)),
                  S_OK);
        // The question is also put for interfaces the object does not answer, and S_FALSE is
        // expected there.
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(*c.iid), c.errorInfo ? S_OK : S_FALSE);
    }
}

}  // namespace
}  // namespace ke::storage::test
