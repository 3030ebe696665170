#include "storage/canonical_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/win32/codepage.h"
#include "tests/storage/storage_fixture.h"

namespace ke::storage::test {
namespace {

TEST(CanonicalizePath, FollowsTheDiskAndTheTextRules) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "Dir");
    WriteBytes(dir / "Dir/File.txt", Bytes("x"));
    WriteBytes(dir / "b", Bytes("b"));
    const std::string w = win32::WideToUtf8(WinPath(dir.path().string()));
    const std::wstring ww = WinPath(dir.path().string());

    struct Case {
        std::wstring text;
        std::string expected;
    } cases[] = {
        {ww + L"/dir//FILE.txt", w + "\\Dir\\File.txt"},  // separators, the disk's letter case
        {ww + L"\\Dir\\.\\File.txt", w + "\\Dir\\File.txt"},
        {ww + L"\\Dir\\..\\b", w + "\\b"},
        {ww + L"\\Dir\\..", w},  // a final ".." or "." names the folder, without a separator
        {ww + L"\\Dir\\.", w + "\\Dir"},
        {L"\\tmp\\.", "\\tmp"},
        {ww + L"\\missing\\File.txt", ""},  // a missing component empties the result
        {ww + L"\\Dir\\", ""},              // so does a trailing separator
        {L"\\..\\..", "\\"},                // ".." never removes the prefix
        {L"data.xml", "data.xml"},          // a single name is copied unchanged
        {L"\\\\srv\\share", "\\\\srv\\share"},
        {L"\\\\srv\\share\\dir", ""},  // the share prefix stays, the rest is looked up
        // Without a server and a share the path is an ordinary rooted one.
        {L"\\\\..\\..\\etc", "\\etc"},
        {L"//./../tmp", "\\tmp"},
        {L"\\\\tmp", "\\tmp"},
        {L"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanonicalizePath(c.text), c.expected) << win32::WideToUtf8(c.text);
}

TEST(CanonicalizePath, UsableRootsNameSomethingBelowTheRoot) {
    EXPECT_FALSE(IsUsableRootPath(""));
    EXPECT_FALSE(IsUsableRootPath("\\"));
    EXPECT_FALSE(IsUsableRootPath("\\\\srv\\share\\"));
    EXPECT_TRUE(IsUsableRootPath("\\tmp\\a.zip"));
}

TEST(NormalizeElementName, KeepsNamesInsideTheirStorage) {
    struct Case {
        const wchar_t* name;
        std::optional<std::wstring> expected;
    } cases[] = {
        {nullptr, std::nullopt},
        {L"", std::nullopt},
        {L".", std::nullopt},
        {L"..", std::nullopt},
        {L"..\\x", std::nullopt},
        {L"a\\..\\b", std::nullopt},
        {L"a/../b", std::nullopt},
        {L"\\a", std::nullopt},
        {L"/a", std::nullopt},
        {L"C:x", std::nullopt},
        {L"c:\\x", std::nullopt},
        {L"\\\\srv\\x", std::nullopt},
        {L".\\", std::nullopt},
        {L"./A:", std::nullopt},  // the drive letter is found once "." components are gone
        {L".\\.\\c:x", std::nullopt},
        {L"a\\b", L"a\\b"},
        {L"a/b", L"a\\b"},
        {L"a//b\\", L"a\\b"},
        {L".\\a\\.", L"a"},
        {L"*", L"*"},
        {L"Read me.TXT", L"Read me.TXT"},
        {L"a..b", L"a..b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeElementName(c.name), c.expected)
            << (c.name ? win32::WideToUtf8(c.name) : "<null>");
}

}  // namespace
}  // namespace ke::storage::test
