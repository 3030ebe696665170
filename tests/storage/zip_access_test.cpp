/*
 * Exercises the zip access functions on real files in temporary folders and checks the results
 * both with the library's own readers and with unzip and Python. Small helpers turn results into
 * values that compare directly: names, contents, or the text of a thrown error. Names written with
 * backslashes are stored with slashes and listed with backslashes again, and lookups ignore case.
 * The tests on one thread come first; the last two run several threads against one archive and
 * gather failures under a mutex, to be checked after the threads have ended.
 */
#include "storage/zip_access.h"

#include "storage/stream_limit.h"
#include "tests/storage/test_support.h"
#include "tests/support/run_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

namespace ke::storage {
namespace {

using test::Bytes;
using test::ReadBytes;
using test::RunCommand;
using test::ShellQuote;
using test::TempDir;
using test::WriteBytes;

std::string Fixtures() {
    const char* root = std::getenv("KE_TEST_SOURCE_DIR");
    // Without the variable the path is relative, so the tests then have to start in the source
    // root.
    return std::string(root != nullptr ? root : ".") + "/tests/storage/zip_fixtures.py";
}

std::string Fixture(const std::string& name) {
    const char* root = std::getenv("KE_TEST_SOURCE_DIR");
    return std::string(root != nullptr ? root : ".") + "/tests/fixtures/storage/" + name;
}

// The text has to match the thrown message exactly. Codes from libzip (ZIP_ER_...) are shifted by
// kZipEngineCodeBase, which keeps them apart from small codes such as 3.
std::string ZipErrorText(int code) {
    return "Zip library returned an error. Error code: " + std::to_string(code);
}

// Turns an expected error into a string for EXPECT_EQ. A call that does not throw gives a text
// that matches no error message, and an exception not derived from std::runtime_error passes
// through and fails the test.
std::string Thrown(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

// A fixed seed gives the same bytes in every run. Random data hardly compresses, which the tests
// use to get entries of a predictable size in the archive.
std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(rng());
    }
    return bytes;
}

std::vector<std::uint8_t> Extract(const std::string& archive, const std::string& entry) {
    ZipBytes content;
    ZipExtractEntryToMemory(archive, entry, content);
    return content;
}

// Keeps the order of ZipListEntries, so a comparison with a list checks the order of the entries
// too.
std::vector<std::string> Names(const std::string& archive) {
    std::vector<ZipEntryInfo> entries;
    ZipListEntries(archive, entries);
    std::vector<std::string> names;
    for (const auto& e : entries) {
        names.push_back(e.name);
    }
    return names;
}

// Python's zipfile must see exactly these stored names and contents, deflated, CRCs intact.
std::string PythonCheck(
    const TempDir& dir, const std::string& archive,
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& expected) {
    std::string manifest;
    for (const auto& [name, content] : expected) {
        static const char* hex = "0123456789abcdef";
        // One line per entry: name, tab, content in hex. The content "x" of again.txt becomes 78,
        // so a tab, newline or zero byte in the content cannot break the line format.
        manifest += name + "\t";
        for (std::uint8_t b : content) {
            manifest += hex[b >> 4];
            manifest += hex[b & 15];
        }
        manifest += "\n";
    }
    WriteBytes(dir / "manifest.txt", Bytes(manifest));
    // Returns the output and not the status, so a failed comparison with "OK\n" shows what the
    // script reported, including a Python traceback through 2>&1.
    return RunCommand("python3 " + ShellQuote(Fixtures()) + " check " + ShellQuote(archive) + " " +
                      ShellQuote(dir / "manifest.txt") + " 2>&1")
        .output;
}

// Returns void because ASSERT_EQ needs it. A failure leaves this helper but not the calling test,
// which goes on with its next statement.
void MakePythonFixture(const std::string& kind, const std::string& archive) {
    // kind goes into the shell line unquoted and therefore has to be a plain word.
    auto result = RunCommand("python3 " + ShellQuote(Fixtures()) + " make " + kind + " " +
                             ShellQuote(archive) + " 2>&1");
    ASSERT_EQ(result.status, 0) << result.output;
}

TEST(ZipAccess, WrittenArchivePassesUnzipAndPython) {
    TempDir dir;
    std::string archive = dir / "out.zip";
    auto big = RandomBytes(1 << 20, 1);
    auto text = Bytes(std::string(100000, 'k'));
    ZipAddEmptyEntry(archive, "Ignore");
    ZipWriteEntry(archive, "Data\\Sub\\big.bin", big);
    ZipWriteEntry(archive, "Data\\text.txt", text);
    ZipWriteEntry(archive, "Größe.txt", Bytes("ü"));
    ZipWriteEntry(archive, "empty.txt", {});

    auto unzip = RunCommand("unzip -t " + ShellQuote(archive) + " 2>&1");
    EXPECT_EQ(unzip.status, 0) << unzip.output;
    EXPECT_EQ(PythonCheck(dir, archive,
                          {{"Ignore", {}},
                           {"Data/Sub/big.bin", big},
                           {"Data/text.txt", text},
                           {"Größe.txt", Bytes("ü")},
                           {"empty.txt", {}}}),
              "OK\n");

    // The lookup differs from the written name in case, while the stored name has slashes.
    EXPECT_EQ(Extract(archive, "data\\sub\\BIG.bin"), big);
    EXPECT_TRUE(Extract(archive, "empty.txt").empty());
    // Level 9 on repetitive text: far below the input.
    ZipEntryInfo info;
    ASSERT_TRUE(ZipFindEntrySize(archive, "DATA\\TEXT.TXT", info));
    EXPECT_EQ(info.name, "Data\\text.txt");
    EXPECT_EQ(info.size, text.size());
    // big is random and stays near 1048576 bytes, so the 4000 spare bytes have to hold the 100000
    // bytes of text and the headers of five entries. Text stored without compression would break
    // the limit.
    EXPECT_LT(std::filesystem::file_size(archive), big.size() + 4000);
}

TEST(ZipAccess, RewritingAnEntryInAnyCaseLeavesOneEntryUnderItsStoredName) {
    TempDir dir;
    std::string archive = dir / "a.zip";
    ZipWriteEntry(archive, "Data\\File.XML", Bytes("old"));
    ZipWriteEntry(archive, "other", Bytes("o"));
    ZipWriteEntry(archive, "data\\file.xml", Bytes("new content"));
    ZipWriteEntry(archive, "DATA/FILE.XML", Bytes("newest"));

    // Three writes reach one entry. It keeps the spelling and place of the first write and takes
    // the content of the last, so "other" stays second.
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"Data\\File.XML", "other"}));
    EXPECT_EQ(Extract(archive, "Data\\File.XML"), Bytes("newest"));
    EXPECT_EQ(
        PythonCheck(dir, archive, {{"Data/File.XML", Bytes("newest")}, {"other", Bytes("o")}}),
        "OK\n");
}

