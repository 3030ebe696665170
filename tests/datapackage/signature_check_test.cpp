/*
 * Builds small data packages on disk, runs the signature check over them and compares verdict
 * number, error text and HRESULT. A test fills in a Package, changes it through its hooks, and
 * Write puts it on disk and returns the path of the packing list that the check takes. Entry 0 of
 * the packing list is the signature file and entry 1 the first signed file, while the signature
 * records start with the first signed file. The error text belongs to the last check on the
 * object, so it has to be read before another check runs.
 */
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstring>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "feature_datapackageaccess/data_package_hresults.h"
#include "feature_datapackageaccess/signature_files.h"
#include "platform/win32/codepage.h"
#include "tests/datapackage/check_fixture.h"
#include "tests/ke_common/error_capture.h"
#include "tests/support/hostile_tree.h"
#include "tests/support/run_threads.h"

namespace ke::datapackage::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The search goes on behind the inserted text, so a replacement that itself contains the searched
// text is not replaced again and the loop ends. The searched text must not be empty, since an
// empty one is found at every position.
std::wstring Replace(std::wstring text, const std::wstring& from, const std::wstring& to) {
    for (auto at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Changes one digit into another valid upper-case one and keeps the length. The record therefore
// still reads as well formed and fails in the verification (14), not in the format test (15).
// Digit 10 is the high half of byte 5, and there must be at least 11 digits.
void Corrupt(std::string& digits) {
    digits[10] = digits[10] == 'A' ? 'B' : 'A';
}

// One case of the verdict table: edit changes a default Package before it is written, and result
// is the number PerformSignatureCheck must return. An empty text means that the check must leave
// no error text.
struct Row {
    const char* label;
    std::function<void(Package&)> edit;
    int result;
    const wchar_t* text;  // {dir} the package folder with its "\", {pl} the packing list
};

// Every verdict of the check, each from a small package; the default package (two signed files
// in a signature list whose own record comes last) is valid.
TEST_F(SignatureCheckTest, VerdictsAndErrorTexts) {
    const Row rows[] = {
        {"valid signature list", [](Package&) {}, 0, L""},
        {"valid raw signature", [](Package& p) { p.raw = true; }, 0, L""},
        {"raw signature over other bytes",
         [](Package& p) { p.raw = true, p.editSignatureFile = [](std::string& s) { s[5] ^= 1; }; },
         13, L""},
        {"raw signature shorter than the key",
         [](Package& p) {
             // One byte too few ends with 13, like a signature that does not match, whereas the
             // too long files in the next two rows end with 15.
             p.raw = true, p.editSignatureFile = [](std::string& s) { s.pop_back(); };
         },
         13, L""},
        {"raw signature file of 257 bytes",
         [](Package& p) {
             p.raw = true, p.editSignatureFile = [](std::string& s) { s.resize(257); };
         },
         15, L""},
        {"raw signature file of 299 bytes",
         [](Package& p) {
             // 299 bytes is the largest size still taken as a raw signature; from 300 bytes on the
             // file is read as a signature list.
             p.raw = true, p.editSignatureFile = [](std::string& s) { s.resize(299); };
         },
         15, L""},
        {"DigitalSignature of 255 digits",
         [](Package& p) { p.editRecords = [](auto& r) { r[0].digits.pop_back(); }; }, 15, L""},
        {"DigitalSignature of 257 digits",
         [](Package& p) { p.editRecords = [](auto& r) { r[0].digits += "0"; }; }, 15, L""},
        {"lower-case digits decode to other bytes",
         [](Package& p) {
             // The number of digits stays right, so the record passes the length test. The letters
             // a to f are skipped in decoding, which gives other bytes and so 14 instead of 15.
             p.editRecords = [](auto& r) {
                 for (auto& c : r[0].digits)
                     c = static_cast<char>(std::tolower(c));
             };
         },
         14, L"\"{dir}a.bin\""},
        {"two bad signatures, joined without a trailing comma",
         [](Package& p) {
             // Only the records of the two signed files are damaged. The list's own record, r[2],
             // stays good and so is not named in the text.
             p.editRecords = [](auto& r) { Corrupt(r[0].digits), Corrupt(r[1].digits); };
         },
         14, L"\"{dir}a.bin\",\"{dir}sub\\b.bin\""},
        {"bad own signature",
         [](Package& p) { p.editRecords = [](auto& r) { Corrupt(r[2].digits); }; }, 14,
         L"\"{pl}\""},
        {"own record missing from the list",
         [](Package& p) { p.editRecords = [](auto& r) { r.pop_back(); }; }, 15, L""},
        {"a record for a file that is not signed",
         [](Package& p) { p.editRecords = [](auto& r) { r[1].file = "other.bin"; }; }, 15, L""},
        {"signed-file records matched without regard to case",
         [](Package& p) { p.editRecords = [](auto& r) { r[0].file = "A.BIN"; }; }, 0, L""},
        {"root element in lower case",
         [](Package& p) {
             p.editSignatureFile = [](std::string& s) {
                 // The changed tag no longer matches the case-sensitive search, so searching again
                 // from the same position moves on to the next tag and finally ends.
                 for (auto at = s.find("Signatures>"); at != s.npos; at = s.find("Signatures>", at))
                     s[at] = 's';
             };
         },
         15, L""},
        {"own record in another letter case",
         [](Package& p) { p.editRecords = [](auto& r) { r[2].file = "PL.VPL"; }; }, 19,
         L"\"PL.VPL\" != \"pl.vpl\""},
        {"two signature entries",
         [](Package& p) {
             // Together with the next row this pins the count: two entries of type Signature and
             // none both give 10, as a type written in lower case does not count as one.
             p.editEntries = [](auto& e) { e.push_back({"x.sig", "Signature", "", ""}); };
         },
         10, L""},
        {"no signature entry",
         [](Package& p) { p.editEntries = [](auto& e) { e[0].type = "signature"; }; }, 10, L""},
        {"signature file missing",
         [](Package& p) { p.afterWrite = [](const fs::path& d) { fs::remove(d / "pl.sig"); }; }, 20,
         L""},
        {"signature file is a folder",
         [](Package& p) {
             p.afterWrite = [](const fs::path& d) {
                 // The file has to go first, because a folder cannot be created under the name of
                 // an existing file.
                 fs::remove(d / "pl.sig");
                 fs::create_directory(d / "pl.sig");
             };
         },
         20, L""},
        {"required signed file missing", [](Package& p) { p.files[1].onDisk = false; }, 11,
         L"\"sub\\b.bin\""},
        {"optional signed file missing, signature list",
         [](Package& p) { p.files[1].onDisk = false, p.files[1].optionalMark = "TRUE"; }, 0, L""},
        {"optional signed file missing, raw signature",
         [](Package& p) { p.raw = true, p.files[1].onDisk = false, p.files[1].optionalMark = "1"; },
         11, L"\"sub\\b.bin\""},
        {"zero-byte signed file", [](Package& p) { p.files[0].content.clear(); }, 21,
         L"\"{dir}a.bin\""},
        {"signed file is a folder",
         [](Package& p) {
             // Not writing the file leaves its name free for the folder. The name then exists, so
             // the verdict is 11 as for a missing file, but the text stays empty instead of naming
             // it.
             p.files[0].onDisk = false;
             p.afterWrite = [](const fs::path& d) { fs::create_directory(d / "a.bin"); };
         },
         11, L""},
        {"signed file is a FIFO",
         [](Package& p) {
             p.files[0].onDisk = false;
             // Opening a FIFO for reading normally blocks until a writer comes. No writer ever
             // comes here, so a check that simply opened the file would hang instead of returning
             // 11.
             p.afterWrite = [](const fs::path& d) { ::mkfifo((d / "a.bin").c_str(), 0600); };
         },
         11, L""},
        {"optional signed file is a FIFO: no missing file, one that cannot be opened",
         [](Package& p) {
             p.files[0].onDisk = false;
             // The optional mark excuses only a file that is absent. A missing optional file gives
             // 0 in the signature list form, but here something stands under the name, so the
             // verdict stays 11.
             p.files[0].optionalMark = "true";
             p.afterWrite = [](const fs::path& d) { ::mkfifo((d / "a.bin").c_str(), 0600); };
         },
         11, L""},
        {"signed name climbing out, signature list",
         [](Package& p) { p.files[0].name = "sub\\..\\..\\out.bin"; }, 11,
         L"\"sub\\..\\..\\out.bin\""},
        {"signed name climbing out, raw signature",
         [](Package& p) { p.raw = true, p.files[0].name = "../out.bin"; }, 11, L"\"../out.bin\""},
        {"signed name that stays inside", [](Package& p) { p.files[0].name = "sub/../c.bin"; }, 0,
         L""},
        {"signature file name climbing out",
         [](Package& p) { p.editEntries = [](auto& e) { e[0].name = "..\\pkg\\..\\..\\x.sig"; }; },
         11, L"\"..\\pkg\\..\\..\\x.sig\""},
        {"packing list that does not parse",
         [](Package& p) {
             // The temporary stream truncates the finished packing list and is closed at the end
             // of the statement, so the broken text is on disk before the check starts.
             p.afterWrite = [](const fs::path& d) { std::ofstream(d / "pl.vpl") << "<Variant"; };
         },
         9, L""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // A new Package for every row keeps the edits of one row out of the next.
        Package package;
        row.edit(package);
        const std::wstring path = Write(package);
        EXPECT_EQ(Access().PerformSignatureCheck(path), row.result);
        // For a row text of "{dir}a.bin" in quotes, the first replacement puts in the package
        // folder with its closing backslash; {pl} becomes the full path that was handed to the
        // check.
        const std::wstring text = Replace(Replace(row.text, L"{dir}", Folder()), L"{pl}", path);
        EXPECT_EQ(win32::WideToUtf8(Access().GetSignatureErrorText()), win32::WideToUtf8(text));
        // This runs the whole check a second time and must give the same verdict as an HRESULT. It
        // comes after the error text has been compared, because it is a check of its own.
        EXPECT_EQ(Access().PerformSignatureCheck2(path), HrFromSignatureCheckResult(row.result));
    }
}

// The hostile rows as the one signed file of either form: each refused row reaches a file whose
// signature is valid if it were followed, and is a file that cannot be opened (11).
TEST_F(SignatureCheckTest, HostileTreeRowsAreSignedFilesOnlyWhenTheyStayInside) {
    for (const bool raw : {false, true}) {
        for (const ke::test::HostileRow& row : ke::test::HostileRows()) {
            SCOPED_TRACE(std::string(raw ? "raw: " : "list: ") + row.name + ": " + row.what);
            Package package;
            package.raw = raw;
            package.files = {{row.name, "signed"}};
            // The signed file as written gives way to the tree, beside the packing list.
            package.afterWrite = [](const fs::path& d) {
                for (const auto& entry : fs::directory_iterator(d)) {
                    // The packing list and the signature file stay, since they hold the name and
                    // the signature that the row is checked against.
                    if (entry.path().filename() != "pl.vpl" && entry.path().filename() != "pl.sig")
                        fs::remove_all(entry.path());
                }
                // This folder lies beside the package folder, so emptying the package folder does
                // not reach it. It is removed as well before the tree is built again for the next
                // row.
                fs::remove_all(d.parent_path() / "outside");
                // The tree gets the same content that was signed, so a wrongly followed name would
                // verify and return 0 instead of 11.
                ke::test::BuildHostileTree(d, "signed");
            };
            EXPECT_EQ(Access().PerformSignatureCheck(Write(package)),
                      row.allowed ? kSignaturesValid : kFileNotOpened);
        }
    }
}

// Each signed name is verified over the file that its own name leads to: a record written in
// another case that names a case twin, or two signed names that differ only in case with one
// record repeated, never leave the file a reader opens unverified.
TEST_F(SignatureCheckTest, CaseTwinsAreEachVerifiedOverTheirOwnFile) {
    Package twin;
    twin.files = {{"d.dcp", "signed"}};
    twin.editRecords = [](auto& r) { r[0].file = "D.DCP"; };
    twin.afterWrite = [](const fs::path& d) {
        // The file that the record names holds the signed bytes, and the one that the packing list
        // names does not. A check that verified only the record's file would pass, so the expected
        // error names d.dcp.
        std::ofstream(d / "D.DCP", std::ios::binary) << "signed";
        std::ofstream(d / "d.dcp", std::ios::binary) << "forged";
    };
    EXPECT_EQ(Access().PerformSignatureCheck(Write(twin)), kSignaturesInvalid);
    EXPECT_EQ(Access().GetSignatureErrorText(), L"\"" + Folder() + L"d.dcp\"");

    // Both hold what was signed, but the record's name leads to another file than the entry's.
    twin.afterWrite = [](const fs::path& d) {
        std::ofstream(d / "D.DCP", std::ios::binary) << "signed";
    };
    EXPECT_EQ(Access().PerformSignatureCheck(Write(twin)), kSignaturesInvalid);
    // This time d.dcp itself is good, and the text names the path from the record, D.DCP, because
    // that is the file that does not belong to the entry.
    EXPECT_EQ(Access().GetSignatureErrorText(), L"\"" + Folder() + L"D.DCP\"");

    // Without a twin the record in another case leads to the same file: valid.
    twin.afterWrite = nullptr;
    EXPECT_EQ(Access().PerformSignatureCheck(Write(twin)), kSignaturesValid);

    Package repeated;
    repeated.files = {{"a.bin", "alpha"}, {"A.bin", "forged"}};
    // The number of records stays right and the copied name matches A.bin when case is ignored.
    // Only verifying A.bin over its own bytes shows that the signature belongs to a.bin.
    repeated.editRecords = [](auto& r) { r[1] = r[0]; };
    EXPECT_EQ(Access().PerformSignatureCheck(Write(repeated)), kSignaturesInvalid);
    EXPECT_EQ(Access().GetSignatureErrorText(), L"\"" + Folder() + L"A.bin\"");
}

// The raw form takes absolute names as they stand, while the signature list form reads every
// name below the packing list's folder.
TEST_F(SignatureCheckTest, AbsoluteNamesStandOnlyInTheRawForm) {
    const std::string outside = win32::WideToUtf8(Native("out.bin"));
    Package raw;
    raw.raw = true;
    // The file is created under its real absolute path, while the hook below puts the same place
    // into the packing list in its Windows form.
    raw.files = {{(dir_.path() / "out.bin").string(), "outside"}};
    raw.editEntries = [&](auto& e) { e[1].name = outside; };
    EXPECT_EQ(Access().PerformSignatureCheck(Write(raw)), kSignaturesValid);

    Package list;
    list.files = {{(dir_.path() / "out.bin").string(), "outside"}};
    list.editEntries = [&](auto& e) { e[1].name = outside; };
    // The record has to carry the same name as the entry; otherwise the check would end with 15
    // for an unmatched record and not reach the question of where the name leads.
    list.editRecords = [&](auto& r) { r[0].file = outside; };
    EXPECT_EQ(Access().PerformSignatureCheck(Write(list)), kFileNotOpened);
}

TEST_F(SignatureCheckTest, SignatureFileFormSwitchesAt300Bytes) {
    // The content is neither a signature nor XML, so the size alone decides the form: 299 bytes
    // count as raw and 300 as a list.
    for (const std::size_t size : {299u, 300u}) {
        Package package;
        package.editSignatureFile = [&](std::string& s) { s.assign(size, 'x'); };
        const std::wstring path = Write(package);
        EXPECT_EQ(CheckSignatureFile(PackingList::Read(path)),
                  size < 300 ? kRawSignatureFile : kSignatureListFile);
    }
}

// A selected File entry without Name, or a configuration access that fails while the missing
// files are listed, ends the check with 9; the error information says why.
TEST_F(SignatureCheckTest, BrokenOffChecksGiveAVerdict) {
    Package noName;
    noName.editEntries = [](auto& e) { e[1].name.clear(); };
    const std::wstring path = Write(noName);
    const auto reported = ke::test::Report([&] { return Access().PerformSignatureCheck2(path); });
    EXPECT_EQ(reported.hr, KE_E_DP_PACKING_LIST_UNREADABLE);
    EXPECT_THAT(reported.description, HasSubstr("has no Name element"));
    // The reason must reach the log as well as the error information, with both phrases in the
    // same line.
    const auto lines = log_.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("broken off") != l.npos && l.find("has no Name element") != l.npos;
    }));

    Package noSignatureName;
    noSignatureName.editEntries = [](auto& e) { e[0].name.clear(); };
    EXPECT_EQ(Access().PerformSignatureCheck(Write(noSignatureName)), kPackingListUnreadable);

    Package missing;
    missing.files[1].onDisk = false;
    const std::wstring missingPath = Write(missing);
    // With a working configuration access this package gives 11 for the missing required file. The
    // failure is set after Write, and the missing file is what makes the check need the access.
    framework_->accessFailure = E_ACCESSDENIED;
    EXPECT_EQ(Access().PerformSignatureCheck(missingPath), kPackingListUnreadable);
}

