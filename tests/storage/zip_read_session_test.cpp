// Kept read sessions: a session serves only while the file at the path is the one it was made
// from, so every rewrite, replacement or change by anyone is seen at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "storage/zip_access.h"
#include "tests/storage/test_support.h"

namespace ke::storage {
namespace {

using test::Bytes;
using test::RunCommand;
using test::ShellQuote;
using test::TempDir;
using test::WriteBytes;

std::vector<std::string> Names(const std::string& archive) {
    std::vector<ZipEntryInfo> entries;
    ZipListEntries(archive, entries);
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(e.name + "=" + std::to_string(e.size));
    return names;
}

// Gives `path` the modification time of `model`, to the nanosecond.
void CopyModificationTime(const std::string& model, const std::string& path) {
    struct stat st {};
    ASSERT_EQ(::stat(model.c_str(), &st), 0);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(ReadSession, FollowsEveryChangeOfTheFile) {
    TempDir dir;
    const std::string archive = dir / "s.zip";
    ZipWriteEntry(archive, "a.txt", Bytes("a"));
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"a.txt=1"}));
    ASSERT_EQ(RunCommand("cd " + ShellQuote(dir.path().string()) +
                         " && echo hello > b.txt && zip -q s.zip b.txt")
                  .status,
              0);
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"a.txt=1", "b.txt=6"}));
    WriteBytes(archive, Bytes("no longer an archive"));
    EXPECT_THROW(Names(archive), ZipError);
}

// Another archive of the same size and modification time renamed over the path: only the
// file's identity tells the two apart.
TEST(ReadSession, AReplacedFileOfTheSameSizeAndTimeIsReadAnew) {
    TempDir dir;
    const std::string archive = dir / "s.zip";
    const std::string other = dir / "other.zip";
    ZipWriteEntry(archive, "a.txt", Bytes("a"));
    ZipWriteEntry(other, "b.txt", Bytes("b"));
    ASSERT_EQ(std::filesystem::file_size(archive), std::filesystem::file_size(other));
    CopyModificationTime(archive, other);
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"a.txt=1"}));
    std::filesystem::rename(other, archive);
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"b.txt=1"}));
    EXPECT_FALSE(ZipEntryExists(archive, "a.txt"));
}

}  // namespace
}  // namespace ke::storage