TEST(ZipAccess, DeletingTheLastEntryLeavesAValidEmptyArchive) {
    TempDir dir;
    std::string archive = dir / "a.zip";
    ZipAddEmptyEntry(archive, "Ignore");
    ZipDeleteEntry(archive, "ignore");

    ASSERT_TRUE(std::filesystem::exists(archive));
    // 22 bytes is a zip end record alone, without a comment: no local headers and no directory
    // entries are left.
    EXPECT_EQ(std::filesystem::file_size(archive), 22u);
    EXPECT_EQ(PythonCheck(dir, archive, {}), "OK\n");
    EXPECT_TRUE(Names(archive).empty());
    EXPECT_EQ(ZipCountFilesInFolder(archive, ""), 0u);
    EXPECT_FALSE(ZipFolderHasEntries(archive, ""));

    // The empty archive has to accept entries again, not just open.
    ZipWriteEntry(archive, "again.txt", Bytes("x"));
    EXPECT_EQ(PythonCheck(dir, archive, {{"again.txt", Bytes("x")}}), "OK\n");
}

// Archives that hold no zip directory: the count says "no files", everything else that reads
// fails with code 3, and the file stays as it was. Only the empty file can be written to.
TEST(ZipAccess, FilesWithoutAZipDirectory) {
    TempDir dir;
    std::string good = dir / "good.zip";
    ZipWriteEntry(good, "a.txt", RandomBytes(5000, 2));
    ZipWriteEntry(good, "b.txt", RandomBytes(5000, 3));
    auto goodBytes = ReadBytes(good);

    // The two random entries make the file longer than 10000 bytes, so cutting it in half loses
    // the central directory and the end record, which stand at the end.
    auto truncated =
        std::vector<std::uint8_t>(goodBytes.begin(), goodBytes.begin() + goodBytes.size() / 2);
    auto badDirectory = goodBytes;
    // The end record's offset of the central directory points past the file.
    std::fill(badDirectory.end() - 6, badDirectory.end() - 2, 0x7F);

    struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool writable;
    } const cases[] = {
        {"empty", {}, true},
        {"text", Bytes("this is a plain text file and no zip archive at all\n"), false},
        {"truncated", truncated, false},
        {"bad-directory", badDirectory, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir / (std::string(c.name) + ".zip");
        WriteBytes(path, c.bytes);
        const std::string code3 = ZipErrorText(3);

        EXPECT_EQ(ZipCountFilesInFolder(path, ""), 0u);
        EXPECT_EQ(ZipCountFilesInFolder(path, "a"), 0u);
        EXPECT_EQ(Thrown([&] { ZipFolderHasEntries(path, ""); }), code3);
        EXPECT_EQ(Thrown([&] { ZipEntryExists(path, "a.txt"); }), code3);
        EXPECT_EQ(Thrown([&] { Names(path); }), code3);
        EXPECT_EQ(Thrown([&] { Extract(path, "a.txt"); }), code3);
        ZipEntryInfo info;
        EXPECT_EQ(Thrown([&] { ZipFindEntrySize(path, "a.txt", info); }), code3);
        // An empty file is treated as an archive without entries, so there is nothing to delete
        // and no error. The other three cases are refused.
        EXPECT_EQ(Thrown([&] { ZipDeleteEntry(path, "a.txt"); }),
                  c.writable ? "<nothing thrown>" : code3);
        // Comes before the writes below, so it proves that neither the reads nor the delete
        // touched the file.
        EXPECT_EQ(ReadBytes(path), c.bytes);

        if (c.writable) {
            ZipAddEmptyEntry(path, "Ignore");
            EXPECT_EQ(Names(path), std::vector<std::string>{"Ignore"});
        } else {
            EXPECT_EQ(Thrown([&] { ZipAddEmptyEntry(path, "Ignore"); }), code3);
            EXPECT_EQ(Thrown([&] { ZipRenamePrefix(path, "a", "b"); }), code3);
            EXPECT_EQ(ReadBytes(path), c.bytes);
        }
    }
}