TEST_F(SignatureCheckTest, MissingBrokerGivesAVerdict) {
    Package missing;
    missing.files[1].onDisk = false;
    const std::wstring path = Write(missing);
    // A fresh object without the fixture's setup. The missing file makes the check need the
    // broker, and the failure must come back as a verdict with a description.
    CComPtr<CComObject<CDataPackageAccess>> lonely;
    ASSERT_EQ(atl::CreateObject(lonely), S_OK);
    const auto reported = ke::test::Report([&] { return lonely->PerformSignatureCheck2(path); });
    EXPECT_EQ(reported.hr, KE_E_DP_PACKING_LIST_UNREADABLE);
    EXPECT_THAT(reported.description, HasSubstr("0x840E0005"));
}

// Without a usable key nothing verifies, and one log line names the setting.
TEST_F(SignatureCheckTest, UnusableKeysFailClosed) {
    const std::string modulus = Signer().ModulusHex();
    // A null named stands for a key that can be used but does not fit the signatures: the check
    // fails just the same, but no log line may blame a setting. The longest modulus accepted here
    // has 1024 digits, which is 512 bytes or 4096 bits; 1026 digits are refused.
    struct {
        std::string settings;
        const char* named;
    } const cases[] = {
        {"", "PackingListKey is missing"},
        {"\"PackingListKey\"=dword:00010001\n", "PackingListKey is missing"},
        {"\"PackingListKey\"=\"" + modulus.substr(0, 20) + "XY" + modulus.substr(22) + "\"\n",
         "PackingListKey is not a modulus"},
        {"\"PackingListKey\"=\"" + modulus.substr(0, 90) + "\"\n",
         "PackingListKey is not a modulus"},
        {KeySettings() + "\"PackingListKeyExponent\"=dword:00000001\n",
         "PackingListKeyExponent is not"},
        {KeySettings() + "\"PackingListKeyExponent\"=\"65537\"\n", "PackingListKeyExponent is not"},
        {KeySettings() + "\"PackingListKeyExponent\"=dword:00000003\n", nullptr},  // wrong key
        // A 4096-bit key: the 128 decoded bytes are too short for it and are never read past.
        {"\"PackingListKey\"=\"" + std::string(1024, 'F') + "\"\n", nullptr},
        {"\"PackingListKey\"=\"" + std::string(1026, 'F') + "\"\n",
         "PackingListKey is not a modulus"},
    };
    Package list;
    const std::wstring listPath = Write(list);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        WriteSettings(c.settings);
        // The log grows over the cases, so only lines added after this point are counted.
        const auto before = log_.Lines().size();
        EXPECT_EQ(Access().PerformSignatureCheck(listPath), kSignaturesInvalid);
        // The comma and the quote after a.bin show that the check went on after the first failure
        // and listed a further file.
        EXPECT_THAT(win32::WideToUtf8(Access().GetSignatureErrorText()), HasSubstr("a.bin\",\""));
        const auto lines = log_.Lines();
        const auto named = std::count_if(lines.begin() + before, lines.end(), [&](auto& l) {
            return c.named && l.find(c.named) != std::string::npos && l.find(" 1 ") != l.npos;
        });
        // Several signatures fail in one check, yet the setting must be named exactly once and not
        // once for each signature.
        EXPECT_EQ(named, c.named ? 1 : 0);
    }
    WriteSettings("");
    Package raw;
    raw.raw = true;
    EXPECT_EQ(Access().PerformSignatureCheck(Write(raw)), kRawSignatureInvalid);

    // The key is read at every check: a key written now is used at once.
    WriteSettings(KeySettings());
    EXPECT_EQ(Access().PerformSignatureCheck(Write(raw)), kSignaturesValid);
}

