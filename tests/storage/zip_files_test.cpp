// Archive paths that name something other than a plain writable file: FIFOs, devices and
// folders, read-only archives, symbolic links, and names as long as a name may be.
#include <gtest/gtest.h>

// The storage interfaces first: <fcntl.h> defines names that they declare.
#include "storage/archive_file.h"
#include "storage/storage_hresults.h"
#include "storage/zip_access.h"
#include "tests/storage/storage_fixture.h"
#include "tests/support/unblocked_call.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>

namespace ke::storage::test {
namespace {

namespace fs = std::filesystem;

// Neither read nor written, and never waited for: every use fails at once, and the node
// stays what it was.
TEST_F(StorageTest, ANodeThatIsNoFileIsNoArchive) {
    const std::string fifo = dir / "fifo.zip";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir / "folder.zip";
    fs::create_directories(folder);
    std::vector<std::string> nodes = {fifo, folder};
    // A device node of its own (the null device), where the file system allows one.
    const std::string device = dir / "device.zip";
    if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
        nodes.push_back(device);
    for (const std::string& node : nodes) {
        SCOPED_TRACE(node);
        const auto type = fs::status(node).type();
        ke::test::CallWithoutBlocking(fifo, [&] {
            std::vector<ZipEntryInfo> entries;
            EXPECT_THROW(ZipListEntries(node, entries), ZipError);
            EXPECT_THROW(ZipWriteEntry(node, "x", Bytes("x")), ZipError);
            CComPtr<IStorage> root;
            const CComBSTR path(WinPath(node).c_str());
            EXPECT_EQ(zipFactory->Create(path, STGM_CREATE, &root), KE_E_STG_CANNOT_CREATE);
            ASSERT_EQ(zipFactory->Open(path, 0, &root), S_OK);
            CComPtr<IEnumSTATSTG> elements;
            EXPECT_EQ(root->EnumElements(0, nullptr, 0, &elements), KE_E_STD_EXCEPTION);
            CComPtr<IStream> stream;
            EXPECT_EQ(root->CreateStream(L"s", 0, 0, 0, &stream), KE_E_STD_EXCEPTION);
        });
        EXPECT_EQ(fs::status(node).type(), type);
    }
}

// An archive the user may not write (here: no write bit, which binds the superuser too) is
// never replaced: every write fails, those that report report access denied, and the file
// keeps its bytes and its mode.
TEST_F(StorageTest, AReadOnlyArchiveStaysAsItIs) {
    const std::string archive = dir / "read-only.zip";
    MakeZip(archive, {{"a.txt", "alpha"}, {"Sub/b.txt", "beta"}});
    ASSERT_EQ(::chmod(archive.c_str(), 0444), 0);
    const auto before = ReadBytes(archive);
    {
        CComPtr<IStorage> root = OpenZip(archive);
        WriteStream(root, L"new.txt", "lost at release");  // its write-back fails
        EXPECT_EQ(root->RenameElement(L"a.txt", L"c.txt"), STG_E_ACCESSDENIED);
        EXPECT_EQ(root->DestroyElement(L"Sub"), KE_E_STG_REMOVE_FAILED);
        EXPECT_EQ(ReadStream(root, L"a.txt"), "alpha");
    }
    CComPtr<IStorage> created;
    EXPECT_EQ(zipFactory->Create(CComBSTR(WinPath(archive).c_str()), STGM_CREATE, &created),
              KE_E_STG_CANNOT_CREATE);
    EXPECT_THROW(ZipWriteEntry(archive, "x", Bytes("x")), ZipAccessDenied);
    EXPECT_EQ(ReadBytes(archive), before);
    EXPECT_EQ(fs::status(archive).permissions(),
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"read-only.zip"});
}

// Writes through a symbolic link change the archive it names; the link stays a link.
TEST_F(StorageTest, AnArchiveReachedThroughALinkIsWrittenWhereTheLinkPoints) {
    fs::create_directories(dir.path() / "real");
    const std::string archive = dir / "real/archive.zip";
    MakeZip(archive, {{"a.txt", "alpha"}});
    ASSERT_EQ(::chmod(archive.c_str(), 0640), 0);
    const std::string link = dir / "link.zip";
    fs::create_symlink("real/archive.zip", link);
    {
        CComPtr<IStorage> root = OpenZip(link);
        WriteStream(root, L"b.txt", "beta");
        EXPECT_EQ(root->RenameElement(L"a.txt", L"c.txt"), S_OK);
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ZipNames(archive), (std::vector<std::string>{"c.txt", "b.txt"}));
    EXPECT_EQ(fs::status(archive).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    CComPtr<IStorage> created = CreateZip(link, STGM_CREATE);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ZipNames(archive), std::vector<std::string>{"Ignore"});
}

// A write leaves nothing but the archive, whatever the length of its name up to the longest
// the file system allows.
TEST_F(StorageTest, ArchivesWithTheLongestNamesAreWritable) {
    for (const std::size_t length : {243u, 249u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".zip";
        const std::string archive = dir / name;
        {
            CComPtr<IStorage> root = CreateZip(archive);
            ASSERT_TRUE(root);
            WriteStream(root, L"a.txt", "alpha");
        }
        EXPECT_EQ(ZipNames(archive), std::vector<std::string>{"a.txt"});
        EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{name});
        fs::remove(archive);
    }
}

// Create makes the archive whole in one step: without STGM_CREATE it never replaces what
// appeared at the path meanwhile, and a failed create leaves nothing behind.
TEST_F(StorageTest, CreateLeavesAWholeArchiveOrNothing) {
    const std::string archive = dir / "made.zip";
    EXPECT_NO_THROW(ZipCreateArchive(archive, "Ignore", false));
    EXPECT_EQ(ZipNames(archive), std::vector<std::string>{"Ignore"});
    EXPECT_THROW(ZipCreateArchive(archive, "Other", false), ZipError);
    EXPECT_EQ(ZipNames(archive), std::vector<std::string>{"Ignore"});

    CComPtr<IStorage> root;
    EXPECT_EQ(
        zipFactory->Create(CComBSTR(WinPath(dir / "missing/new.zip").c_str()), STGM_CREATE, &root),
        KE_E_STG_CANNOT_CREATE);
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"made.zip"});
}

}  // namespace
}  // namespace ke::storage::test