TEST(ZipAccess, MissingArchiveIsReadAsAFailureAndWrittenAsANewArchive) {
    TempDir dir;
    std::string path = dir / "missing.zip";
    for (auto action : std::vector<std::function<void()>>{[&] { ZipCountFilesInFolder(path, ""); },
                                                          [&] { ZipEntryExists(path, "x"); },
                                                          [&] { Names(path); }}) {
        // Here the count throws too, unlike for a file that exists but has no zip directory, where
        // it answers 0.
        EXPECT_EQ(Thrown(action), ZipErrorText(kZipEngineCodeBase + ZIP_ER_NOENT));
    }
    // Deleting from a missing archive is silent and must not create the file.
    ZipDeleteEntry(path, "x");
    EXPECT_FALSE(std::filesystem::exists(path));
    // A new archive is created, but not the folders above it.
    EXPECT_THROW(ZipAddEmptyEntry(dir / "no\\such\\folder\\a.zip", "x"), ZipError);
}

TEST(ZipAccess, CorruptedEntryDataFailsToExtract) {
    TempDir dir;
    std::string archive = dir / "a.zip";
    auto content = RandomBytes(20000, 4);
    ZipWriteEntry(archive, "x.bin", content);
    ZipWriteEntry(archive, "y.txt", Bytes("fine"));
    auto bytes = ReadBytes(archive);
    // Local header (30 bytes) + name "x.bin": the deflated data follows.
    for (std::size_t i = 30 + 5 + 100; i < 30 + 5 + 110; ++i) {
        // XOR with a value other than zero changes each of the ten bytes for certain.
        bytes[i] ^= 0x5A;
    }
    WriteBytes(archive, bytes);

    // The names come from the intact central directory, so the damage shows when x.bin is
    // extracted and not when the archive is listed.
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"x.bin", "y.txt"}));
    EXPECT_THROW(Extract(archive, "x.bin"), ZipError);
    EXPECT_EQ(Extract(archive, "y.txt"), Bytes("fine"));
}

TEST(ZipAccess, MissingEntryMessageNamesEntryAndArchiveAsGiven) {
    TempDir dir;
    std::string native = dir / "a.zip";
    ZipAddEmptyEntry(native, "Ignore");
    // The file is opened through a path with backslashes, and the message has to repeat that
    // spelling and not the native one.
    std::string windows = native;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    EXPECT_EQ(Thrown([&] { Extract(windows, "x.bin"); }),
              "File 'x.bin' was not found in '" + windows + "'.");
    EXPECT_EQ(Thrown([&] { ZipRenameEntry(windows, "x.bin", "y.bin"); }),
              "File 'x.bin' was not found in '" + windows + "'.");
    // Starts with old values to show that a miss clears both fields, so a caller cannot take the
    // size of an earlier lookup for this one.
    ZipEntryInfo info{"stale", 7};
    EXPECT_FALSE(ZipFindEntrySize(windows, "x.bin", info));
    EXPECT_EQ(info.name, "");
    EXPECT_EQ(info.size, 0u);
}

