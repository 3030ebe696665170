/*
 * Runs the Win32-style file calls against a POSIX file system, from path translation and wildcard
 * listing through handles and streamed reads to atomic replacement and folder look-up. Tests that
 * write to disk do so in a scratch folder of their own: they create entries there, call in with
 * Windows paths, and check the outcome by content, by native calls or by counting what is left in
 * the folder. Error codes come through GetLastError, which later calls may overwrite, so it is
 * read directly after the call it belongs to.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "platform/com/hresult.h"
#include "platform/win32/atomic_write.h"
#include "platform/win32/file_find.h"
#include "platform/win32/file_identity.h"
#include "platform/win32/file_io.h"
#include "platform/win32/file_ops.h"
#include "platform/win32/file_time.h"
#include "platform/win32/folders.h"
#include "platform/win32/last_error.h"
#include "platform/win32/native_path.h"
#include "platform/win32/regular_file.h"
#include "platform/win32/replacement_file.h"
#include "temp_dir.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/unblocked_call.h"

namespace ke::win32 {
namespace {

using test::TempDir;

TEST(NativePath, ResolvesComponentsWithoutRegardToCase) {
    TempDir dir;
    dir.Write("Data/Sub/File.TXT", "x");
    dir.Write("Data/Both/abc", "lower");
    dir.Write("Data/Both/ABC", "upper");
    // E9 alone is not valid UTF-8. In wide text such a byte is carried as DC00 plus its value,
    // here DCE9, and has to turn back into the single byte E9 to find the file.
    dir.Write("Caf\xE9/x", "not UTF-8");
    const std::string root = dir.native();
    // Dots are applied by the text before the disk is searched, so x in data\.\x\..\sub need not
    // exist. A closing separator is kept even after a file. At the root ".." has no effect, a\..
    // comes down to ".", and a zero character ends the path.
    struct Case {
        std::wstring windows;
        std::string native;
    } const cases[] = {
        {dir.windows(L"Data\\Sub\\File.TXT"), root + "/Data/Sub/File.TXT"},
        {dir.windows(L"data\\SUB\\file.txt"), root + "/Data/Sub/File.TXT"},
        {dir.windows(L"DATA/sub//FILE.txt"), root + "/Data/Sub/File.TXT"},
        {dir.windows(L"data\\sub\\"), root + "/Data/Sub/"},
        {dir.windows(L"Data\\Sub\\"), root + "/Data/Sub/"},
        {dir.windows(L"Data\\Sub\\File.TXT\\"), root + "/Data/Sub/File.TXT/"},
        {dir.windows(L"data\\sub\\file.txt\\"), root + "/Data/Sub/File.TXT/"},
        {dir.windows(L"Caf\xDCE9\\x"), root + "/Caf\xE9/x"},
        {dir.windows(L"caf\xDCE9\\X"), root + "/Caf\xE9/x"},
        {dir.windows(L"data\\.\\x\\..\\sub\\file.txt"), root + "/Data/Sub/File.TXT"},
        // Several matches: the first in ordinal order ("ABC" < "abc"); an exact name wins.
        {dir.windows(L"data\\both\\Abc"), root + "/Data/Both/ABC"},
        {dir.windows(L"data\\both\\abc"), root + "/Data/Both/abc"},
        // Past the first missing component the text is kept as written.
        {dir.windows(L"data\\Missing\\SUB\\file.txt"), root + "/Data/Missing/SUB/file.txt"},
        {L"\\..\\..", "/"},
        {L"a\\..", "."},
        {L"..\\x", "../x"},
        {L"", ""},
        {std::wstring(L"a\0b", 3), "a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToNativePath(std::wstring_view(c.windows)), c.native);
        // The path as written resolves to the same: the form callers resolve once it fails.
        if (const auto written = ToNativePathAsWritten(c.windows)) {
            EXPECT_EQ(ToNativePath(*written), c.native);
        }
    }
    // For a file to be created only the folders take the letter case of the disk. The last name
    // stays as written, so file.txt is not turned into the File.TXT that is already there.
    EXPECT_EQ(ToNativePathForCreate(dir.windows(L"data\\sub\\NEW.txt")),
              root + "/Data/Sub/NEW.txt");
    EXPECT_EQ(ToNativePathForCreate(dir.windows(L"data\\sub\\file.txt")),
              root + "/Data/Sub/file.txt");
}

// Texts that only change separators and encoding, and texts with dots, doubled separators,
// escaped disk bytes and surrogates: each gives what the component-wise conversion gives.
TEST(NativePath, AsWrittenIsTheTextWithDotsAppliedAndEachNameEncoded) {
    // Encoding rules behind the later rows: D83D DE00 joins to 10000 + (3D << 10) + 200 = 1F600,
    // four bytes in UTF-8. DC80 to DCFF give back the bytes 80 to FF, even after a high surrogate
    // that could formally pair with them. A lone high surrogate, or a value past 10FFFF, becomes
    // the replacement character EF BF BD.
    struct Case {
        std::wstring windows;
        // Empty when no name is left once the dots are applied, or when a relative path would
        // climb above its start. \..\x still has a value, as the root has nothing above it.
        std::optional<std::string> native;
    } const cases[] = {
        {L"a\\b\\c.xml", "a/b/c.xml"},
        {L"\\abs\\path\\file.xml", "/abs/path/file.xml"},
        {L"/forward/slashes", "/forward/slashes"},
        {L"mixed\\and/both", "mixed/and/both"},
        {L"C:\\data\\x", "C:/data/x"},
        {L"dir\\", "dir/"},
        {L"\\dir\\sub/", "/dir/sub/"},
        {L"x", "x"},
        {L"a\\...\\..x\\.y\\z.", "a/.../..x/.y/z."},
        {L"a\\.\\b", "a/b"},
        {L".\\a", "a"},
        {L"a\\.", "a"},
        {L"a\\.\\", "a/"},
        {L"a\\\\b", "a/b"},
        {L"\\\\a", "/a"},
        {L"a\\\\", "a/"},
        {L"a\\..\\b", "b"},  // ".." removes the name before it, by the text
        {L"a\\b\\..\\..\\c\\", "c/"},
        {L"\\..\\x", "/x"},
        {L"..\\x", std::nullopt},
        {L"x\\..", std::nullopt},
        {L"", std::nullopt},
        {L"\\", std::nullopt},
        {L"//", std::nullopt},
        {L".", std::nullopt},
        {L".\\", std::nullopt},
        {L"caf\u00E9\\\U00010000", "caf\xC3\xA9/\xF0\x90\x80\x80"},
        {L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},  // a surrogate pair is joined
        {L"caf\xDCE9.txt", "caf\xE9.txt"},      // escaped disk bytes get their byte back
        {L"\xDC80\\\xDCFF\\", "\x80/\xFF/"},
        {L"\xD800\xDCE9", "\xEF\xBF\xBD\xE9"},  // a high surrogate before an escaped byte
        {L"\xD83D\xDE00\xDCE9", "\xF0\x9F\x98\x80\xE9"},
        {L"a\xD800z", "a\xEF\xBF\xBDz"},
        {std::wstring(1, static_cast<wchar_t>(0x110000)), "\xEF\xBF\xBD"},
        {std::wstring(L"a\\b\0\\c", 6), "a/b"},
        {std::wstring(L"\0a", 2), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToNativePathAsWritten(c.windows), c.native) << WideToUtf8(c.windows);
    }
}

TEST(FileFind, MatchesWindowsWildcardMasks) {
    // A question mark takes one character, but may take none at the end of the name or before a
    // dot: ab matches ab? and a.txt matches a?.txt, yet ac fails a?c. A closing .* also accepts a
    // name without a dot, and *. accepts only such names.
    struct Case {
        const wchar_t* name;
        const wchar_t* mask;
        bool matches;
    } const cases[] = {
        {L"a.vpl", L"*.vpl", true},
        {L"A.VPL", L"*.vpl", true},
        {L"a.vplx", L"*.vpl", false},
        {L"a.b.vpl", L"*.vpl", true},
        {L"README", L"*.*", true},
        {L"README", L"*", true},
        {L".", L"*.*", true},
        {L"README", L"*.", true},
        {L"a.txt", L"*.", false},
        {L"abc", L"a?c", true},
        {L"ac", L"a?c", false},
        {L"ab", L"ab?", true},
        {L"a.txt", L"a?.txt", true},
        {L"file", L"file.*", true},
        {L"file.x", L"file.*", true},
        {L"file", L"FILE", true},
        {L"file2", L"file", false},
        {L"x.velm", L"*.velm", true},
        {L"\u00C4.xml", L"\u00E4.xml", false},  // only ASCII letters fold
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
    }
}

// Names that are not UTF-8 are listed as distinct texts, and each listed name opens its own
// file; a name holding a backslash (which no Windows name can) is never listed.
TEST(FileFind, EveryListedNameOpensItsOwnFile) {
    TempDir dir;
    dir.Write("caf\xE9.txt", "latin e acute");
    dir.Write("caf\xE8.txt", "latin e grave");
    dir.Write("caf\xC3\xA9.txt", "utf-8");
    // The backslash is part of a single native name here. If it were listed, a caller joining it
    // to the folder would get a path that leads to the parent.
    dir.Write("..\\x.velm", "beside");
    dir.MakeDir("..\\..");
    const auto entries = ListFolder(dir.windows(), L"*");
    ASSERT_TRUE(entries.has_value());
    // Keyed by the listed text, so two files whose names came out the same would fall into one
    // entry and the comparison would fail.
    std::map<std::wstring, std::string> read;
    for (const FindEntry& entry : *entries) {
        std::vector<std::uint8_t> bytes;
        // Reading through the listed name takes it back to native bytes, so this checks the
        // conversion in both directions.
        EXPECT_TRUE(ReadWholeFile(dir.windows(entry.name), bytes)) << WideToUtf8(entry.name);
        read[entry.name] = std::string(bytes.begin(), bytes.end());
    }
    EXPECT_EQ(read, (std::map<std::wstring, std::string>{{L"caf\xDCE8.txt", "latin e grave"},
                                                         {L"caf\xDCE9.txt", "latin e acute"},
                                                         {L"caf\u00E9.txt", "utf-8"}}));
    // The narrow form returns the bytes of the disk: caf\xE9 stays one byte E9, with no escape and
    // no change to UTF-8.
    WIN32_FIND_DATAA data{};
    const HANDLE find = FindFirstFileA((WideToUtf8(dir.windows()) + "\\caf*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::set<std::string> narrow;
    // FindFirstFileA has already delivered the first entry, so it is taken before the next one is
    // asked for.
    do {
        narrow.insert(data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    EXPECT_EQ(narrow, (std::set<std::string>{"caf\xE8.txt", "caf\xE9.txt", "caf\xC3\xA9.txt"}));
}

TEST(FileFind, ListsInNameOrderWithAttributesAndSizes) {
    TempDir dir;
    for (const char* name : {"b.vpl", "B.xml", "a.vpl", "_x.vpl", "C.VPL", "Ab.vpl"}) {
        // Seven bytes each, which the size check below relies on.
        dir.Write(name, std::string(7, 'z'));
    }
    // Writing Inner also creates its parent, a folder whose own name fits the mask.
    dir.Write("sub.vpl/Inner", "");
    const auto entries = ListFolder(dir.windows(), L"*.VPL");
    ASSERT_TRUE(entries.has_value());
    std::vector<std::wstring> names;
    for (const auto& e : *entries)
        names.push_back(e.name);
    // Letters compare as lower case: "_" (5F) comes before "a" (61), whereas against capitals (41)
    // it would come after. B.xml is left out by the mask, and a.vpl precedes Ab.vpl because "." is
    // below "b".
    EXPECT_EQ(names, (std::vector<std::wstring>{L"_x.vpl", L"a.vpl", L"Ab.vpl", L"b.vpl", L"C.VPL",
                                                L"sub.vpl"}));
    // The first entry is _x.vpl, the last is the folder sub.vpl.
    EXPECT_EQ(entries->front().size, 7u);
    EXPECT_EQ(entries->front().attributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(entries->back().attributes, FILE_ATTRIBUTE_DIRECTORY);

    // The handle form adds "." and ".." where the mask matches them, and ends with
    // ERROR_NO_MORE_FILES.
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW((dir.windows() + L"\\*.*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::vector<std::wstring> all = {data.cFileName};
    while (FindNextFileW(find, &data))
        all.push_back(data.cFileName);
    // Read before FindClose, since only this code tells a finished listing from one that broke
    // off.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(find));
    // Six files and one folder, plus "." and "..": 6 + 1 + 2 = 9.
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all[0], L".");
    EXPECT_EQ(all[1], L"..");

    // A plain name finds the entry under the letter case the disk stores.
    find = FindFirstFileW(dir.windows(L"c.vpl").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, L"C.VPL");
    FindClose(find);

    // Two failures callers can tell apart: the folder exists but nothing in it fits, or the folder
    // itself is missing.
    EXPECT_EQ(FindFirstFileW(dir.windows(L"*.none").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileW(dir.windows(L"nofolder\\*.*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(ListFolder(dir.windows(L"nofolder")).has_value());
    // A folder written in another letter case is the one the disk stores.
    const auto inner = ListFolder(dir.windows(L"SUB.VPL\\"));
    ASSERT_TRUE(inner.has_value());
    ASSERT_EQ(inner->size(), 1u);
    EXPECT_EQ(inner->front().name, L"Inner");
}

// A folder whose names outgrow the listing's stack space lists every one, in name order (case
// twins by their bytes).
TEST(FileFind, ListsLargeFoldersWholeInNameOrder) {
    TempDir dir;
    std::vector<std::wstring> expected;
    for (int i = 0; i < 400; ++i) {
        // 7919 and 400 share no factor, so each number from 0 to 399 comes up exactly once and out
        // of order: 0, 319, 238, 157 and so on.
        const int shuffled = i * 7919 % 400;
        // Neighbouring numbers form twins that differ only in the first letter: 6 gives
        // entry-...-3 and 7 gives Entry-...-3. That makes 200 pairs whose order the letters alone
        // do not settle without regard to case.
        const std::string name =
            (shuffled % 2 ? "Entry-name-of-some-length-" : "entry-name-of-some-length-") +
            std::to_string(shuffled / 2);
        dir.Write(name, "");
        expected.push_back(Utf8ToWide(name));
    }
    // Sorted with the same NameOrderLess on the native bytes, so the test shows that the listing
    // is complete and agrees with that function, not what the order itself should be.
    std::sort(expected.begin(), expected.end(), [](const std::wstring& a, const std::wstring& b) {
        return NameOrderLess(WideToUtf8(a), WideToUtf8(b));
    });
    const auto entries = ListFolder(dir.windows(), L"*");
    ASSERT_TRUE(entries.has_value());
    std::vector<std::wstring> names;
    for (const FindEntry& entry : *entries)
        names.push_back(entry.name);
    EXPECT_EQ(names, expected);
}

// Each listed entry carries the identity a look-up of its path gives: a folder, a file, and a
// link to a folder (the folder it names).
TEST(FileFind, ListedEntriesCarryTheIdentityOfWhatTheyName) {
    TempDir dir;
    dir.MakeDir("Sub");
    dir.Write("file.txt", "x");
    // The link has an inode of its own, so an entry that described the link and not its target
    // would show a different number.
    ASSERT_EQ(::symlink(dir.native("Sub").c_str(), dir.native("link").c_str()), 0);
    const auto entries = ListFolder(dir.windows(), L"*");
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 3u);
    std::map<std::wstring, std::uint64_t> inodes;
    for (const FindEntry& entry : *entries) {
        inodes[entry.name] = entry.inode;
        SCOPED_TRACE(WideToUtf8(entry.name));
        const auto id = GetFileIdentity(dir.windows(entry.name));
        ASSERT_TRUE(id.has_value());
        // Inode numbers are unique only within one device, so both halves are needed to say that
        // two names mean the same thing.
        EXPECT_EQ(entry.device, id->volume);
        EXPECT_EQ(entry.inode, id->index);
    }
    EXPECT_EQ(inodes[L"link"], inodes[L"Sub"]);
}

TEST(FileTime, CountsHundredNanosecondTicksSince1601) {
    EXPECT_EQ(TicksFromFileTime(FileTimeFromUnix(timespec{0, 0})), kUnixEpochInFileTimeTicks);
    // One tick is 100 ns: one second gives 10,000,000 ticks and 500 ns give 5 more.
    EXPECT_EQ(TicksFromFileTime(FileTimeFromUnix(timespec{1, 500})),
              kUnixEpochInFileTimeTicks + 10000005);
    TempDir dir;
    dir.Write("f", "");
    // The first value sets the access time, the second the write time that is checked:
    // 1,000,000,000 s times 10,000,000 ticks is 10 to the 16th.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.native("f").c_str(), times, 0), 0);
    const auto entry = StatPath(dir.windows(L"F"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(TicksFromFileTime(entry->lastWriteTime),
              kUnixEpochInFileTimeTicks + 10000000000000000ull);
}

// The steps build on each other. The folder cannot be removed while file.txt lies in it, so the
// failures are checked first, then the file is deleted, and only then does the same removal
// succeed.
TEST(FileOps, ExistenceAttributesAndErrors) {
    TempDir dir;
    dir.Write("Folder/file.txt", "abc");
    EXPECT_TRUE(PathFileExistsW(dir.windows(L"folder\\FILE.TXT").c_str()));
    EXPECT_TRUE(PathFileExistsW(dir.windows(L"FOLDER").c_str()));
    EXPECT_TRUE(PathFileExistsA(WideToUtf8(dir.windows(L"folder")).c_str()));
    EXPECT_FALSE(PathFileExistsW(L""));
    // A closing separator asks for a folder, so a plain file under that name does not count as
    // existing.
    EXPECT_FALSE(PathFileExistsW(dir.windows(L"folder\\file.txt\\").c_str()));
    EXPECT_EQ(GetFileAttributesW(dir.windows(L"folder").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(dir.windows(L"folder\\file.txt").c_str()), FILE_ATTRIBUTE_NORMAL);
    // A missing last name is ERROR_FILE_NOT_FOUND; a missing folder on the way to it is
    // ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(GetFileAttributesW(dir.windows(L"missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(dir.windows(L"missing\\x").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // Compared with FALSE, not TRUE, because callers may only rely on the result being nonzero for
    // a folder.
    EXPECT_NE(PathIsDirectoryA(WideToUtf8(dir.windows(L"FOLDER")).c_str()), FALSE);
    EXPECT_EQ(PathIsDirectoryW(dir.windows(L"folder\\file.txt").c_str()), FALSE);

    // A file system that tells letter case apart would accept FOLDER beside Folder, so the call
    // has to find the existing one itself.
    EXPECT_FALSE(CreateDirectoryW(dir.windows(L"FOLDER").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Only the last level is created; the missing parent a is an error and is not made along the
    // way.
    EXPECT_FALSE(CreateDirectoryW(dir.windows(L"a\\b").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(RemoveDirectoryW(dir.windows(L"folder").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(RemoveDirectoryW(dir.windows(L"folder\\file.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    EXPECT_FALSE(DeleteFileW(dir.windows(L"folder").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(DeleteFileA(WideToUtf8(dir.windows(L"folder\\FILE.txt")).c_str()));
    EXPECT_TRUE(RemoveDirectoryW(dir.windows(L"folder").c_str()));
    EXPECT_TRUE(CreateDirectoryW(dir.windows(L"New").c_str(), nullptr));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "New"));
}

TEST(FileOps, MoveNeverReplacesUnlessAsked) {
    TempDir dir;
    dir.Write("a.txt", "A");
    dir.Write("B.txt", "B");
    // b.TXT stands for the existing B.txt. A native rename would either add a second file or
    // replace the first without a word, so the clash has to be found before the move.
    EXPECT_FALSE(MoveFileW(dir.windows(L"a.txt").c_str(), dir.windows(L"b.TXT").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(dir.Read("B.txt"), "B");
    EXPECT_FALSE(MoveFileW(dir.windows(L"none.txt").c_str(), dir.windows(L"c.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A change of letter case only renames.
    EXPECT_TRUE(MoveFileW(dir.windows(L"a.txt").c_str(), dir.windows(L"A.TXT").c_str()));
    EXPECT_EQ(dir.Read("A.TXT"), "A");
    // Both spellings could exist side by side on disk, so the old one is checked to be gone and
    // not merely copied.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.txt"));
    // Replacing hits the existing entry under its own letter case.
    EXPECT_TRUE(MoveFileExW(dir.windows(L"A.TXT").c_str(), dir.windows(L"b.txt").c_str(),
                            MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(dir.Read("B.txt"), "A");
    // No second file may appear under the spelling the caller used.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "b.txt"));
}

TEST(FileIo, CreateFileKeepsWindowsDispositions) {
    TempDir dir;
    dir.MakeDir("folder");
    const std::wstring file = dir.windows(L"x.zip");
    // An access of 0 asks for neither reading nor writing, yet CREATE_NEW still has to leave a
    // file behind, as the second attempt shows.
    HANDLE h = CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(CreateFileW(file.c_str(), 0, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    dir.Write("x.zip", "old content");
    // CREATE_ALWAYS empties the file it finds. The open succeeds and still sets
    // ERROR_ALREADY_EXISTS, so here the code is information and not a failure.
    h = CreateFileW(dir.windows(L"X.ZIP").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                    nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, "new", 3, &written, nullptr));
    EXPECT_EQ(written, 3u);
    CloseHandle(h);
    // Without the emptying, three bytes written over "old content" would read "new content".
    EXPECT_EQ(dir.Read("x.zip"), "new");

    h = CreateFileW(file.c_str(), FILE_READ_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                    nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size{};
    EXPECT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 3);
    char buffer[8] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(h, buffer, sizeof(buffer), &read, nullptr));
    EXPECT_EQ(read, 3u);
    // At the end of the file ReadFile still succeeds; the count of 0 is what marks the end.
    EXPECT_TRUE(ReadFile(h, buffer, sizeof(buffer), &read, nullptr));
    EXPECT_EQ(read, 0u);
    CloseHandle(h);

    // A folder does not open as a file.
    EXPECT_EQ(CreateFileW(dir.windows(L"FOLDER").c_str(), FILE_READ_DATA, 0, nullptr, OPEN_EXISTING,
                          0, nullptr),
              INVALID_HANDLE_VALUE);
    // The folder exists, so the answer is a refusal and not a missing file.
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    std::vector<std::uint8_t> content;
    EXPECT_FALSE(ReadWholeFile(dir.windows(L"folder"), content));
    EXPECT_EQ(CreateFileW(dir.windows(L"none\\x").c_str(), FILE_READ_DATA, 0, nullptr,
                          OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(FileIo, WholeAndStreamedReadsAgree) {
    TempDir dir;
    std::string data;
    // The cast keeps the low eight bits, so every byte value occurs, zero and line ends among
    // them; a read that treated the data as text would not match.
    for (int i = 0; i < 300000; ++i)
        data.push_back(static_cast<char>(i * 7));
    dir.Write("big.bin", data);
    std::vector<std::uint8_t> whole;
    ASSERT_TRUE(ReadWholeFile(dir.windows(L"BIG.bin"), whole));
    EXPECT_EQ(std::string(whole.begin(), whole.end()), data);
    EXPECT_EQ(GetFileSize64(dir.windows(L"big.bin")), data.size());

    auto reader = FileReader::Open(dir.windows(L"big.bin"), 4096);
    ASSERT_TRUE(reader.has_value());
    std::string streamed;
    std::size_t blocks = 0;
    while (auto block = reader->Next()) {
        streamed.append(reinterpret_cast<const char*>(block->data()), block->size());
        ++blocks;
    }
    // The loop above ends when no block comes back, which by itself does not say why; this tells
    // the end of the file from a read error.
    EXPECT_FALSE(reader->failed());
    EXPECT_EQ(streamed, data);
    // Rounded up: 300000 bytes are 73 full blocks of 4096 (299008 bytes) and one of 992, so 74.
    EXPECT_EQ(blocks, (data.size() + 4095) / 4096);
    EXPECT_FALSE(FileReader::Open(dir.windows(L"missing")).has_value());
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// Every open for reading by name takes regular files only and returns at once: a FIFO without a
// writer, a device, a folder and a socket all fail with ERROR_ACCESS_DENIED, through each of the
// platform's reads by name.
TEST(RegularFile, ReadsByNameRefuseAnythingButARegularFileWithoutBlocking) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.native("fifo").c_str(), 0600), 0);
    dir.MakeDir("folder");
    const std::string socket = dir.native("socket");
    // The socket never listens or accepts; binding it is enough to put an entry of that kind in
    // the folder.
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // Each way of opening is wrapped as a plain yes or no for a native path, so one loop can try
    // them all on every target and name the one that fails.
    const std::map<std::string, std::function<bool(const std::string&)>> reads = {
        {"OpenRegularFile", [](const std::string& p) { return bool(OpenRegularFile(p)); }},
        {"OpenRegularFile by Windows path",
         [](const std::string& p) { return bool(OpenRegularFile(Utf8ToWide(p), nullptr)); }},
        {"ReadWholeNativeFile",
         [](const std::string& p) {
             std::vector<std::uint8_t> bytes;
             return ReadWholeNativeFile(p, bytes);
         }},
        {"FileReader",
         [](const std::string& p) { return FileReader::Open(Utf8ToWide(p)).has_value(); }},
        {"CreateFileA read",
         [](const std::string& p) {
             UniqueHandle h(CreateFileA(p.c_str(), FILE_READ_DATA, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
             const bool opened = h.get() != INVALID_HANDLE_VALUE;
             // A failed open returns INVALID_HANDLE_VALUE, which is no handle to close. Releasing
             // it keeps the destructor from trying, and so from changing the last error that is
             // read after this returns.
             if (!opened)
                 h.release();
             return opened;
         }},
        {"CreateFileA write",
         [](const std::string& p) {
             // The one open for writing in the table: CREATE_ALWAYS on a FIFO or a device has to
             // be refused just as reading is.
             UniqueHandle h(
                 CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
             const bool opened = h.get() != INVALID_HANDLE_VALUE;
             if (!opened)
                 h.release();
             return opened;
         }},
    };
    for (const auto& entry : reads) {
        const auto& name = entry.first;
        const auto& read = entry.second;
        for (const std::string& target : {dir.native("fifo"), std::string("/dev/null"),
                                          std::string("/dev/zero"), dir.native("folder"), socket}) {
            SCOPED_TRACE(name + " of " + target);
            // A lambda cannot capture a structured binding (clang 14).
            const auto& readBy = read;
            // The last error is read inside the callable, right after the open, so nothing the
            // helper does afterwards can change it.
            const auto [opened, error] = ke::test::CallWithoutBlocking(dir.native("fifo"), [&] {
                const bool opened = readBy(target);
                return std::pair(opened, GetLastError());
            });
            EXPECT_FALSE(opened);
            EXPECT_EQ(error, ERROR_ACCESS_DENIED);
        }
    }
    ::close(listening);
}

// An open by Windows path finds the file under the letter case the disk stores, hands out what
// its fstat told, and fails as the resolved path does when nothing is there.
TEST(RegularFile, OpensByWindowsPathUnderAnyLetterCase) {
    TempDir dir;
    dir.MakeDir("Folder");
    dir.Write("Folder/Ten.XML", "0123456789");
    // The first path is spelled as on disk and can open directly; the second is found only by
    // searching the folders without regard to case.
    for (const std::wstring& path :
         {dir.windows(L"Folder\\Ten.XML"), dir.windows(L"folder\\ten.xml")}) {
        SCOPED_TRACE(WideToUtf8(path));
        struct stat status {};
        const UniqueFd fd = OpenRegularFile(path, &status);
        ASSERT_TRUE(fd);
        EXPECT_EQ(status.st_size, 10);
        std::vector<std::uint8_t> bytes;
        // The 10 is the size fstat reported, passed on by the caller; 100 is the limit and leaves
        // room to spare.
        EXPECT_TRUE(AppendRegularFile(fd.get(), 10, bytes, 100));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");
    }
    // The status pointer may be null when the caller has no use for the details.
    EXPECT_FALSE(OpenRegularFile(dir.windows(L"folder\\missing.xml"), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(OpenRegularFile(dir.windows(L"nofolder\\ten.xml"), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// Whole-file reads stop at their limit: a file beyond it fails before anything is allocated for
// it (a sparse file far beyond memory), one at the limit is read whole.
TEST(RegularFile, WholeReadsStopAtTheirLimit) {
    TempDir dir;
    dir.Write("ten.bin", "0123456789");
    // The marker shows that a refused read leaves earlier content alone and that a successful one
    // adds behind it.
    std::vector<std::uint8_t> bytes = {'>'};
    UniqueFd fd = OpenRegularFile(dir.native("ten.bin"));
    ASSERT_TRUE(fd);
    EXPECT_EQ(RegularFileSize(fd.get()), 10u);
    EXPECT_FALSE(AppendRegularFile(fd.get(), bytes, 9));
    EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>{'>'});
    // The same descriptor is used again: the refusal did not use up any of the ten bytes, and a
    // size equal to the limit passes.
    EXPECT_TRUE(AppendRegularFile(fd.get(), bytes, 10));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), ">0123456789");

    { std::ofstream(dir.native("sparse.bin")); }
    // Only the length is set, to 64 GiB (1 << 36), with no data stored. A read that reserved
    // memory by size before checking the limit would fail here in another way.
    std::filesystem::resize_file(dir.native("sparse.bin"), std::uint64_t{1} << 36);
    EXPECT_FALSE(ReadWholeNativeFile(dir.native("sparse.bin"), bytes));
    EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
    EXPECT_FALSE(ReadWholeFile(dir.windows(L"sparse.bin"), bytes));
    EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
}

TEST(FileIo, AtomicWriteReplacesWholeOrLeavesTheOldFile) {
    TempDir dir;
    dir.Write("Config.xml", "old");
    ::chmod(dir.native("Config.xml").c_str(), 0640);
    const std::string fresh = "<root/>";
    // The spelling differs from the disk, so the write has to find Config.xml and replace it, not
    // add config.XML beside it.
    ASSERT_TRUE(WriteFileAtomic(
        dir.windows(L"config.XML"),
        std::span(reinterpret_cast<const std::uint8_t*>(fresh.data()), fresh.size())));
    EXPECT_EQ(dir.Read("Config.xml"), fresh);
    struct stat st {};
    ::stat(dir.native("Config.xml").c_str(), &st);
    // Replacing puts a new file under the old name, so the mode 0640 set above survives only if it
    // is carried over. The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A write that fails midway (the file size limit cuts it off) leaves the old content and
    // no temporary file behind.
    const std::vector<std::uint8_t> big(8192, 'x');
    bool written = false;
    DWORD error = 0;
    {
        // Of the 8192 bytes only 1024 fit. The limit ends with this block, and the results are
        // kept in variables so that the checks and their output run without it.
        const ke::test::FileSizeLimit limit(1024);
        written = WriteFileAtomic(dir.windows(L"Config.xml"), big);
        error = GetLastError();
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(error, ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(dir.Read("Config.xml"), fresh);
    // One entry: Config.xml and nothing beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // The parent folder is not created for the caller.
    EXPECT_FALSE(WriteFileAtomic(dir.windows(L"nofolder\\x.xml"), big));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// A file reached through a symbolic link is replaced where it lies and the link stays; a new
// file gets the permissions the umask leaves.
TEST(FileIo, AtomicWriteThroughALinkAndUnderTheUmask) {
    TempDir dir;
    dir.Write("real.xml", "old");
    std::filesystem::create_symlink(dir.native("real.xml"), dir.native("link.xml"));
    const std::vector<std::uint8_t> fresh = {'n', 'e', 'w'};
    ASSERT_TRUE(WriteFileAtomic(dir.windows(L"link.xml"), fresh));
    // Replacing the name link.xml itself would have turned the link into a plain file and left
    // real.xml with the old text.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.native("link.xml")));
    EXPECT_EQ(dir.Read("real.xml"), "new");

    // The umask applies to the whole process, so it is put back directly after the write, before
    // an assertion could leave the test.
    const mode_t old = ::umask(027);
    const bool written = WriteFileAtomic(dir.windows(L"fresh.xml"), fresh);
    ::umask(old);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::stat(dir.native("fresh.xml").c_str(), &st), 0);
    // 0666 without the bits of 027 is 0640. The wider mask 07777 also shows that no special bits
    // were set.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A replacement is written as a stream (written, patched at an earlier offset, read back, as the
// zip engine does); abandoned it leaves the target and the folder as they were, committed it
// replaces the target whole.
TEST(AtomicWrite, AReplacementIsAStreamThatAppearsOnlyWhenCommitted) {
    TempDir dir;
    dir.Write("a.zip", "old");
    // The abandoned round comes first, so the second one starts from the same "old" content.
    for (const bool commit : {false, true}) {
        int error = -1;
        std::optional<ReplacementFile> file =
            ReplacementFile::Open(dir.native("a.zip"), ReplacementFile::Placing::kReplace, error);
        ASSERT_TRUE(file) << error;
        ASSERT_TRUE(file->Write("header-body", 11));
        // pwrite takes its own offset and leaves the stream position alone: six bytes at 0 turn
        // "header" into "HEADER" and "-body" stays.
        ASSERT_EQ(::pwrite(file->fd(), "HEADER", 6, 0), 6);
        // Eleven bytes are read into twelve zeroed ones, so the text is closed for the string
        // comparison.
        char back[12] = {};
        ASSERT_EQ(::pread(file->fd(), back, 11, 0), 11);
        EXPECT_STREQ(back, "HEADER-body");
        if (commit) {
            EXPECT_EQ(file->Commit(), 0);
        }
        // Ends the replacement before the folder is looked at; without a commit this is what
        // discards the new content, and the count below includes anything left over.
        file.reset();
        EXPECT_EQ(dir.Read("a.zip"), commit ? "HEADER-body" : "old");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
}

// Temporaries never lengthen the target's name: every name the file system takes (up to 255
// bytes) can be replaced, and a new file of that length written.
TEST(AtomicWrite, EveryNameTheFileSystemTakesIsWritable) {
    TempDir dir;
    const std::vector<std::uint8_t> fresh = {'n', 'e', 'w'};
    for (const std::size_t length : {200u, 243u, 249u, 255u}) {
        const std::string name(length, 'n');
        dir.Write(name, "old");
        EXPECT_TRUE(WriteFileAtomic(dir.windows(Utf8ToWide(name)), fresh)) << length;
        EXPECT_EQ(dir.Read(name), "new");
        // The name has to be free again, because WriteNewNativeFile refuses one that exists.
        std::filesystem::remove(dir.native(name));
        // The function returns an error code, so false means success here. The step pointer may be
        // null.
        EXPECT_FALSE(WriteNewNativeFile(dir.native(name), fresh, nullptr)) << length;
        EXPECT_EQ(dir.Read(name), "new");
    }
    // Each of the four lengths leaves its own file, and no temporary is added to them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4);
}

// A file the caller may not write (mode 0444: also for the superuser, as the read-only
// attribute), a FIFO and a device are never replaced: the write is refused and the file stays.
TEST(AtomicWrite, FilesThatMayNotBeWrittenStayAsTheyAre) {
    TempDir dir;
    dir.Write("readonly.xml", "old");
    ::chmod(dir.native("readonly.xml").c_str(), 0444);
    ASSERT_EQ(::mkfifo(dir.native("fifo").c_str(), 0600), 0);
    const std::vector<std::uint8_t> fresh = {'n', 'e', 'w'};
    // A rename needs only write permission on the folder and would replace both entries, so the
    // refusal has to come from looking at the target itself.
    for (const char* name : {"readonly.xml", "fifo"}) {
        EXPECT_FALSE(WriteFileAtomic(dir.windows(Utf8ToWide(name)), fresh)) << name;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << name;
    }
    struct stat st {};
    ASSERT_EQ(::stat(dir.native("readonly.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(dir.Read("readonly.xml"), "old");
    ASSERT_EQ(::stat(dir.native("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // The two targets only: the refused writes left no temporary behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// The temporaries of writers that died (in the form this writer names them, and in the form
// earlier versions did) go with the next write into the folder; those of living writers and
// every other file stay.
TEST(AtomicWrite, TheNextWriteRemovesTheTemporariesOfDeadWriters) {
    TempDir dir;
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    // Once the child has been waited for, its id no longer belongs to a process, which makes it
    // usable as the mark of a dead writer.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child);
    // The parent of the test process is running, so its id marks a living writer that is not the
    // one doing the cleaning.
    const std::string living = std::to_string(::getppid());
    // Each name is kept for a different reason: the first two carry a living id, the third has no
    // number where the id belongs, the fourth lacks the leading dot although its id is dead, and
    // the last is the target.
    const std::set<std::string> kept = {".ke-tmp-" + living + "-0", ".x.xml.tmp-" + living + "-1",
                                        ".ke-tmp-notapid", "x.xml.tmp-" + dead + "-1",
                                        "target.xml"};
    for (const std::string& name : kept)
        dir.Write(name, "keep");
    // Both naming forms with the dead id. One belongs to x.xml, so the cleaning is not limited to
    // leftovers of the file being written.
    for (const std::string& name :
         {".ke-tmp-" + dead + "-7", ".x.xml.tmp-" + dead + "-2", ".target.xml.tmp-" + dead + "-0"})
        dir.Write(name, "stale");
    const std::vector<std::uint8_t> fresh = {'n', 'e', 'w'};
    ASSERT_TRUE(WriteFileAtomic(dir.windows(L"target.xml"), fresh));
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, kept);
}

// A new file appears whole or not at all, and never replaces one that exists.
TEST(AtomicWrite, ANewFileNeverReplacesAndLeavesNothingWhenItFails) {
    TempDir dir;
    dir.Write("taken.xml", "old");
    const std::vector<std::uint8_t> big(8192, 'x');
    // Starts at a value other than the one expected next, so the check shows that the call really
    // set it.
    NewFileStep step = NewFileStep::kWrite;
    EXPECT_EQ(WriteNewNativeFile(dir.native("taken.xml"), big, &step), std::errc::file_exists);
    EXPECT_EQ(step, NewFileStep::kCreate);
    EXPECT_EQ(dir.Read("taken.xml"), "old");

    std::error_code failed;
    {
        const ke::test::FileSizeLimit limit(1024);
        // The name is free, so creation succeeds and the failure falls in the write step, after
        // 1024 of 8192 bytes.
        failed = WriteNewNativeFile(dir.native("new.xml"), big, &step);
    }
    EXPECT_EQ(failed, std::errc::file_too_large);
    EXPECT_EQ(step, NewFileStep::kWrite);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // The same name can be created at once, which it could not if the failed attempt had left a
    // partial file.
    EXPECT_FALSE(WriteNewNativeFile(dir.native("new.xml"), big, &step));
    EXPECT_EQ(dir.Read("new.xml"), std::string(8192, 'x'));
}

TEST(Folders, CommonFilesCurrentAndTemp) {
    ::setenv("KE_COMMON_FILES", "/opt/common/", 1);
    wchar_t path[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, 0, path), S_OK);
    // The closing slash of the variable is dropped and the separators are turned round.
    EXPECT_STREQ(path, L"\\opt\\common");
    ::unsetenv("KE_COMMON_FILES");
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, 0, path), S_OK);
    // Without the variable a fixed default is used, so the call succeeds either way.
    EXPECT_STREQ(path, L"\\usr\\local\\share");
    // A folder id that is not supported is refused; the caller does not get some other folder in
    // its place.
    EXPECT_EQ(SHGetFolderPathW(nullptr, 0x1A, nullptr, 0, path), E_INVALIDARG);

    // With no buffer the result counts the closing zero, with enough room it does not: for \tmp
    // that is 5, then 4. The caller can allocate exactly what the first call returned.
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    std::wstring cwd(needed, L'\0');
    EXPECT_EQ(GetCurrentDirectoryW(needed, cwd.data()), needed - 1);
    EXPECT_EQ(cwd.substr(0, needed - 1), FromNativePath(std::filesystem::current_path().string()));
    // Two characters hold one letter and the closing zero, too few for the folder; the result is
    // null and not a shortened path.
    wchar_t tiny[2];
    EXPECT_EQ(_wgetcwd(tiny, 2), nullptr);
}

}  // namespace
}  // namespace ke::win32
