#include "feature_configuration/configuration_hresults.h"
#include "tests/delivery_markup/markup_fixture.h"
#include "tests/support/hostile_tree.h"

namespace ke::test {
namespace {

constexpr HRESULT kDigestFailed = static_cast<HRESULT>(0x840E3001u);
constexpr const char* kEmptySha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
constexpr const char* kEmptySha256 =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

using Digests = std::vector<std::pair<std::string, std::string>>;

struct Case {
    const char* label;
    std::string name;
    Digests digests;
    HRESULT checkDigest;
    // CheckDigestByMethod calls and what each answers.
    std::vector<std::pair<std::wstring, HRESULT>> byMethod;
};

class DigestTest : public MarkupTest {
protected:
    // Writes the delivered files and one markup file listing each case's file element in
    // order; returns the files.
    CComPtr<IKeVelmFileList> Listed(const std::vector<Case>& cases) {
        Put("outside.txt", "abc");
        Put("pkg/abc.txt", "abc");
        Put("pkg/sub/data.bin", "abc");
        Put("pkg/empty.bin", "");
        std::string files;
        for (const Case& c : cases)
            files += File(c.name, c.digests);
        Put("pkg/d.velm", MarkupDocument(Entry("Root", "Delivery", files)));
        CComPtr<IKeVelmList> list = Search("pkg");
        EXPECT_EQ(CountOf(list), 1);
        CComPtr<IKeVelmFileList> listed = FilesOf(At(list, 1));
        EXPECT_EQ(CountOf(listed), static_cast<LONG>(cases.size()));
        return listed;
    }
    std::string FailureText(const std::string& name) const {
        return "Framework error: The file " + Windows("pkg") + "\\" + name +
               " could not be verified against the digests of its delivery markup.";
    }
    void Expect(const std::vector<Case>& cases) {
        CComPtr<IKeVelmFileList> listed = Listed(cases);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.label);
            CComPtr<IKeVelmFile> file = At(listed, static_cast<LONG>(i + 1));
            const Reported r = Report([&] { return file->CheckDigest(); });
            EXPECT_EQ(r.hr, c.checkDigest) << r.description;
            if (FAILED(c.checkDigest)) {
                EXPECT_EQ(r.description, FailureText(c.name));
            }
            for (const auto& [method, hr] : c.byMethod) {
                SCOPED_TRACE(win32::WideToUtf8(method));
                // A lambda cannot capture a structured binding (clang 14).
                const auto& name = method;
                const Reported m =
                    Report([&] { return file->CheckDigestByMethod(CComBSTR(name)); });
                EXPECT_EQ(m.hr, hr) << m.description;
                if (FAILED(hr)) {
                    EXPECT_EQ(m.description, FailureText(c.name));
                }
            }
            // The name is joined as it stands, whether or not it may be read.
            EXPECT_EQ(FilenameOf(file), Windows("pkg") + "\\" + c.name);
        }
    }
};

TEST_F(DigestTest, EveryStoredDigestOfTheCheckedMethodsMustMatch) {
    const std::string wrongSha256(64, 'a');
    Expect({
        {"Crc32 only, upper case",
         "abc.txt",
         {{"Crc32", kAbcCrc32}},
         S_OK,
         {{L"Crc32", S_OK}, {L"Sha1", kDigestFailed}}},
        {"Sha256 only, upper case",
         "abc.txt",
         {{"Sha256", kAbcSha256}},
         S_OK,
         {{L"Sha256", S_OK}, {L"Crc32", kDigestFailed}}},
        {"Sha1 only, lower case", "abc.txt", {{"Sha1", kAbcSha1}}, S_OK, {{L"Sha1", S_OK}}},
        {"all three, mixed case",
         "abc.txt",
         {{"Sha1", kAbcSha1}, {"Crc32", Lower(kAbcCrc32)}, {"Sha256", Lower(kAbcSha256)}},
         S_OK,
         {}},
        // A matching CRC-32 is no proof of the content beside a wrong SHA-256.
        {"matching Crc32 beside a wrong Sha256",
         "abc.txt",
         {{"Crc32", kAbcCrc32}, {"Sha256", wrongSha256}},
         kDigestFailed,
         {{L"Crc32", S_OK}, {L"Sha256", kDigestFailed}}},
        {"wrong Sha1 beside a right Sha256",
         "abc.txt",
         {{"Sha1", kEmptySha1}, {"Sha256", kAbcSha256}},
         kDigestFailed,
         {{L"Sha256", S_OK}}},
        // Only the three method names count; a name outside the table checks with SHA-1, and
        // the names compare with their letter case.
        {"no digest of a checked method",
         "abc.txt",
         {{"MD5", kAbcSha1}, {"sha256", kAbcSha256}},
         kDigestFailed,
         {{L"MD5", S_OK}, {L"sha256", kDigestFailed}, {L"Sha256", kDigestFailed}}},
        {"no digest at all", "abc.txt", {}, kDigestFailed, {{L"Sha1", kDigestFailed}}},
        // Every Digest element counts, not only the first of its method.
        {"wrong second Sha1 after a right one",
         "abc.txt",
         {{"Sha1", kAbcSha1}, {"Sha1", kEmptySha1}},
         kDigestFailed,
         {{L"Sha1", kDigestFailed}}},
        {"wrong second Sha256 after a right one",
         "abc.txt",
         {{"Crc32", kAbcCrc32}, {"Sha256", kAbcSha256}, {"Sha256", wrongSha256}},
         kDigestFailed,
         {{L"Crc32", S_OK}, {L"Sha256", kDigestFailed}}},
        {"two right Sha256",
         "abc.txt",
         {{"Sha256", kAbcSha256}, {"Sha256", Lower(kAbcSha256)}},
         S_OK,
         {{L"Sha256", S_OK}}},
        {"empty file, CRC-32 written as 0x0",
         "empty.bin",
         {{"Crc32", "0x0"}, {"Sha1", kEmptySha1}, {"Sha256", kEmptySha256}},
         S_OK,
         {{L"Crc32", S_OK}}},
        {"missing file",
         "nothere.bin",
         {{"Crc32", "0"}, {"Sha1", kEmptySha1}, {"Sha256", kEmptySha256}},
         kDigestFailed,
         {{L"Crc32", kDigestFailed}, {L"Sha1", kDigestFailed}, {L"Sha256", kDigestFailed}}},
        {"sub-folder name", "sub\\data.bin", {{"Sha256", kAbcSha256}}, S_OK, {}},
        {"sub-folder name with a slash", "sub/data.bin", {{"Sha1", kAbcSha1}}, S_OK, {}},
    });
}