// A 101-byte archive whose one entry "a" declares 0xFFFFFFF0 bytes and holds 1: the declared
// size decides nothing but the refusal; the data that arrives decides the rest.
TEST(ZipAccess, DeclaredEntrySizesAreNeverTrusted) {
    TempDir dir;
    const std::string archive = dir / "declared.zip";
    const auto hostile = ReadBytes(Fixture("declared_4g.zip"));
    // 101 bytes are the local header (30), name (1) and data (1), the directory entry (46 and 1
    // for the name) and the end record (22). The offsets below rely on this layout without extra
    // fields.
    ASSERT_EQ(hostile.size(), 101u);
    WriteBytes(archive, hostile);
    std::vector<ZipEntryInfo> entries;
    ZipListEntries(archive, entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].size, 0xFFFFFFF0u);
    EXPECT_EQ(Thrown([&] { Extract(archive, "a"); }),
              "The entry 'a' of '" + archive + "' holds 4294967280 bytes, more than the " +
                  std::to_string(StreamMemoryLimit()) + " bytes a stream holds in memory.");

    // Sizes a stream could hold, in the local header and the directory alike.
    const std::size_t directory = 30 + 1 + 1;  // local header, name, data
    for (std::uint32_t declared : {2u, 1000u, 1000000000u}) {
        auto bytes = hostile;
        // The uncompressed size stands at byte 22 of the local header and at byte 24 of the
        // directory entry, here 32 + 24 = 56. Both are patched, so the two headers agree and just
        // the data contradicts them.
        for (std::size_t at : {std::size_t{22}, directory + 24})
            for (int i = 0; i < 4; ++i)
                bytes[at + i] = static_cast<std::uint8_t>(declared >> (8 * i));
        WriteBytes(archive, bytes);
        // The entry holds one byte, so a declared size of 2 is already wrong and must fail instead
        // of giving short or padded content.
        EXPECT_THROW(Extract(archive, "a"), ZipError) << declared;
    }
}

TEST(StreamMemoryLimit, TheSettingInMegabytesWithinWhatAStreamReaches) {
    // 0 selects the default and 1 means 1048576 bytes. 4096 megabytes are 2^32 bytes, which would
    // wrap to 0 in 32 bits, so this value and larger ones have to end at the maximum.
    EXPECT_EQ(StreamLimitFromSetting(0), kDefaultStreamLimit);
    EXPECT_EQ(StreamLimitFromSetting(1), 1u << 20);
    EXPECT_EQ(StreamLimitFromSetting(4096), kMaxStreamLimit);
    EXPECT_EQ(StreamLimitFromSetting(0xFFFFFFFFu), kMaxStreamLimit);
}

