/*
 * Checks the conversion between file URLs and backslash paths, along with the helpers that only
 * look at path text, against fixed results. Both directions are tested, first by exact text and
 * then by a round trip. The calls that fill a caller's buffer share one buffer and one size
 * variable, which carries the capacity in and a length out.
 */
#include "platform/win32/file_url.h"

#include <gtest/gtest.h>

#include "platform/com/hresult.h"
#include "platform/win32/folders.h"
#include "platform/win32/path_text.h"

namespace ke::win32 {
namespace {

TEST(FileUrl, PathFromUrlTable) {
    struct Case {
        const wchar_t* url;
        std::optional<std::wstring> path;
    } const cases[] = {
        {L"file:///a/b%20c", L"\\a\\b c"},
        {L"FILE:///a/b", L"\\a\\b"},
        {L"file://localhost/etc/x.xml", L"\\etc\\x.xml"},
        {L"file:/a/b", L"\\a\\b"},
        {L"file:///a/%C3%A4.xml", L"\\a\\\u00E4.xml"},
        {L"file:///a/b.xml#frag", L"\\a\\b.xml"},
        {L"file:///a/%zz", std::nullopt},
        {L"file:///a/%4", std::nullopt},
        {L"file:///a/%00b", std::nullopt},
        {L"file:///a/..%2F..%2Fetc", std::nullopt},
        {L"file://server/share/x", std::nullopt},
        {L"http://host/a", std::nullopt},
        {L"file:relative", std::nullopt},
    };
    // An empty optional means the URL is refused: a broken escape, an encoded NUL, parent steps
    // with encoded slashes, a remote host, another scheme or a path without a root.
    for (const auto& c : cases) {
        EXPECT_EQ(PathFromFileUrl(c.url), c.path) << c.url;
    }
}

TEST(FileUrl, UrlFromPathAndBufferContract) {
    EXPECT_EQ(FileUrlFromPath(L"\\a\\b c\\\u00E4%.xml"), L"file:///a/b%20c/%C3%A4%25.xml");
    // The # must be escaped on the way out, or the way back would cut it off as a fragment.
    EXPECT_EQ(PathFromFileUrl(FileUrlFromPath(L"\\x y\\#1.xml")), L"\\x y\\#1.xml");
    EXPECT_EQ(FileUrlFromPath(L"rel.xml"),
              FileUrlFromPath(PathCombine(GetCurrentFolder(), L"rel.xml")));

    wchar_t buffer[260];
    DWORD size = 260;
    EXPECT_EQ(UrlCreateFromPathW(L"\\a\\b", buffer, &size, 0), S_OK);
    EXPECT_STREQ(buffer, L"file:///a/b");
    EXPECT_EQ(size, 11u);
    // The last call left 11 here, so the capacity has to be set again.
    size = 260;
    EXPECT_EQ(UrlCreateFromPathW(L"http://x/y", buffer, &size, 0), S_FALSE);
    EXPECT_STREQ(buffer, L"http://x/y");
    size = 4;
    EXPECT_EQ(UrlCreateFromPathW(L"\\a\\b", buffer, &size, 0), E_POINTER);
    // A refused call reports the room needed with the terminator, 11 + 1, while success reports 11
    // without it.
    EXPECT_EQ(size, 12u);
    size = 260;
    EXPECT_EQ(PathCreateFromUrlW(L"file:///a/b%20c", buffer, &size, 0), S_OK);
    EXPECT_STREQ(buffer, L"\\a\\b c");
    EXPECT_EQ(PathCreateFromUrlW(L"file:///a/%zz", buffer, &size, 0), E_INVALIDARG);
    EXPECT_TRUE(UrlIsFileUrlW(L"File:///x"));
    EXPECT_FALSE(UrlIsFileUrlW(L"\\x"));
}

TEST(PathText, ShapesAndTests) {
    EXPECT_FALSE(PathIsRelativeW(L"\\a"));
    EXPECT_FALSE(PathIsRelativeA("/a"));
    EXPECT_TRUE(PathIsRelativeW(L"a\\b"));
    EXPECT_TRUE(PathIsRelativeW(L"C:\\a"));  // drive letters are not used
    for (const wchar_t* url : {L"file:///a", L"http://x", L"urn:x", L"ab:"})
        EXPECT_TRUE(PathIsURLW(url)) << url;
    for (const wchar_t* path : {L"\\a\\b", L"c:\\x", L"a", L"1x:y", L""})
        EXPECT_FALSE(PathIsURLW(path)) << path;
    EXPECT_EQ(PathFileName(L"\\a\\b/c.txt"), L"c.txt");
    // The dot belongs to the folder name, so the file has no extension.
    EXPECT_EQ(PathExtension(L"\\a.b\\c"), L"");
    EXPECT_EQ(PathExtension(L"\\a\\c.tar.gz"), L".gz");
    EXPECT_EQ(PathRemoveFileSpec(L"\\a\\b.so"), L"\\a");
    EXPECT_EQ(PathRemoveFileSpec(L"\\b.so"), L"\\");
    EXPECT_EQ(PathAddBackslash(L"\\a"), L"\\a\\");
    EXPECT_EQ(PathAddBackslash(L"\\a/"), L"\\a/");
    EXPECT_EQ(PathCombine(L"\\a", L"b"), L"\\a\\b");
    // A rooted second part replaces the first.
    EXPECT_EQ(PathCombine(L"\\a\\", L"\\b"), L"\\b");
}

}  // namespace
}  // namespace ke::win32
