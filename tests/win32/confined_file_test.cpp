/*
 * Opens files by Windows-style names under a root folder and checks that nothing outside the root
 * is reached and that each refusal gives its reason. The tests build links, pipes and plain files
 * in a scratch folder, then pass the root and the name as wide text. The table and loop tests send
 * the same names through both OpenConfined and detail::OpenConfinedByWalk, so the two have to
 * agree. The others follow an opened file further: its stamp after a rename, its read limit, and
 * OpenTrustedFile, which takes one full path.
 */
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/win32/codepage.h"
#include "platform/win32/confined_file.h"
#include "temp_dir.h"
#include "tests/support/hostile_tree.h"

namespace ke::win32 {
namespace {

using test::TempDir;

// Gives the path as a Windows caller would write it: /tmp/t/pkg becomes \tmp\t\pkg.
std::wstring Windows(const std::filesystem::path& path) {
    std::wstring out = Utf8ToWide(path.string());
    for (auto& c : out) {
        if (c == L'/')
            c = L'\\';
    }
    return out;
}

// The expectation does not stop the test, so a failed read is reported here and the caller still
// compares whatever was appended.
std::string Content(const ConfinedFile& file) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(file.AppendTo(bytes, 1 << 20));
    return std::string(bytes.begin(), bytes.end());
}

// Both ways of opening, openat2 where the kernel has it and the walk, give the same answers.
TEST(ConfinedFile, HostileTreeRowsOpenOnlyWhatStaysInside) {
    TempDir dir;
    const auto root = dir.path() / "pkg";
    ke::test::BuildHostileTree(root, "content");
    for (auto open : {&OpenConfined, &detail::OpenConfinedByWalk}) {
        for (const auto& row : ke::test::HostileRows()) {
            SCOPED_TRACE(std::string(row.name) + ": " + row.what);
            const auto opened = open(Windows(root), Utf8ToWide(row.name));
            // Asserted, not expected, so the test ends at the first wrong verdict; refused rows
            // then skip the read below.
            ASSERT_EQ(opened.file.has_value(), row.allowed);
            if (opened) {
                EXPECT_EQ(Content(*opened.file), "content");
            }
        }
    }
}

TEST(ConfinedFile, RefusalsSayWhy) {
    TempDir dir;
    const auto root = dir.path() / "pkg";
    ke::test::BuildHostileTree(root, "content");
    struct Case {
        const wchar_t* name;
        // Nothing at the end of the name is kMissing, even where good.bin is used as a folder.
        // Leaving by link, "..", leading separator or drive is kOutside, and so is the empty name.
        ConfinedOpenError error;
    } const cases[] = {
        {L"missing.bin", ConfinedOpenError::kMissing},
        {L"sub\\missing\\x.bin", ConfinedOpenError::kMissing},
        {L"good.bin\\x", ConfinedOpenError::kMissing},
        {L"outlink.bin", ConfinedOpenError::kOutside},
        {L"abslink.bin", ConfinedOpenError::kOutside},
        {L"outdir\\secret.bin", ConfinedOpenError::kOutside},
        {L"..\\outside\\secret.bin", ConfinedOpenError::kOutside},
        {L"\\etc\\passwd", ConfinedOpenError::kOutside},
        {L"C:x", ConfinedOpenError::kOutside},
        {L"", ConfinedOpenError::kOutside},
        {L"fifo.bin", ConfinedOpenError::kNotRegular},
        {L"folder.bin", ConfinedOpenError::kNotRegular},
    };
    for (auto open : {&OpenConfined, &detail::OpenConfinedByWalk}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(WideToUtf8(c.name));
            EXPECT_EQ(open(Windows(root), c.name).error, c.error);
        }
    }
}

TEST(ConfinedFile, LinkLoopsEndAsRefusals) {
    TempDir dir;
    const auto root = dir.path() / "pkg";
    std::filesystem::create_directories(root);
    // Each link names the other, so following them never arrives at a file.
    std::filesystem::create_symlink("b", root / "a");
    std::filesystem::create_symlink("a", root / "b");
    for (auto open : {&OpenConfined, &detail::OpenConfinedByWalk})
        EXPECT_EQ(open(Windows(root), L"a").error, ConfinedOpenError::kOutside);
}

// A file renamed over the one opened: the open descriptor still reads what was opened, and the
// stamp of the name now differs, which is how a later use tells a swap.
TEST(ConfinedFile, StampTellsAFileRenamedOverTheOneOpened) {
    TempDir dir;
    dir.Write("pkg/a.bin", "checked");
    dir.Write("pkg/b.bin", "swapped");
    const std::wstring root = dir.windows(L"pkg");
    const auto first = OpenConfined(root, L"a.bin");
    ASSERT_TRUE(first);
    // The rename moves the name to the second file, while the first lives on through its open
    // descriptor.
    ASSERT_EQ(std::rename(dir.native("pkg/b.bin").c_str(), dir.native("pkg/a.bin").c_str()), 0);
    EXPECT_EQ(Content(*first.file), "checked");
    const auto again = OpenConfined(root, L"a.bin");
    ASSERT_TRUE(again);
    EXPECT_NE(again.file->stamp(), first.file->stamp());
}

TEST(ConfinedFile, WholeReadsStopAtTheLimit) {
    TempDir dir;
    dir.Write("pkg/a.bin", "0123456789");
    const auto opened = OpenConfined(dir.windows(L"pkg"), L"a.bin");
    ASSERT_TRUE(opened);
    // One byte is there beforehand, so the sizes show appending: still 1 after the refusal, then 1
    // + 10 = 11.
    std::vector<std::uint8_t> bytes{1};
    EXPECT_FALSE(opened.file->AppendTo(bytes, 9));
    EXPECT_EQ(bytes.size(), 1u);
    EXPECT_TRUE(opened.file->AppendTo(bytes, 10));
    EXPECT_EQ(bytes.size(), 11u);
}

TEST(ConfinedFile, TrustedPathOpenRefusesWhatIsNoFile) {
    TempDir dir;
    const auto root = dir.path() / "pkg";
    ke::test::BuildHostileTree(root, "content");
    // The full path is also found without regard to letter case.
    EXPECT_TRUE(OpenTrustedFile(Windows(root / "GOOD.BIN")));
    EXPECT_EQ(OpenTrustedFile(Windows(root / "fifo.bin")).error, ConfinedOpenError::kNotRegular);
    EXPECT_EQ(OpenTrustedFile(Windows(root / "zero.bin")).error, ConfinedOpenError::kNotRegular);
    EXPECT_EQ(OpenTrustedFile(Windows(root / "none")).error, ConfinedOpenError::kMissing);
}

}  // namespace
}  // namespace ke::win32