// Deletion, counting and existence over one archive: folders match as prefixes at any depth,
// names match literally (a "*" in a name is a character), all without regard to case.
TEST(ZipAccess, DeleteCountAndExistByFolderAndLiteralName) {
    TempDir dir;
    const std::vector<std::string> all = {"Ignore", "A\\x", "A\\B\\y", "AB\\z",
                                          "a\\w",   "*",    "S\\*",    "S\\t"};
    // Builds a new archive for each case, because the actions below delete from it. Each entry
    // holds its own name as content.
    auto make = [&](const std::string& name) {
        std::string archive = dir / (name + ".zip");
        std::filesystem::remove(archive);
        for (const auto& entry : all) {
            ZipWriteEntry(archive, entry, Bytes(entry));
        }
        return archive;
    };
    std::string probe = make("probe");
    EXPECT_EQ(ZipCountFilesInFolder(probe, ""), all.size());
    // Counts A\x, A\B\y and a\w. AB\z is left out, since a separator has to follow the folder
    // name; a trailing one in the argument, as in the next line, changes nothing.
    EXPECT_EQ(ZipCountFilesInFolder(probe, "a"), 3u);
    EXPECT_EQ(ZipCountFilesInFolder(probe, "A\\"), 3u);
    EXPECT_EQ(ZipCountFilesInFolder(probe, "A\\b"), 1u);
    EXPECT_TRUE(ZipFolderHasEntries(probe, "ab"));
    // A\x is a file, so nothing lies below it. In the same way "A" further down is a folder and
    // does not exist as an entry.
    EXPECT_FALSE(ZipFolderHasEntries(probe, "A\\x"));
    EXPECT_TRUE(ZipEntryExists(probe, "a\\B\\Y"));
    EXPECT_FALSE(ZipEntryExists(probe, "A"));
    // As a wildcard the "?" would match A\x.
    EXPECT_FALSE(ZipEntryExists(probe, "A\\?"));

    struct {
        const char* label;
        std::function<void(const std::string&)> action;
        // The names that remain, in archive order. "*" shows the difference between two calls:
        // ZipDeleteEntry removes the one entry of that name, while ZipDeleteEntries reads it as a
        // pattern and empties the archive. The pattern a\* also reaches A\B\y, one folder deeper,
        // and so leaves the same names as deleting folder A.
        std::vector<std::string> left;
    } const cases[] = {
        {"folder",
         [](auto& a) { ZipDeleteFolder(a, "A"); },
         {"Ignore", "AB\\z", "*", "S\\*", "S\\t"}},
        {"pattern",
         [](auto& a) { ZipDeleteEntries(a, "a\\*"); },
         {"Ignore", "AB\\z", "*", "S\\*", "S\\t"}},
        {"star entry",
         [](auto& a) { ZipDeleteEntry(a, "*"); },
         {"Ignore", "A\\x", "A\\B\\y", "AB\\z", "a\\w", "S\\*", "S\\t"}},
        {"folder star entry",
         [](auto& a) { ZipDeleteEntry(a, "s\\*"); },
         {"Ignore", "A\\x", "A\\B\\y", "AB\\z", "a\\w", "*", "S\\t"}},
        {"literal",
         [](auto& a) { ZipDeleteEntries(a, "IGNORE"); },
         {"A\\x", "A\\B\\y", "AB\\z", "a\\w", "*", "S\\*", "S\\t"}},
        {"everything", [](auto& a) { ZipDeleteEntries(a, "*"); }, {}},
        {"root folder", [](auto& a) { ZipDeleteFolder(a, ""); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string archive = make(c.label);
        c.action(archive);
        EXPECT_EQ(Names(archive), c.left);
    }
}

TEST(ZipAccess, NothingToDeleteOrRenameLeavesTheFileUntouched) {
    TempDir dir;
    std::string archive = dir / "a.zip";
    ZipWriteEntry(archive, "a.txt", Bytes("a"));
    auto before = ReadBytes(archive);
    ZipDeleteEntry(archive, "b.txt");
    // a.txt is a file, and the folder call does not delete a file of that name.
    ZipDeleteFolder(archive, "a.txt");
    EXPECT_FALSE(ZipRenamePrefix(archive, "b", "c"));
    // An empty prefix renames nothing, although an empty folder name means the whole archive when
    // counting or deleting.
    EXPECT_FALSE(ZipRenamePrefix(archive, "", "c"));
    EXPECT_EQ(ReadBytes(archive), before);
}

TEST(ZipAccess, RenamePrefixMovesTheEntryAndItsFolderInOneRewrite) {
    TempDir dir;
    std::string archive = dir / "a.zip";
    for (const char* name : {"a", "A\\x", "a\\Y\\z", "AB\\x", "B\\x"}) {
        ZipWriteEntry(archive, name, Bytes(std::string("content of ") + name));
    }
    EXPECT_TRUE(ZipRenamePrefix(archive, "A", "B"));
    // B\x existed: the moved A\x replaced it, so no twin remains.
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"B", "B\\x", "B\\Y\\z", "AB\\x"}));
    EXPECT_EQ(Extract(archive, "B"), Bytes("content of a"));
    // The content tells which of the two B\x entries survived, as the names alone could not.
    EXPECT_EQ(Extract(archive, "B\\x"), Bytes("content of A\\x"));
    EXPECT_EQ(Extract(archive, "b\\y\\Z"), Bytes("content of a\\Y\\z"));
    EXPECT_EQ(Extract(archive, "AB\\x"), Bytes("content of AB\\x"));
    auto unzip = RunCommand("unzip -t " + ShellQuote(archive) + " 2>&1");
    EXPECT_EQ(unzip.status, 0) << unzip.output;
}

