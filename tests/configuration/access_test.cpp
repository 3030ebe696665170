/*
 * Tests how the configuration access opens, shares, creates and refuses documents, through the COM
 * interfaces and against real files in a scratch folder. Tests usually write a file, open it by
 * its Windows-shape path, change it through the modify interface, then check the other
 * configurations, the file on disk or the log. The number of cached records shows whether
 * documents are shared or were dropped. Several tests depend on when a configuration is released,
 * because a record lives as long as the configurations using it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/win32/file_url.h"
#include "platform/win32/machine.h"
#include "tests/configuration/config_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/unblocked_call.h"

using ke::configuration::CConfigurationAccess;

namespace ke::test {
namespace {

using ::testing::HasSubstr;

// Adds access to the implementation class, whose CachedRecordCount is not reached through the
// interface the fixture holds.
class AccessTest : public ConfigTest {
protected:
    CConfigurationAccess* Impl() {
        // The cast is unchecked: it holds only while the fixture's `access` is a
        // CConfigurationAccess itself and not a wrapper around one.
        return static_cast<CConfigurationAccess*>(static_cast<IKeConfigurationAccess2*>(access.p));
    }
};

TEST_F(AccessTest, OneRecordPerPathTextUntilItsLastConfigurationGoes) {
    const std::wstring path = Write("a.xml", "<R><V>1</V></R>");
    CComPtr<IKeConfiguration> first = OpenPath(path);
    CComPtr<IKeConfiguration> second = OpenPath(path);
    // The change is made through `first` and read through `second`, which works only if both use
    // one record.
    ASSERT_EQ(Modify(first)->SetString(CComBSTR(L"V"), CComBSTR(L"2")), S_OK);
    EXPECT_EQ(Text(second, L"V"), "2");
    EXPECT_EQ(Impl()->CachedRecordCount(), 1u);

    // Another spelling of the same file is another document.
    std::wstring upper = path;
    // Only the last five characters change, a.xml to A.XML, so the folder part stays the same
    // text.
    upper.replace(upper.size() - 5, 5, L"A.XML");
    CComPtr<IKeConfiguration> other = OpenPath(upper);
    EXPECT_EQ(Text(other, L"V"), "2");  // read from the saved file
    ASSERT_EQ(Modify(other)->SetString(CComBSTR(L"V"), CComBSTR(L"3")), S_OK);
    // The file now holds 3, but the record of the first spelling keeps its own content and is not
    // reloaded.
    EXPECT_EQ(Text(first, L"V"), "2");
    EXPECT_EQ(Impl()->CachedRecordCount(), 2u);

    // Every configuration has to go before the file is rewritten. One left alive would keep its
    // record, and the open below could be served the old value instead of "disk".
    first.Release();
    second.Release();
    other.Release();
    WriteFile(NativeOf("a.xml"), "<R><V>disk</V></R>");
    CComPtr<IKeConfiguration> again = OpenPath(path);
    EXPECT_EQ(Text(again, L"V"), "disk");
    EXPECT_EQ(Impl()->CachedRecordCount(), 1u);  // the dead records went
}

TEST_F(AccessTest, FailedLoadsReportAndPrintNothing) {
    // A folder exists at its path, so it passes the missing-file check and fails later, as a
    // document that cannot be parsed.
    std::filesystem::create_directory(NativeOf("folder"));
    const std::wstring malformed = Write("bad.xml", "<R><V></R>");
    const std::wstring doctype = Write("dtd.xml", "<!DOCTYPE R [<!ENTITY e \"x\">]><R>&e;</R>");
    // An encoding that a save could not write back faithfully.
    const std::wstring utf7 =
        Write("utf7.xml", "<?xml version=\"1.0\" encoding=\"UTF-7\"?><R><V>a+-b</V></R>");
    struct Case {
        std::wstring path;
        HRESULT hr;
    };
    // A plain path without a file gives KE_E_CONFIG_NO_FILE, while a file URL naming no file gives
    // KE_E_CONFIG_PARSE_FAILED. Callers that tell the two codes apart depend on this difference.
    const Case cases[] = {
        {malformed, KE_E_CONFIG_PARSE_FAILED},
        {doctype, KE_E_CONFIG_PARSE_FAILED},
        {utf7, KE_E_CONFIG_PARSE_FAILED},
        {PathOf("missing.xml"), KE_E_CONFIG_NO_FILE},
        {PathOf("folder"), KE_E_CONFIG_PARSE_FAILED},
        {L"file:///no/such/file.xml", KE_E_CONFIG_PARSE_FAILED},
        {L"file:///bad%zzescape", KE_E_CONFIG_PARSE_FAILED},
        {L"http://example.invalid/x.xml", KE_E_CONFIG_PARSE_FAILED},
        {L"", KE_E_CONFIG_INVALID_ARGUMENT},
    };
    StderrCapture capture;
    for (const Case& c : cases) {
        CComPtr<IKeConfiguration> config;
        const Reported r =
            Report([&] { return access->GetConfiguration(CComBSTR(c.path), &config.p); });
        EXPECT_EQ(r.hr, c.hr) << win32::WideToUtf8(c.path) << " " << r.description;
        EXPECT_FALSE(config);
        // The empty path has no text to look for in the description.
        if (!c.path.empty()) {
            EXPECT_THAT(r.description, HasSubstr(win32::WideToUtf8(c.path)));
        }
    }
    EXPECT_EQ(capture.Stop(), "");
    // A failed load must leave no record behind, or a later open of the same path could meet it.
    EXPECT_EQ(Impl()->CachedRecordCount(), 0u);
    CComPtr<IKeConfiguration> config;
    EXPECT_THAT(
        Report([&] { return access->GetConfiguration(CComBSTR(utf7), &config.p); }).description,
        HasSubstr("encoding UTF-7"));
}

// Whether a path names a file decides before anything is made: a missing file makes no
// configuration (no lifetime lines), and a cached document whose file went is not shared.
TEST_F(AccessTest, AMissingFileIsReportedBeforeAnyConfigurationIsMade) {
    const std::wstring path = Write("gone.xml", "<R><V>1</V></R>");
    CComPtr<IKeConfiguration> held = OpenPath(path);
    std::filesystem::remove(NativeOf("gone.xml"));
    // Counts the log lines that mention a CConfiguration object, so an unchanged count means that
    // none was made or destroyed.
    const auto lifetimeLines = [&] {
        const std::vector<std::string> lines = log.Lines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("object class CConfiguration") != std::string::npos;
        });
    };
    const auto before = lifetimeLines();
    // Proves that the searched text does occur in the log; otherwise the final comparison could
    // pass as 0 equal to 0.
    ASSERT_GT(before, 0);
    // The first path still has a live record through `held`, the second never had a file. Both
    // must fail alike.
    for (const std::wstring& missing : {path, PathOf("never.xml")}) {
        CComPtr<IKeConfiguration> config;
        const Reported r =
            Report([&] { return access->GetConfiguration(CComBSTR(missing), &config.p); });
        EXPECT_EQ(r.hr, KE_E_CONFIG_NO_FILE) << r.description;
        EXPECT_THAT(r.description, HasSubstr(win32::WideToUtf8(missing)));
        EXPECT_FALSE(config);
    }
    EXPECT_EQ(lifetimeLines(), before);
    // The configuration opened earlier keeps working from memory although its file is gone.
    EXPECT_EQ(Text(held, L"V"), "1");
}

// A FIFO or a device given as a document fails at once, and a document that takes long to load
// delays only its own open: others, of other paths, are served meanwhile.
TEST_F(AccessTest, ALoadDelaysOnlyItsOwnOpen) {
    ASSERT_EQ(::mkfifo(NativeOf("fifo.xml").c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero never reaches an end,
    // so a plain open and read would hang on either.
    for (const std::wstring& path : {PathOf("fifo.xml"), std::wstring(L"/dev/zero")}) {
        const Reported r = CallWithoutBlocking(NativeOf("fifo.xml"), [&] {
            CComPtr<IKeConfiguration> config;
            return Report([&] { return access->GetConfiguration(CComBSTR(path), &config.p); });
        });
        EXPECT_EQ(r.hr, KE_E_CONFIG_PARSE_FAILED);
        EXPECT_THAT(r.description, HasSubstr("Access is denied."));
    }

    // 400000 entries of about 53 characters make some 21 MB, enough for the load to be still
    // running when the small document is opened.
    std::string big = "<R>";
    for (int i = 0; i < 400000; ++i)
        big += "<Entry id=\"" + std::to_string(i) + "\"><Name>entry</Name><V>1</V></Entry>";
    const std::wstring bigPath = Write("big.xml", big + "</R>");
    const std::wstring small = Write("small.xml", "<R><V>small</V></R>");
    std::atomic<bool> bigLoaded{false};
    std::thread slow([&] {
        CComPtr<IKeConfiguration> config = OpenPath(bigPath);
        // Set only after the open has returned, so false means the load is still under way.
        bigLoaded = true;
    });
    // Gives the thread time to get into its load before the second open starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_FALSE(bigLoaded) << "the document loads too fast to show anything";
    CComPtr<IKeConfiguration> config = OpenPath(small);
    // Read directly after the small open returns; any work placed in between would give the big
    // load time to finish and fail the test wrongly.
    EXPECT_FALSE(bigLoaded) << "the small document waited for the big one";
    EXPECT_EQ(Text(config, L"V"), "small");
    slow.join();
}

// Where the lock folder cannot be used, a document is still ordered within this process, and
// the log says that other processes are not ordered with it.
TEST_F(AccessTest, ALockOfThisProcessAloneIsLogged) {
    const std::filesystem::path unsafe = NativeOf("locks");
    std::filesystem::create_directory(unsafe);
    std::filesystem::permissions(unsafe, std::filesystem::perms::all);  // writable by others
    win32::machine::SetLockFolderForThisProcess(unsafe.string());
    CComPtr<IKeConfiguration> config = Open("<R><V>1</V></R>", "local.xml");
    // Called before the ASSERT, which leaves the test at once when it fails, so the folder set
    // above does not stay in force for later tests.
    win32::machine::SetLockFolderForThisProcess("");
    ASSERT_TRUE(config);
    EXPECT_EQ(Modify(config)->SetString(CComBSTR(L"V"), CComBSTR(L"2")), S_OK);
    const std::vector<std::string> lines = log.Lines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) {
                               return line.find("local.xml is not shared with other processes") !=
                                      std::string::npos;
                           }),
              lines.end());
}

TEST_F(AccessTest, FileUrlsLoadAndSave) {
    const std::wstring path = Write("u.xml", "<R><V>1</V></R>");
    // The same file is named by URL for both load and save; reading it back by its native path
    // shows that the save reached the file itself.
    const std::wstring url = win32::FileUrlFromPath(path);
    CComPtr<IKeConfiguration> config = OpenPath(url);
    ASSERT_EQ(Modify(config)->SetString(CComBSTR(L"V"), CComBSTR(L"url")), S_OK);
    EXPECT_THAT(ReadFile(NativeOf("u.xml")), HasSubstr("<V>url</V>"));
}

TEST_F(AccessTest, CreateConfigurationWritesExactlyTheEmptyDocument) {
    const std::wstring path = PathOf("new\\dir\\x.xml");
    CComPtr<IKeConfiguration> config;
    ASSERT_EQ(access->CreateConfiguration(CComBSTR(path), CComBSTR(L"Settings"), &config.p), S_OK);
    // The comparison is exact: CRLF line ends, and none after the closing tag. The bytes are 38
    // for the declaration, 10 and 11 for the tags, and 2 for each of two line ends, 63 in all.
    EXPECT_EQ(ReadFile(NativeOf("new/dir/x.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Settings>\r\n</Settings>");
    CComPtr<IKeConfiguration2> named = config.TryAs<IKeConfiguration2>();
    CComBSTR name;
    ASSERT_EQ(named->GetNodeName(&name), S_OK);
    EXPECT_EQ(Narrow(name), "Settings");

    // A second creation must not touch the existing file. With the root "Other" the document would
    // have 57 bytes, so a size of 63 shows that the first one is still there.
    CComPtr<IKeConfiguration> again;
    EXPECT_EQ(access->CreateConfiguration(CComBSTR(path), CComBSTR(L"Other"), &again.p),
              KE_E_CONFIG_CREATE_FAILED);
    EXPECT_EQ(ReadFile(NativeOf("new/dir/x.xml")).size(), 63u);
}

// A disk that refuses the content (a full file system, the file size limit) fails the call
// and leaves nothing behind, neither the file nor the folders made for it, so a retry succeeds.
TEST_F(AccessTest, AFailedCreateConfigurationLeavesNothingBehind) {
    const std::filesystem::path full = NativeOf("full");
    std::filesystem::create_directory(full);
    // Mounting needs root rights; without them, or when the mount fails, the full-disk part is
    // skipped and the test goes on with the size limit.
    const bool mounted =
        ::geteuid() == 0 &&
        std::system(
            ("mount -t tmpfs -o size=16k tmpfs " + full.string() + " 2>/dev/null").c_str()) == 0;
    if (mounted) {
        std::ofstream filler(full / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        // The flush after each block makes the refusal show in the stream's state, which ends the
        // loop. At most four blocks of 4096 bytes fit into 16k.
        while (filler.write(block.data(), block.size()))
            filler.flush();
    }
    const auto create = [&](const std::wstring& path) {
        CComPtr<IKeConfiguration> config;
        return access->CreateConfiguration(CComBSTR(path), CComBSTR(L"Settings"), &config.p);
    };
    // The full file system when it could be mounted; the file size limit always.
    if (mounted) {
        EXPECT_EQ(create(PathOf("full\\x.xml")), KE_E_CONFIG_UNEXPECTED);
        EXPECT_FALSE(std::filesystem::exists(full / "x.xml"));
        // Freeing the space lets the same path be tried again, which would fail if the first
        // attempt had left a file there.
        std::filesystem::remove(full / "filler");
        EXPECT_EQ(create(PathOf("full\\x.xml")), S_OK);
        EXPECT_EQ(std::system(("umount -l " + full.string()).c_str()), 0);
    }
    HRESULT refused = S_OK;
    {
        // The document needs 63 bytes and so cannot fit under a limit of 10. The limit ends with
        // this scope, before the results are checked and the creation is repeated.
        const FileSizeLimit limit(10);
        refused = create(PathOf("made\\below\\x.xml"));
    }
    EXPECT_EQ(refused, KE_E_CONFIG_UNEXPECTED);
    // Looks at the topmost folder made for the call, so a leftover at either level is noticed.
    EXPECT_FALSE(std::filesystem::exists(NativeOf("made")));
    EXPECT_EQ(create(PathOf("made\\below\\x.xml")), S_OK);
    EXPECT_EQ(ReadFile(NativeOf("made/below/x.xml")).size(), 63u);
}

TEST_F(AccessTest, CreateConfigurationRefusesBadNamesBeforeWriting) {
    // In turn: no name, a leading digit, a space, a prefix that the new document declares nowhere,
    // and a markup character.
    for (const wchar_t* root : {L"", L"1abc", L"a b", L"p:x", L"a<b"}) {
        CComPtr<IKeConfiguration> config;
        EXPECT_EQ(access->CreateConfiguration(CComBSTR(PathOf("c.xml")), CComBSTR(root), &config.p),
                  KE_E_CONFIG_INVALID_ARGUMENT)
            << win32::WideToUtf8(root);
        // Checked after each name, since a file left by one refusal would change the outcome of
        // the next.
        EXPECT_FALSE(std::filesystem::exists(NativeOf("c.xml")));
    }
    // A relative path gets no folders: the creation fails where the folder is missing.
    CComPtr<IKeConfiguration> config;
    EXPECT_EQ(access->CreateConfiguration(CComBSTR(L"no_such_folder_here\\x.xml"), CComBSTR(L"R"),
                                          &config.p),
              KE_E_CONFIG_CREATE_FAILED);
}

TEST_F(AccessTest, StreamDocumentsAreSeparateAndUncached) {
    MemoryStream stream("<R><V>1</V></R>", L"s");
    CComPtr<IKeConfiguration> first, second;
    ASSERT_EQ(access->GetConfigurationFromStream(&stream, &first.p), S_OK);
    // The first load has consumed the stream, so without the rewind the second would find no
    // document.
    stream.Rewind();
    ASSERT_EQ(access->GetConfigurationFromStream(&stream, &second.p), S_OK);
    EXPECT_EQ(Impl()->CachedRecordCount(), 0u);
    // A stream document has no file to save to, so the change reports a write failure; the second
    // document from the same stream does not see it.
    ASSERT_EQ(Modify(first)->SetString(CComBSTR(L"V"), CComBSTR(L"2")), KE_E_CONFIG_WRITE_FAILED);
    EXPECT_EQ(Text(second, L"V"), "1");

    MemoryStream bad("<R>", L"named stream");
    CComPtr<IKeConfiguration> none;
    const Reported r = Report([&] { return access->GetConfigurationFromStream(&bad, &none.p); });
    EXPECT_EQ(r.hr, KE_E_CONFIG_PARSE_FAILED);
    // A stream has no path, so its own name identifies it in the error description.
    EXPECT_THAT(r.description, HasSubstr("named stream"));
    EXPECT_EQ(access->GetConfigurationFromStream(nullptr, &none.p), KE_E_CONFIG_INVALID_ARGUMENT);
}

TEST_F(AccessTest, ConfigurationsOutliveTheAccessObject) {
    CComPtr<IKeConfiguration> config = Open("<R><V>1</V></R>");
    // Drops the fixture's reference before the change, so the save has to work with what the
    // configuration itself keeps alive.
    access.Release();
    ASSERT_EQ(Modify(config)->SetString(CComBSTR(L"V"), CComBSTR(L"late")), S_OK);
    EXPECT_EQ(Text(config, L"V"), "late");
}

TEST_F(AccessTest, WithoutABrokerNothingOpens) {
    CComPtr<IKeConfigurationAccess> lonely;
    CComPtr<IKeConfigurationAccess> holder;
    // Creating the access without a broker succeeds; the error comes only with the first open. The
    // extra parentheses keep the commas of the template arguments from splitting the macro's
    // arguments.
    ASSERT_EQ(
        (get_NewObject<CConfigurationAccess, IKeConfigurationAccess>(&lonely.p, holder, nullptr)),
        S_OK);
    CComPtr<IKeConfiguration> config;
    EXPECT_EQ(lonely->GetConfiguration(CComBSTR(Write("a.xml", "<R/>")), &config.p),
              KE_E_NO_SUBSYSTEM_ACCESS);
}

}  // namespace
}  // namespace ke::test
