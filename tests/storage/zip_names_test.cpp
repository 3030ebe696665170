/*
 * Pins down the text rules for entry names on plain strings, with no archive involved: how a
 * folder turns into a pattern, where a file name starts in a path, and which entries a literal,
 * folder or pattern match accepts.
 */
#include "storage/zip_names.h"

#include <gtest/gtest.h>

namespace ke::storage {
namespace {

TEST(ZipNames, FolderPatternQuoteAndFileName) {
    EXPECT_EQ(ZipFolderPattern(""), "*");
    // A trailing separator is not doubled, so "Sub\" and "Sub" give the same pattern.
    EXPECT_EQ(ZipFolderPattern("Sub\\"), "Sub\\*");
    EXPECT_EQ(ZipFolderPattern("Sub"), "Sub\\*");
    EXPECT_EQ(ZipFolderPattern("A\\B"), "A\\B\\*");
    EXPECT_EQ(QuoteZipItemName("a b.txt"), "\"a b.txt\"");

    // Either separator ends a folder, and the last one of any kind decides. A path that ends in a
    // separator has an empty file name.
    struct {
        const char* path;
        const char* name;
    } const cases[] = {
        {"C:\\in\\data.bin", "data.bin"},
        {"data.bin", "data.bin"},
        {"\\tmp/x/y.txt", "y.txt"},
        {"dir\\", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNameFromPath(c.path), c.name) << c.path;
    }
}

TEST(ZipNames, MatchIsLiteralCaseInsensitiveAndSeparatorBlind) {
    // "*" works as a wildcard when it stands alone or follows a separator. In "Da*" it is an
    // ordinary character, so the pattern matches the entry "da*" and not "Data\q". A folder match
    // needs the separator after the name, which rules out both "Data" itself and "DataX\y".
    struct {
        ZipNameMatch match;
        const char* entry;
        bool expected;
    } const cases[] = {
        {ZipNameMatch::Literal("Data\\File.XML"), "data\\file.xml", true},
        {ZipNameMatch::Literal("data/file.xml"), "Data\\File.xml", true},
        {ZipNameMatch::Literal("data\\file.xml"), "data\\file.xm", false},
        {ZipNameMatch::Literal("*"), "anything", false},
        {ZipNameMatch::Literal("*"), "*", true},
        {ZipNameMatch::Literal("a?c"), "abc", false},
        // "_" and "[" lie between the cases of the letters: only A-Z fold.
        {ZipNameMatch::Literal("_"), "\x7f", false},
        {ZipNameMatch::Literal("["), "{", false},
        {ZipNameMatch::Folder("Data"), "data\\x", true},
        {ZipNameMatch::Folder("Data\\"), "DATA\\Sub\\y", true},
        {ZipNameMatch::Folder("Data"), "Data", false},
        {ZipNameMatch::Folder("Data"), "DataX\\y", false},
        {ZipNameMatch::Folder("Data"), "Data\\", true},
        {ZipNameMatch::Folder(""), "x", true},
        {ZipNameMatch::FromPattern("*"), "a\\b", true},
        {ZipNameMatch::FromPattern("Data\\*"), "data\\deep\\z", true},
        {ZipNameMatch::FromPattern("Data\\*"), "Data", false},
        {ZipNameMatch::FromPattern("Data/*"), "data\\q", true},
        {ZipNameMatch::FromPattern("Da*"), "Data\\q", false},
        {ZipNameMatch::FromPattern("Da*"), "da*", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.match.Matches(c.entry), c.expected) << c.entry;
    }
}

}  // namespace
}  // namespace ke::storage