// Checks on one object from several threads each come to their own verdict, and the error text
// is always the whole text of one of them.
TEST_F(SignatureCheckTest, ConcurrentChecksOnOneObject) {
    Write(Package{});
    // Moving the first package away frees the folder name pkg for the second, so that the valid
    // and the invalid package exist side by side.
    fs::rename(dir_.path() / "pkg", dir_.path() / "valid");
    const std::wstring valid = Native("valid/pl.vpl");
    Package bad;
    bad.editRecords = [](auto& r) { Corrupt(r[0].digits); };
    const std::wstring invalid = Write(bad);
    const std::string badText = "\"" + win32::WideToUtf8(Folder()) + "a.bin\"";

    std::atomic<int> wrong{0};
    ke::test::RunThreads(4, [&](int t) {
        for (int i = 0; i < 5; ++i) {
            // Neighbouring threads want opposite verdicts in the same round: with i = 0, threads 0
            // and 2 check the valid package and threads 1 and 3 the invalid one.
            const bool good = (t + i) % 2 == 0;
            if (Access().PerformSignatureCheck(good ? valid : invalid) !=
                (good ? kSignaturesValid : kSignaturesInvalid))
                ++wrong;
            const std::string text = win32::WideToUtf8(Access().GetSignatureErrorText());
            // Another thread may have finished a check in between, so the text need not fit this
            // thread's own verdict. Empty or the complete text of the bad package are both right;
            // a mixture is not.
            if (!text.empty() && text != badText)
                ++wrong;
        }
    });
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(SignatureCheckTest, HexDigitsDecodeUpperCaseOnly) {
    struct {
        const char* hex;
        std::vector<std::uint8_t> bytes;
    } const cases[] = {
        {"00FF7A", {0x00, 0xFF, 0x7A}},
        {"0a", {0x00}},  // 'a' adds nothing and does not shift
        {"a1", {0x01}},
        {"G9Z", {0x09, 0x00}},
        {"", {}},
    };
    for (const auto& c : cases) {
        // The buffer starts as 0xEE so that an unwritten byte shows. "G9Z" has three digits and
        // fills two bytes: G counts as 0 and 9 follows, giving 0x09, and Z alone gives 0x00.
        std::vector<std::uint8_t> out(c.bytes.size(), 0xEE);
        Access().HexStringToByteArray(c.hex, out.data(), std::strlen(c.hex));
        EXPECT_EQ(out, c.bytes) << c.hex;
    }
}

TEST(SignatureCheckResults, HresultOfEveryResult) {
    struct {
        int result;
        DWORD hr;
    } const cases[] = {
        {0, 0},           {9, 0x840E0813},  {10, 0x840E0811}, {11, 0x840E0812}, {13, 0x840E0810},
        {14, 0x840E0814}, {15, 0x840E0815}, {17, 0x840E0816}, {19, 0x840E0817}, {20, 0x840E0818},
        {21, 0x840E0819}, {16, 0x840E0801}, {12, 0x840E0801}, {-1, 0x840E0801},
    };
    for (const auto& c : cases) {
        // The cast makes the values comparable with the unsigned table, since a failure HRESULT is
        // negative. Results 16, 12 and -1 have no code of their own and share 0x840E0801.
        EXPECT_EQ(static_cast<DWORD>(HrFromSignatureCheckResult(c.result)), c.hr) << c.result;
    }
}

}  // namespace
}  // namespace ke::datapackage::test
