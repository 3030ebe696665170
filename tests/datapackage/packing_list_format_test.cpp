#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "feature_datapackageaccess/packing_list_format.h"
#include "feature_datapackageaccess/signature_files.h"
#include "platform/win32/native_path.h"
#include "tests/datapackage/check_fixture.h"
#include "tests/storage/test_support.h"

namespace ke::datapackage::test {
namespace {

using ::testing::ElementsAre;

class PackingListFormat : public ::testing::Test {
protected:
    std::wstring WriteList(const std::string& xml) {
        storage::test::WriteBytes(dir_ / "pl.vpl", storage::test::Bytes(xml));
        return win32::FromNativePath(dir_ / "pl.vpl");
    }
    std::vector<std::wstring> Select(const std::wstring& path, std::wstring_view xpath) {
        std::vector<std::wstring> names;
        EXPECT_EQ(SelectFileNames(PackingList::Read(path), xpath, names), 0);
        return names;
    }
    storage::test::TempDir dir_;
};

// Marks are read as they stand: "true" in any case or "1" mark a file, blanks make any other
// text; the signature type is case-sensitive, the DCP type is not.
TEST_F(PackingListFormat, MarksAndTypes) {
    const std::wstring path = WriteList(PackingListXml({
        {"s1", "Signature", "", ""},
        {"s2", "signature", "True", ""},
        {"d1", "DCP", "1", "tRuE"},
        {"d2", "dcp", " true", ""},
        {"x1", "Data", "yes", ""},
        {"x2", "Data", " 1", "1"},
        {"x3", "Data", "TRUE", " true"},
    }));
    EXPECT_THAT(Select(path, kSignatureFileEntryPath), ElementsAre(L"s1"));
    EXPECT_THAT(Select(path, kSignedFileEntriesPath), ElementsAre(L"s2", L"d1", L"x3"));
    EXPECT_THAT(Select(path, kDcpFileEntriesPath), ElementsAre(L"d1", L"d2"));

    struct {
        const wchar_t* name;
        int optional;
    } const cases[] = {{L"d1", 1}, {L"x2", 1}, {L"x3", 0}, {L"s1", 0}, {L"D1", 0}, {L"none", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsOptionalFile(c.name, PackingList::Read(path)), c.optional)
            << win32::WideToUtf8(c.name);
    }
}

// A file name is compared as a value: quotes and XPath syntax in it select nothing else.
TEST_F(PackingListFormat, OptionalTestTakesNamesAsValues) {
    const std::wstring path = WriteList(PackingListXml({
        {"a'b\"c.bin", "Data", "1", "1"},
        {"plain.bin", "Data", "1", "0"},
    }));
    EXPECT_EQ(IsOptionalFile(L"a'b\"c.bin", PackingList::Read(path)), 1);
    EXPECT_EQ(IsOptionalFile(L"x' or '1'='1", PackingList::Read(path)), 0);
    EXPECT_EQ(IsOptionalFile(L"plain.bin", PackingList::Read(path)), 0);
    EXPECT_EQ(IsOptionalFile(L"plain.bin",
                             PackingList::Read(win32::FromNativePath(dir_ / "missing.vpl"))),
              kPackingListUnreadable);
}

TEST_F(PackingListFormat, DocumentsOfAnotherShapeSelectNothing) {
    // Every path starts at the root, so a list under another root element gives no entries.
    const std::wstring path = WriteList(
        "<Packing><Variant><FileList><File><Name>a</Name><FileType>Signature</FileType>"
        "</File></FileList></Variant></Packing>");
    EXPECT_THAT(Select(path, kSignatureFileEntryPath), ElementsAre());
    std::vector<std::wstring> names;
    EXPECT_EQ(
        SelectFileNames(PackingList::Read(WriteList("not xml")), kSignatureFileEntryPath, names),
        kPackingListUnreadable);
}

// Relative names resolve against the packing list's folder, made absolute with the current
// directory when the packing list's path is relative.
TEST(SignatureFiles, AbsoluteFolderPart) {
    const std::wstring cwd = win32::FromNativePath(std::filesystem::current_path().string());
    struct {
        const wchar_t* path;
        std::wstring folder;
    } const cases[] = {
        {L"\\pkgs\\p\\pl.vpl", L"\\pkgs\\p\\"},
        {L"/pkgs/p/pl.vpl", L"\\pkgs\\p\\"},
        {L"p\\pl.vpl", cwd + L"\\p\\"},
        {L"pl.vpl", cwd + L"\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetAbsoluteFolderPart(c.path), c.folder) << win32::WideToUtf8(c.path);
    }
}

TEST(SignatureFiles, NamesClimbingOutOfTheFolder) {
    struct {
        const wchar_t* name;
        bool climbs;
    } const cases[] = {
        {L"..\\x", true},   {L"a/../../x", true}, {L"a\\..\\x", false},    {L"./a/./../x", false},
        {L"\\..\\x", true}, {L"a..b\\..", false}, {L"a/b/../../..", true}, {L"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClimbsAboveFolder(c.name), c.climbs) << win32::WideToUtf8(c.name);
    }
}

}  // namespace
}  // namespace ke::datapackage::test