TEST(ZipAccess, RenameEntryKeepsContentAndReplacesTheTarget) {
    TempDir dir;
    std::string archive = dir / "a.zip";
    ZipWriteEntry(archive, "old.txt", Bytes("payload"));
    ZipWriteEntry(archive, "Target.txt", Bytes("replaced"));
    ZipWriteEntry(archive, "empty", {});

    ZipRenameEntry(archive, "OLD.TXT", "target.TXT");
    // The entry stays in first place and takes the new name as spelled in the call, unlike a
    // rewrite, which keeps the stored spelling. The old Target.txt is gone.
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"target.TXT", "empty"}));
    EXPECT_EQ(Extract(archive, "target.txt"), Bytes("payload"));
    // A change of case only renames; it never deletes the entry it renames.
    ZipRenameEntry(archive, "target.txt", "Target.txt");
    EXPECT_EQ(Extract(archive, "Target.txt"), Bytes("payload"));
    ZipRenameEntry(archive, "empty", "Sub\\still-empty");
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"Target.txt", "Sub\\still-empty"}));
    EXPECT_TRUE(Extract(archive, "sub\\still-empty").empty());
}

TEST(ZipAccess, InvalidEntryNamesAndDataAreRefused) {
    TempDir dir;
    std::string archive = dir / "a.zip";
    ZipWriteEntry(archive, "a.txt", Bytes("a"));
    auto before = ReadBytes(archive);
    // A name that is empty or ends in either separator cannot be a file entry.
    for (const char* name : {"", "dir\\", "dir/"}) {
        EXPECT_EQ(Thrown([&] { ZipAddEmptyEntry(archive, name); }),
                  ZipErrorText(kZipEngineCodeBase + ZIP_ER_INVAL))
            << name;
    }
    EXPECT_EQ(Thrown([&] { ZipRenameEntry(archive, "a.txt", ""); }),
              ZipErrorText(kZipEngineCodeBase + ZIP_ER_INVAL));
    // No bytes behind a count: refused, never read from a stand-in block.
    EXPECT_EQ(Thrown([&] { ZipAddEntryFromMemory(archive, "b.txt", nullptr, 5); }),
              ZipErrorText(kZipEngineCodeBase + ZIP_ER_INVAL));
    // One comparison covers the refusals above: none of them may have rewritten the archive.
    EXPECT_EQ(ReadBytes(archive), before);
}

