// Deferred entries: every operation of the layer sees them as written, and they reach the
// archive in one rewrite.
#include <gtest/gtest.h>

#include "storage/zip_access.h"
#include "tests/storage/test_support.h"

namespace ke::storage {
namespace {

using test::Bytes;
using test::ReadBytes;
using test::RunCommand;
using test::ShellQuote;
using test::TempDir;
using test::WriteBytes;

// Appends the size to each name, so one comparison also shows which content an entry has:
// "Data\File.xml=8" is "replaced", while "old" would give 3.
std::vector<std::string> Names(const std::string& archive) {
    std::vector<ZipEntryInfo> entries;
    ZipListEntries(archive, entries);
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(e.name + "=" + std::to_string(e.size));
    return names;
}

// Starts each test with two entries in the file and two pending ones, one replacing a stored entry
// and one new.
class PendingTest : public ::testing::Test {
protected:
    void SetUp() override {
        archive = dir / "p.zip";
        ZipWriteEntry(archive, "Data\\File.xml", Bytes("old"));
        ZipWriteEntry(archive, "other.txt", Bytes("o"));
        // Taken after the direct writes and before the deferred ones, so equal bytes later prove
        // that nothing pending has reached the file.
        before = ReadBytes(archive);
        ZipWriteEntryDeferred(archive, "data\\FILE.XML", Bytes("replaced"));  // a case twin
        ZipWriteEntryDeferred(archive, "New\\n.txt", Bytes("n"));
        ZipWriteEntryDeferred(archive, "new\\N.TXT", Bytes("nn"));  // replaces the pending one
    }
    // Runs before the members are destroyed, so entries still pending are written while the folder
    // exists.
    void TearDown() override { ZipFlushDeferred(archive); }
    TempDir dir;
    std::string archive;
    std::vector<std::uint8_t> before;
};

TEST_F(PendingTest, ReadsSeeTheEntriesBeforeTheArchiveHasThem) {
    EXPECT_EQ(ReadBytes(archive), before);
    // The pending twin takes the place and the name of the stored entry, and the new entry comes
    // last. It has the spelling of the first deferred write and the 2 bytes of the second.
    EXPECT_EQ(Names(archive),
              (std::vector<std::string>{"Data\\File.xml=8", "other.txt=1", "New\\n.txt=2"}));
    EXPECT_TRUE(ZipEntryExists(archive, "NEW\\n.txt"));
    EXPECT_TRUE(ZipFolderHasEntries(archive, "new"));
    // Two stored entries and one new one; the pending replacement is not counted twice.
    EXPECT_EQ(ZipCountFilesInFolder(archive, ""), 3u);
    EXPECT_EQ(ZipCountFilesInFolder(archive, "New\\"), 1u);
    ZipEntryInfo info;
    ASSERT_TRUE(ZipFindEntrySize(archive, "DATA\\file.xml", info));
    EXPECT_EQ(info.name, "Data\\File.xml");  // the name the archive keeps
    EXPECT_EQ(info.size, 8u);
    ZipBytes content;
    ZipExtractEntryToMemory(archive, "data\\file.xml", content);
    EXPECT_EQ(content, Bytes("replaced"));
}

TEST_F(PendingTest, TheNextChangeWritesThemInTheSameRewrite) {
    ZipDeleteEntry(archive, "new\\n.txt");  // a pending entry, deleted in the same rewrite
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"Data\\File.xml=8", "other.txt=1"}));
    // unzip sees only the file itself, so these two checks prove that the other pending entry was
    // written too.
    EXPECT_EQ(RunCommand("unzip -tqq " + ShellQuote(archive)).status, 0);
    EXPECT_EQ(RunCommand("unzip -p " + ShellQuote(archive) + " Data/File.xml").output, "replaced");
}

TEST_F(PendingTest, FlushWritesThemInOrder) {
    ZipFlushDeferred(archive);
    EXPECT_NE(ReadBytes(archive), before);
    // unzip -Z1 prints the stored names in archive order: the replaced entry stays first and the
    // new one follows the old ones.
    EXPECT_EQ(RunCommand("unzip -Z1 " + ShellQuote(archive)).output,
              "Data/File.xml\nother.txt\nNew/n.txt\n");
    const auto flushed = ReadBytes(archive);
    ZipFlushDeferred(archive);  // nothing left
    EXPECT_EQ(ReadBytes(archive), flushed);
}

TEST(Pending, AZeroByteFileBecomesAnArchiveWhenRead) {
    TempDir dir;
    const std::string archive = dir / "zero.zip";
    WriteBytes(archive, {});
    ZipWriteEntryDeferred(archive, "a.txt", Bytes("a"));
    EXPECT_FALSE(ZipEntryExists(archive, "b.txt"));  // reading it writes the pending entry
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"a.txt=1"}));
    // The bad name is refused by the deferred call itself, not later when the entry would be
    // written.
    EXPECT_THROW(ZipWriteEntryDeferred(archive, "dir\\", Bytes("x")), ZipError);
}

// A session is kept only while the file is the same: a rewrite by anyone is seen at once.
TEST(ReadSession, FollowsEveryChangeOfTheFile) {
    TempDir dir;
    const std::string archive = dir / "s.zip";
    ZipWriteEntry(archive, "a.txt", Bytes("a"));
    // Reads the archive once before the outside change, so that a session exists which could go
    // stale.
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"a.txt=1"}));
    // The zip command changes the file without the layer's knowledge. echo adds a line break to
    // "hello", hence the size of 6 below.
    ASSERT_EQ(RunCommand("cd " + ShellQuote(dir.path().string()) +
                         " && echo hello > b.txt && zip -q s.zip b.txt")
                  .status,
              0);
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"a.txt=1", "b.txt=6"}));
    WriteBytes(archive, Bytes("no longer an archive"));
    // An answer from the earlier session would still list two entries; the new content has to be
    // noticed and refused.
    EXPECT_THROW(Names(archive), ZipError);
}

}  // namespace
}  // namespace ke::storage