TEST_F(DigestTest, NamesThatLeaveTheMarkupFolderAreNeverRead) {
    const Digests abc = {{"Crc32", kAbcCrc32}, {"Sha1", kAbcSha1}, {"Sha256", kAbcSha256}};
    const std::vector<std::pair<std::wstring, HRESULT>> refused = {
        {L"Crc32", kDigestFailed}, {L"Sha1", kDigestFailed}, {L"Sha256", kDigestFailed}};
    // Every refused name reaches a readable file "abc" when joined as it stands: the climbing
    // ones the file beside the folder, the rooted ones a file made below the folder for them.
    Put("pkg/inner/abc.txt", "abc");
    Put("pkg/C:/inner/abc.txt", "abc");
    Expect({
        {"climbing out", "..\\outside.txt", abc, kDigestFailed, refused},
        {"climbing out through a sub-folder", "sub\\..\\..\\outside.txt", abc, kDigestFailed,
         refused},
        {"climbing within the folder", "sub\\..\\abc.txt", abc, S_OK, {{L"Sha256", S_OK}}},
        {"rooted", "\\inner\\abc.txt", abc, kDigestFailed, refused},
        {"rooted with a slash", "/inner/abc.txt", abc, kDigestFailed, refused},
        {"drive letter", "C:\\inner\\abc.txt", abc, kDigestFailed, refused},
        {"the same file named from inside", "inner\\abc.txt", abc, S_OK, {{L"Crc32", S_OK}}},
    });
}

// The hostile rows: every refused row reaches a file "abc" if it were followed, so only the
// confined open tells them apart; none blocks (the FIFO) or reads without end (/dev/zero).
TEST_F(DigestTest, HostileTreeRowsAreReadOnlyWhenTheyStayInsideAsRegularFiles) {
    BuildHostileTree(folder.path() / "pkg", "abc");
    const Digests abc = {{"Crc32", kAbcCrc32}, {"Sha1", kAbcSha1}, {"Sha256", kAbcSha256}};
    std::vector<Case> cases;
    for (const HostileRow& row : HostileRows()) {
        cases.push_back({row.what,
                         row.name,
                         abc,
                         row.allowed ? S_OK : kDigestFailed,
                         {{L"Sha256", row.allowed ? S_OK : kDigestFailed}}});
    }
    Expect(cases);
}

TEST_F(DigestTest, MethodNamesAreComparedAsValuesNeverAsXPath) {
    // An unquoted name would make this selection match the first Digest, a correct SHA-1.
    Expect({
        {"injection",
         "abc.txt",
         {{"Sha1", kAbcSha1}},
         S_OK,
         {{L"Sha1' or 'a'='a", kDigestFailed},
          {L"Sha1\" or \"a\"=\"a", kDigestFailed},
          {L"x'] | //Digest[@method='Sha1", kDigestFailed},
          {L"'\"", kDigestFailed}}},
        // Names outside the table check with SHA-1; quotes of either kind find their element.
        {"quoted names",
         "abc.txt",
         {{"it's", kAbcSha1}, {"say &quot;x&quot;", kAbcSha1}, {"a'b&quot;c", kAbcSha1}},
         kDigestFailed,
         {{L"it's", S_OK}, {L"say \"x\"", S_OK}, {L"a'b\"c", S_OK}, {L"a'b\"", kDigestFailed}}},
    });
}

TEST_F(DigestTest, FileCreatedByAClientIsNeverLoaded) {
    CComPtr<IKeVelmFile> file;
    ASSERT_EQ(
        Server().CreateInstance(CLSID_KeVelmFile, IID_IKeVelmFile, reinterpret_cast<void**>(&file)),
        S_OK);
    // The code is reported without its inserts: they go with their punctuation.
    EXPECT_EQ(Report([&] { return file->CheckDigest(); }),
              (Reported{KE_E_CONFIG_PARSE_FAILED,
                        "Framework error: The XML document could not be parsed"}));
    EXPECT_EQ(file->CheckDigestByMethod(CComBSTR(L"Sha1")), KE_E_CONFIG_PARSE_FAILED);
    CComBSTR name;
    EXPECT_EQ(file->get_Name(&name), KE_E_UNKNOWN_EXCEPTION);
    CComPtr<IKeConfiguration> element;
    EXPECT_EQ(file->get_Configuration(&element), KE_E_UNKNOWN_EXCEPTION);
    EXPECT_EQ(Report([&] { return file->get_Filename(nullptr); }),
              (Reported{static_cast<HRESULT>(0x840E3000u),
                        "Framework error: A required argument is missing."}));
    // Without a Name the file name is the folder alone, here empty.
    EXPECT_EQ(FilenameOf(file), "");
}

}  // namespace
}  // namespace ke::test