// Archives from Python: folder entries, UTF-8 names, case twins, names stored with "\", a folder
// marked only by its MS-DOS attribute, and names holding "*".
TEST(ZipAccess, PythonMadeArchivesOpenAndList) {
    TempDir dir;
    struct {
        const char* kind;
        std::vector<std::string> names;
        std::string folder;
        std::uint64_t filesInFolder;
    } const cases[] = {
        {"dirs", {"D\\E\\f.txt", "top.txt"}, "Only", 0},
        {"utf8", {"Größe\\naïve.txt", "日本.txt"}, "größe", 1},
        {"twins", {"Data\\File.xml", "data\\file.XML", "other.txt"}, "DATA", 2},
        {"backslash", {"A\\b.txt", "A\\c.txt"}, "a", 2},
        {"dirbit", {"Folder\\x.txt"}, "Folder", 1},
        {"star", {"*", "a.txt", "S\\*", "S\\t.txt"}, "S", 2},
        {"cp437", {"Größe\\Ü.txt", "plain.txt"}, "GRößE", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        std::string archive = dir / (std::string(c.kind) + ".zip");
        MakePythonFixture(c.kind, archive);
        // Folder entries do not appear among the names; the dirs archive lists its two files and
        // not the folder Only.
        EXPECT_EQ(Names(archive), c.names);
        EXPECT_EQ(ZipCountFilesInFolder(archive, c.folder), c.filesInFolder);
        // Holds for the folder Only as well, whose file count is 0: a folder entry makes a folder
        // exist without counting as a file.
        EXPECT_TRUE(ZipFolderHasEntries(archive, c.folder));
    }

    std::string dirs = dir / "dirs.zip";
    EXPECT_EQ(ZipCountFilesInFolder(dirs, "D"), 1u);
    // The folder entry cannot be reached as a file, even under its name with the separator.
    EXPECT_FALSE(ZipEntryExists(dirs, "Only\\"));
    EXPECT_EQ(Extract(dirs, "d\\e\\F.TXT"), Bytes("f"));

    // Case twins: the first in archive order answers, and is the one a write replaces.
    std::string twins = dir / "twins.zip";
    EXPECT_EQ(Extract(twins, "DATA\\FILE.XML"), Bytes("first"));
    ZipWriteEntry(twins, "data\\file.xml", Bytes("third"));
    // The write replaces the content of the first twin and neither merges the two nor removes the
    // second.
    EXPECT_EQ(Names(twins),
              (std::vector<std::string>{"Data\\File.xml", "data\\file.XML", "other.txt"}));
    EXPECT_EQ(Extract(twins, "Data\\File.xml"), Bytes("third"));

    std::string backslash = dir / "backslash.zip";
    // The stored name has a backslash and the lookup a slash; both separators name the same entry.
    EXPECT_EQ(Extract(backslash, "a/B.txt"), Bytes("stored with a backslash"));
    ZipWriteEntry(backslash, "A\\b.txt", Bytes("rewritten"));
    // Python sees the stored bytes of the names: the rewritten entry keeps its backslash and its
    // neighbour its slash.
    EXPECT_EQ(
        PythonCheck(dir, backslash,
                    {{"A\\b.txt", Bytes("rewritten")}, {"A/c.txt", Bytes("stored with a slash")}}),
        "OK\n");

    std::string utf8 = dir / "utf8.zip";
    // Just the ASCII letters differ in case from the stored name; ö, ß and ï are spelled as
    // stored.
    EXPECT_EQ(Extract(utf8, "GRößE\\NAïVE.TXT"), Bytes("ü"));
}

// Archives from Info-ZIP: recursive with folder entries, stored, forced zip64, and written to a
// pipe (sizes in data descriptors after the data).
TEST(ZipAccess, InfoZipArchivesOpenListAndTakeWrites) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "src" / "Sub" / "Deep");
    auto big = RandomBytes(300000, 5);
    WriteBytes(dir / "src/a.txt", Bytes("alpha"));
    WriteBytes(dir / "src/Sub/b.bin", big);
    WriteBytes(dir / "src/Sub/Deep/empty", {});

    struct {
        const char* label;
        const char* command;  // run in src, writing ../<label>.zip
    } const cases[] = {
        {"recursive", "zip -q -r ../recursive.zip ."},
        {"stored", "zip -q -r -0 ../stored.zip ."},
        {"zip64", "zip -q -r -fz ../zip64.zip ."},
        {"pipe", "zip -q -r - . | cat > ../pipe.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto made = RunCommand("cd " + ShellQuote(dir / "src") + " && " + c.command + " 2>&1");
        ASSERT_EQ(made.status, 0) << made.output;
        std::string archive = dir / (std::string(c.label) + ".zip");

        auto names = Names(archive);
        // zip -r follows the order in which the system lists the folder, so the names are sorted
        // first. Upper case sorts before lower case, which puts Sub\Deep before Sub\b.bin and
        // a.txt last.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Sub\\Deep\\empty", "Sub\\b.bin", "a.txt"}));
        // Files count at any depth: b.bin and Deep\empty.
        EXPECT_EQ(ZipCountFilesInFolder(archive, "sub"), 2u);
        EXPECT_TRUE(ZipFolderHasEntries(archive, "Sub\\Deep"));
        EXPECT_EQ(Extract(archive, "SUB\\B.BIN"), big);
        EXPECT_TRUE(Extract(archive, "sub\\deep\\empty").empty());

        // Changes an archive made by another tool: one entry is replaced under its stored name
        // a.txt and one folder is removed, so the final count is 2, a.txt and Sub\b.bin.
        ZipWriteEntry(archive, "a.TXT", Bytes("rewritten"));
        ZipDeleteFolder(archive, "Sub\\Deep");
        auto unzip = RunCommand("unzip -t " + ShellQuote(archive) + " 2>&1");
        EXPECT_EQ(unzip.status, 0) << unzip.output;
        EXPECT_EQ(Extract(archive, "a.txt"), Bytes("rewritten"));
        EXPECT_EQ(ZipCountFilesInFolder(archive, ""), 2u);
    }
}

TEST(ZipAccess, ReadingNeverChangesTheArchive) {
    TempDir dir;
    std::string archive = dir / "a.zip";
    MakePythonFixture("dirs", archive);
    auto before = ReadBytes(archive);
    // The time shows a rewrite that happens to produce the same bytes, which the comparison of
    // contents would miss.
    auto mtime = std::filesystem::last_write_time(archive);

    std::vector<ZipEntryInfo> entries;
    ZipEntryInfo info;
    ZipListEntries(archive, entries);
    ZipEntryExists(archive, "top.txt");
    ZipFindEntrySize(archive, "D\\E\\f.txt", info);
    ZipFolderHasEntries(archive, "D");
    ZipCountFilesInFolder(archive, "");
    Extract(archive, "top.txt");
    // A read that fails must leave the file and its folder alone too.
    Thrown([&] { Extract(archive, "missing"); });

    EXPECT_EQ(ReadBytes(archive), before);
    EXPECT_EQ(std::filesystem::last_write_time(archive), mtime);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename(), "a.zip");  // no temporary file left either
    }
}

