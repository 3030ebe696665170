#include <gtest/gtest.h>

#include "feature_omrikdeliverymarkuplanguage/markup_paths.h"
#include "platform/win32/codepage.h"

namespace ke::markup {
namespace {

TEST(PathFilter, KeepsPathsWhoseTailHoldsTheFilter) {
    struct Case {
        const char* path;
        const char* filter;
        bool passes;
    };
    const Case cases[] = {
        // Last "\" at 21: the tail is the last 19 characters, kg\PRODUCT-1\a.velm.
        {R"(C:\Data\Pkg\PRODUCT-1\a.velm)", "PRODUCT-1", true},
        {R"(C:\Data\Pkg\PRODUCT-1\a.velm)", "a.velm", true},
        {R"(C:\Data\Pkg\PRODUCT-1\a.velm)", "kg\\", true},
        {R"(C:\Data\Pkg\PRODUCT-1\a.velm)", "Pkg", false},
        {R"(C:\Data\Pkg\PRODUCT-1\a.velm)", "Data", false},
        {R"(C:\Data\Pkg\PRODUCT-1\a.velm)", "C:", false},
        // Last "\" at 22: the tail is ODUCT-1\notes\a.velm.
        {R"(C:\Pkg\PRODUCT-1\notes\a.velm)", "notes", true},
        {R"(C:\Pkg\PRODUCT-1\notes\a.velm)", "PRODUCT-1", false},
        // Last "\" at 6: the tail is velm.
        {R"(C:\P\a\x.velm)", "a", false},
        {R"(C:\P\a\x.velm)", "velm", true},
        // "/" counts as "\"; the search is case-sensitive.
        {"C:/Data/Pkg/PRODUCT-1/a.velm", "kg\\PRODUCT-1", true},
        {R"(C:\Data\Pkg\PRODUCT-1\a.velm)", "product-1", false},
        // The empty filter passes every path, also one whose tail is empty.
        {R"(C:\Data\Pkg\PRODUCT-1\a.velm)", "", true},
        {R"(ab\x.velm)", "", true},
        {"x.velm", "", true},
        {R"(ab\x.velm)", "x", false},
        {"x.velm", "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " / " + c.filter);
        EXPECT_EQ(PassesPathFilter(std::string_view(c.path), std::string_view(c.filter)), c.passes);
        EXPECT_EQ(PassesPathFilter(win32::Utf8ToWide(c.path), win32::Utf8ToWide(c.filter)),
                  c.passes);
    }
}

TEST(PathFilter, NarrowFormCountsBytes) {
    // The last "\" stands at byte 10 but at character 9 ("\xC3\xBC" is one character), so the
    // narrow tail is the last 8 bytes, 789.velm, and the wide one the last 7 characters.
    const std::string path =
        "C:\\\xC3\xBC"
        "ABCDE\\0123456789.velm";
    EXPECT_TRUE(PassesPathFilter(std::string_view(path), "789"));
    EXPECT_FALSE(PassesPathFilter(win32::Utf8ToWide(path), L"789"));
    EXPECT_TRUE(PassesPathFilter(win32::Utf8ToWide(path), L"89.velm"));
}

TEST(MarkupFolder, CutsAfterTheLastSeparator) {
    EXPECT_EQ(MarkupFolderOf(LR"(C:\pkg\d.velm)"), LR"(C:\pkg\)");
    EXPECT_EQ(MarkupFolderOf(L"/data/pkg/d.velm"), LR"(\data\pkg\)");
    EXPECT_EQ(MarkupFolderOf(L"d.velm"), L"");
    EXPECT_EQ(MarkupFolderOf(LR"(\)"), LR"(\)");
}

TEST(ListedName, StaysInsideTheMarkupFolderUnlessItLeavesIt) {
    struct Case {
        const wchar_t* name;
        bool inside;
    };
    const Case cases[] = {
        {L"abc.txt", true},
        {LR"(sub\data.bin)", true},
        {L"sub/data.bin", true},
        {LR"(sub\..\abc.txt)", true},
        {LR"(.\sub\.\x)", true},
        {L"", true},
        {L"..x", true},
        {L"a..", true},
        {LR"(..\outside.txt)", false},
        {L"../outside.txt", false},
        {LR"(sub\..\..\outside.txt)", false},
        {L"sub/../../x", false},
        {L"..", false},
        {LR"(\etc\passwd)", false},
        {L"/etc/passwd", false},
        {LR"(\\server\share\x)", false},
        {LR"(C:\x)", false},
        {L"c:x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(win32::WideToUtf8(c.name));
        EXPECT_EQ(NameStaysInFolder(c.name), c.inside);
    }
}

}  // namespace
}  // namespace ke::markup
