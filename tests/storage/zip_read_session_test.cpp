// Kept read sessions: a session serves only while the file at the path is the one it was made
// from, so every rewrite, replacement or change by anyone is seen at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "storage/zip_access.h"
#include "tests/storage/test_support.h"
#include "tests/support/run_threads.h"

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

// More archives than sessions are kept, with a writer replacing them: every reader holds the
// session it reads for as long as it reads it, while the cache drops it or a newer one
// replaces it (run under the sanitizers).
TEST(ReadSession, ReadersHoldTheirSessionWhileTheCacheMovesOn) {
    TempDir dir;
    constexpr int kArchives = 24;
    constexpr int kEntries = 40;
    std::vector<std::string> archives;
    for (int a = 0; a < kArchives; ++a) {
        archives.push_back(dir / ("a" + std::to_string(a) + ".zip"));
        for (int e = 0; e < kEntries; ++e)
            ZipWriteEntry(archives.back(), "Sub\\e" + std::to_string(e), Bytes("content"));
    }
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread writer([&] {
        for (int round = 0; !done; ++round)
            ZipWriteEntry(archives[round % kArchives], "w", Bytes(std::to_string(round)));
    });
    ke::test::RunThreads(6, [&](int t) {
        std::vector<ZipEntryInfo> entries;
        ZipEntryInfo info;
        for (int i = 0; i < 400; ++i) {
            const std::string& archive = archives[(i * 7 + t) % kArchives];
            ZipListEntries(archive, entries);
            if (entries.size() < kEntries || !ZipFolderHasEntries(archive, "Sub") ||
                !ZipFindEntrySize(archive, "sub\\E3", info) || info.name != "Sub\\e3" ||
                info.size != 7)
                ++wrong;
        }
    });
    done = true;
    writer.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace ke::storage