// Half of the writers name the archive in another case and with backslashes: the same file, and
// the same lock.
TEST(ZipAccess, ThreadsWritingOneArchiveLoseNothing) {
    TempDir dir;
    std::string archive = dir / "shared.zip";
    std::string otherSpelling = dir.path().string() + "\\SHARED.Zip";
    // Turns the whole path into backslashes, so the library has to resolve both the separators and
    // the case to reach shared.zip.
    std::replace(otherSpelling.begin(), otherSpelling.end(), '/', '\\');
    ZipAddEmptyEntry(archive, "Ignore");
    constexpr int kThreads = 8;
    constexpr int kEntries = 12;
    std::mutex failuresMutex;
    std::vector<std::string> failures;
    ke::test::RunThreads(kThreads, [&](int t) {
        for (int i = 0; i < kEntries; ++i)
            try {
                const std::string& path = t % 2 == 0 ? archive : otherSpelling;
                std::string name = "T" + std::to_string(t) + "\\e" + std::to_string(i);
                ZipWriteEntry(path, name, Bytes(name));
                // True for i = 3, 7 and 11, so each thread mixes three renames into its twelve
                // writes.
                if (i % 4 == 3) {
                    ZipRenameEntry(path, name, name + ".renamed");
                }
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> guard(failuresMutex);
                failures.push_back(e.what());
            }
    });
    EXPECT_EQ(failures, std::vector<std::string>{});
    // One file in the folder means that the other spelling did not create a second archive and
    // that no temporary file remained.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
    // 1 + 8 * 12 = 97, with Ignore as the extra one; a write based on an outdated copy of the
    // archive would lose entries and lower the count.
    EXPECT_EQ(ZipCountFilesInFolder(archive, ""), 1u + kThreads * kEntries);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEntries; ++i) {
            std::string name = "T" + std::to_string(t) + "\\e" + std::to_string(i);
            // Renamed entries still hold the name they were first written under.
            EXPECT_EQ(Extract(archive, i % 4 == 3 ? name + ".renamed" : name), Bytes(name));
        }
    }
}

}  // namespace
}  // namespace ke::storage

namespace ke::storage {
namespace {

// Readers take no lock: each must see one whole version of the archive while writers replace it.
TEST(ZipAccess, ReadersBesideAWriterSeeWholeVersions) {
    TempDir dir;
    std::string archive = dir / "a.zip";
    // Length and letter both follow from the version: version 2 is 20014 times 'c'. A reader can
    // thus work out from the length which content it should have seen.
    auto content = [](int version) {
        return test::Bytes(std::string(20000 + version * 7, 'a' + version % 26));
    };
    ZipWriteEntry(archive, "pad", RandomBytes(50000, 9));
    ZipWriteEntry(archive, "x", content(0));
    std::atomic<bool> done{false};
    std::mutex failuresMutex;
    std::vector<std::string> failures;
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            while (!done) {
                try {
                    ZipBytes bytes;
                    ZipExtractEntryToMemory(archive, "x", bytes);
                    // The lower limit is tested first, since the unsigned subtraction would wrap
                    // for a shorter result. A length between two versions fails the division by 7,
                    // and the right length with other bytes fails the comparison.
                    if (bytes.size() < 20000 || (bytes.size() - 20000) % 7 != 0 ||
                        bytes != content(static_cast<int>((bytes.size() - 20000) / 7))) {
                        // Thrown to reach the catch below, so mixed content and read errors are
                        // recorded in one place.
                        throw std::runtime_error("mixed content");
                    }
                } catch (const std::exception& e) {
                    std::lock_guard<std::mutex> guard(failuresMutex);
                    failures.push_back(e.what());
                }
            }
        });
    }
    for (int version = 1; version < 40; ++version) {
        // pad0 to pad2 are rewritten in turn with ever more random data (1000 bytes for version 1,
        // 39000 for version 39), so the central directory keeps moving between the versions of x.
        ZipWriteEntry(archive, "pad" + std::to_string(version % 3),
                      RandomBytes(1000 * version, version));
        ZipWriteEntry(archive, "x", content(version));
    }
    // Set after the last write, so the readers run beside the whole series. They test the flag
    // between reads and finish the read they are in.
    done = true;
    for (auto& reader : readers) {
        reader.join();
    }
    // The readers have been joined, so no lock is needed. At most five texts are kept, which is
    // enough to fail the test with a short message.
    failures.resize(std::min<std::size_t>(failures.size(), 5));
    EXPECT_EQ(failures, std::vector<std::string>{});
}

}  // namespace
}  // namespace ke::storage
