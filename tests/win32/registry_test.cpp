/*
 * These tests drive the registry emulation at two levels. The parser tests hand export text
 * straight to SettingsStore::Parse and look values up with Find and HasKey, while the RegistryApi
 * tests reach the same text through the Win32 calls. For those, the fixture writes the text to a
 * temporary file and points KE_REGISTRY_FILE at it; cases about unusable files then redirect the
 * variable before they call. The variable is read anew by later calls, so a test can switch files
 * without any reset between them.
 */
#include "platform/win32/registry.h"

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/com/hresult.h"
#include "platform/win32/codepage.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/format_message.h"
#include "platform/win32/last_error.h"
#include "platform/win32/settings_store.h"
#include "temp_dir.h"
#include "tests/support/unblocked_call.h"

namespace ke::win32 {
namespace {

// Sample export shared by the parser test and the API fixture. It mixes CRLF and bare LF line
// ends, long and short root names, blanks around an equals sign, a value continued over two lines,
// a value that is set and then deleted, and a deleted key with a value below it. The expectations
// further down depend on its exact text, down to the length of InstPath.
constexpr char kFile[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; the install path\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Omrik\\ZOR\\Oxlet A]\r\n"
    "\"InstPath\"=\"\\\\opt\\\\oxlet\\\\\"\r\n"
    "\"Quoted\" = \"say \\\"hi\\\"\"\r\n"
    "\"Count\"=dword:0000002A\r\n"
    "@=\"unnamed\"\r\n"
    "\"Gone\"=\"x\"\r\n"
    "\"Gone\"=-\r\n"
    "\"Binary\"=hex:01,02,\\\r\n"
    "  03,04\r\n"
    "\"Expand\"=hex(2):25,00,00,00\r\n"
    "\"Later\"=\"first\"\r\n"
    "\"later\"=\"second\"\r\n"
    "[HKLM\\SOFTWARE\\Omrik\\ZOR\\Hesk]\n"
    "\"InstallationPath\"=\"/usr/lib/hesk \u00E4\"\n"
    "[-HKEY_LOCAL_MACHINE\\Software\\Deleted]\n"
    "\"Ignored\"=\"x\"\n";

// One table covers values that must be found and values that must be absent. Key and value names
// match without regard to case, HKLM equals its long form, and a trailing backslash on the key is
// tolerated. Of two entries whose names differ only in case, the later one wins, so Later reads
// "second".
TEST(SettingsStore, ParsesRegistryExportText) {
    const SettingsStore store = SettingsStore::Parse(kFile);
    const std::wstring key = L"HKEY_LOCAL_MACHINE\\Software\\Omrik\\ZOR\\Oxlet A";
    struct Case {
        const wchar_t* key;
        const wchar_t* name;
        // The monostate alternative means that Find must return null. It covers deleted values,
        // values under a deleted key or another root, and the hex types, which parse without error
        // but are not served.
        std::variant<std::monostate, std::wstring, DWORD> expected;
    } const cases[] = {
        {key.c_str(), L"InstPath", std::wstring(L"\\opt\\oxlet\\")},
        {key.c_str(), L"instpath", std::wstring(L"\\opt\\oxlet\\")},
        {L"hklm\\SOFTWARE\\omrik\\zor\\OXLET A\\", L"INSTPATH", std::wstring(L"\\opt\\oxlet\\")},
        {key.c_str(), L"Quoted", std::wstring(L"say \"hi\"")},
        {key.c_str(), L"Count", DWORD{42}},
        {key.c_str(), L"", std::wstring(L"unnamed")},
        {key.c_str(), L"Later", std::wstring(L"second")},
        {key.c_str(), L"Gone", std::monostate{}},
        {key.c_str(), L"Binary", std::monostate{}},
        {key.c_str(), L"Expand", std::monostate{}},
        {L"HKEY_LOCAL_MACHINE\\Software\\Omrik\\ZOR\\Hesk", L"InstallationPath",
         std::wstring(L"/usr/lib/hesk \u00E4")},
        {L"HKEY_LOCAL_MACHINE\\Software\\Deleted", L"Ignored", std::monostate{}},
        {L"HKEY_CURRENT_USER\\Software\\Omrik\\ZOR\\Hesk", L"InstallationPath", std::monostate{}},
    };
    for (const auto& c : cases) {
        // Find returns a pointer, null when nothing matches, so the branches below assert on it
        // before they read the variant behind it.
        const SettingsValue* value = store.Find(c.key, c.name);
        if (std::holds_alternative<std::monostate>(c.expected)) {
            EXPECT_EQ(value, nullptr) << c.name;
        } else if (const auto* text = std::get_if<std::wstring>(&c.expected)) {
            ASSERT_NE(value, nullptr) << c.name;
            EXPECT_EQ(std::get<std::wstring>(value->data), *text) << c.name;
        } else {
            ASSERT_NE(value, nullptr) << c.name;
            EXPECT_EQ(std::get<DWORD>(value->data), std::get<DWORD>(c.expected)) << c.name;
        }
    }
    // The skipped hex entries and the deletions must not count as malformed lines.
    EXPECT_EQ(store.status(), ERROR_SUCCESS);
    EXPECT_TRUE(store.HasKey(L"HKEY_LOCAL_MACHINE\\Software\\Omrik"));  // above a section
    // Keys match by whole path components: "Oxlet" is a leading part of the name "Oxlet A" but is
    // no key itself.
    EXPECT_FALSE(store.HasKey(L"HKEY_LOCAL_MACHINE\\Software\\Omrik\\ZOR\\Oxlet"));
}

TEST(SettingsStore, ReadsUtf16Exports) {
    const std::string utf8 =
        "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"V\"=\"\u00E9\"\r\n";
    // The byte order mark FF FE announces little-endian UTF-16, so the low byte of each unit is
    // pushed first below. U+00E9, for example, becomes E9 00.
    std::string utf16 = "\xFF\xFE";
    // One wide character becomes one 16-bit unit, which holds only because the sample has no
    // character above U+FFFF; such a character would need a surrogate pair.
    for (const wchar_t c : Utf8ToWide(utf8)) {
        utf16.push_back(static_cast<char>(c & 0xFF));
        utf16.push_back(static_cast<char>(c >> 8));
    }
    const SettingsStore store = SettingsStore::Parse(utf16);
    const SettingsValue* value = store.Find(L"HKEY_LOCAL_MACHINE\\K", L"V");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::get<std::wstring>(value->data), L"\u00E9");
}

// A file that does not parse serves nothing and names its first bad line.
TEST(SettingsStore, MalformedFilesNameTheirFirstBadLine) {
    constexpr char kHeader[] = "Windows Registry Editor Version 5.00\r\n";
    constexpr char kKey[] = "[HKEY_LOCAL_MACHINE\\K]\r\n";
    struct Case {
        std::string file;
        std::size_t line;
        std::wstring text;
    } const cases[] = {
        {"", 1, L""},
        {std::string(kKey) + "\"V\"=\"x\"\r\n", 1, L"[HKEY_LOCAL_MACHINE\\K]"},
        {"\r\n" + std::string(kHeader), 1, L""},
        {std::string(kHeader) + "\"V\"=\"x\"\r\n", 2, L"\"V\"=\"x\""},
        {std::string(kHeader) + kKey + "\"Bad\"=dword:xyz\r\n", 3, L"\"Bad\"=dword:xyz"},
        {std::string(kHeader) + kKey + "\"Long\"=dword:123456789\r\n", 3,
         L"\"Long\"=dword:123456789"},
        {std::string(kHeader) + kKey + "\"U\"=\"abc\r\n", 3, L"\"U\"=\"abc"},
        {std::string(kHeader) + kKey + "\"T\"=\"a\" tail\r\n", 3, L"\"T\"=\"a\" tail"},
        {std::string(kHeader) + kKey + "V=\"x\"\r\n", 3, L"V=\"x\""},
        {std::string(kHeader) + kKey + "\"H\"=hex:01,\\\r\n 0g\r\n", 3, L"\"H\"=hex:01,0g"},
        {std::string(kHeader) + "[HKEY_NOWHERE\\K]\r\n", 2, L"[HKEY_NOWHERE\\K]"},
        {std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\K\r\n", 2, L"[HKEY_LOCAL_MACHINE\\K"},
        {std::string(kHeader) + "\r\n; note\r\n" + kKey + "\"A\"=\"1\"\r\nnonsense\r\n", 6,
         L"nonsense"},
    };
    for (const auto& c : cases) {
        const SettingsStore store = SettingsStore::Parse(c.file);
        EXPECT_EQ(store.status(), ERROR_BADDB) << c.file;
        EXPECT_EQ(store.badLineNumber(), c.line) << c.file;
        EXPECT_EQ(store.badLine(), c.text) << c.file;
        // Several cases have a well-formed section for this key before the bad line. It must not
        // be visible either: a malformed file is refused whole, not served up to the error.
        EXPECT_FALSE(store.HasKey(L"HKEY_LOCAL_MACHINE\\K")) << c.file;
    }
    // The older REGEDIT4 header is accepted as well, here with bare LF line ends and the short
    // root name.
    const SettingsStore old = SettingsStore::Parse("REGEDIT4\n[HKLM\\K]\n\"A\"=\"1\"\n");
    EXPECT_EQ(old.status(), ERROR_SUCCESS);
    EXPECT_NE(old.Find(L"HKEY_LOCAL_MACHINE\\K", L"A"), nullptr);
}

// Gives each test its own settings file and names it in the environment. The environment belongs
// to the whole process, so TearDown clears the variable; otherwise a later test would still be
// pointed at this file.
class RegistryApi : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.Write("registry.reg", kFile);
        ::setenv("KE_REGISTRY_FILE", dir_.native("registry.reg").c_str(), 1);
    }
    void TearDown() override { ::unsetenv("KE_REGISTRY_FILE"); }
    // A member rather than a local of SetUp, so the directory object lives until after TearDown.
    test::TempDir dir_;
};

// Walks through the usual sequence of a caller: ask for type and size without a buffer, try one
// that is too small, then read into one that fits.
TEST_F(RegistryApi, QueryFollowsTheWindowsBufferContract) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Omrik\\ZOR\\Oxlet A", 0,
                            KEY_QUERY_VALUE, &key),
              static_cast<LSTATUS>(ERROR_SUCCESS));
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExW(key, L"InstPath", nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, (11 + 1) * sizeof(wchar_t));
    // Four characters cannot hold the twelve needed, so the call must fail and still report the
    // full size, which lets a caller allocate and retry.
    wchar_t small[4];
    DWORD smallSize = sizeof(small);
    EXPECT_EQ(RegQueryValueExW(key, L"InstPath", nullptr, nullptr, reinterpret_cast<BYTE*>(small),
                               &smallSize),
              static_cast<LSTATUS>(ERROR_MORE_DATA));
    EXPECT_EQ(smallSize, size);
    wchar_t text[32];
    DWORD textSize = sizeof(text);
    ASSERT_EQ(RegQueryValueExW(key, L"INSTPATH", nullptr, nullptr, reinterpret_cast<BYTE*>(text),
                               &textSize),
              0);
    EXPECT_STREQ(text, L"\\opt\\oxlet\\");
    // A DWORD is delivered as its binary value, not as text: dword:0000002A arrives as 42.
    DWORD count = 0, countSize = sizeof(count);
    ASSERT_EQ(RegQueryValueExW(key, L"Count", nullptr, &type, reinterpret_cast<BYTE*>(&count),
                               &countSize),
              0);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(count, 42u);
    EXPECT_EQ(RegQueryValueExW(key, L"Missing", nullptr, nullptr, nullptr, &size),
              static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegCloseKey(key), 0);
    // The variable still holds the old handle value after the close, and a second close must
    // recognise it as no longer open.
    EXPECT_EQ(RegCloseKey(key), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));

    // The narrow form hands out UTF-8 with its terminator, as the log library lookup reads it.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Omrik\\ZOR\\Hesk", 0, KEY_READ, &key),
              0);
    char narrow[256] = {};
    // One less than the array, which is zero-filled, so the last byte stays zero whatever the call
    // writes within its limit.
    DWORD narrowSize = 255;
    ASSERT_EQ(RegQueryValueExA(key, "InstallationPath", nullptr, &type,
                               reinterpret_cast<BYTE*>(narrow), &narrowSize),
              0);
    EXPECT_STREQ(narrow, "/usr/lib/hesk \xC3\xA4");
    // The size counts UTF-8 bytes, not characters: 14 for "/usr/lib/hesk ", two for the umlaut and
    // one terminator make 17.
    EXPECT_EQ(narrowSize, std::strlen(narrow) + 1);
    EXPECT_EQ(RegCloseKey(key), 0);
}

TEST_F(RegistryApi, MissingKeysFilesAndWriteAccess) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Nobody", 0, KEY_READ, &key),
              static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(key, nullptr);
    // This key exists, as the parent of sections in the sample, so the refusal comes from the
    // requested access and not from a missing key.
    EXPECT_EQ(
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Omrik", 0, 0x20006 /* KEY_WRITE */, &key),
        static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
}

// Each call answers with the true cause of an unusable file; a malformed one is reported once
// per load with its path and first bad line.
TEST_F(RegistryApi, AnswersWithTheCauseOfAnUnusableFile) {
    std::vector<std::wstring> reports;
    // The sink captures the local vector by reference, so the previous sink has to be back in
    // place before the vector goes away.
    const DebugOutputSink previous =
        SetDebugOutputSink([&](std::wstring_view text) { reports.emplace_back(text); });
    dir_.Write("broken.reg", "Windows Registry Editor Version 5.00\n[HKLM\\K]\nwhat\n");
    ::mkdir(dir_.native("folder.reg").c_str(), 0700);
    // A missing file and a missing directory give the same answer, a directory in place of the
    // file counts as access denied, and only text that does not parse is a bad database.
    struct Case {
        std::string file;
        DWORD expected;
    } const cases[] = {
        {"absent.reg", ERROR_FILE_NOT_FOUND},
        {"missing/registry.reg", ERROR_FILE_NOT_FOUND},
        {"folder.reg", ERROR_ACCESS_DENIED},
        {"broken.reg", ERROR_BADDB},
    };
    for (const auto& c : cases) {
        reports.clear();
        ::setenv("KE_REGISTRY_FILE", dir_.native(c.file).c_str(), 1);
        // A non-null start value, so that the null check below proves the failed open cleared the
        // output.
        HKEY key = reinterpret_cast<HKEY>(1);
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"K", 0, KEY_READ, &key),
                  static_cast<LSTATUS>(c.expected))
            << c.file;
        EXPECT_EQ(key, nullptr);
        // The cause is both returned and left as the last error. It is checked before the next
        // registry call, which may set it again.
        EXPECT_EQ(GetLastError(), c.expected) << c.file;
        DWORD size = 0;
        // A predefined root can be queried without opening a key. The query loads the file on its
        // own and so meets the same error.
        EXPECT_EQ(RegQueryValueExA(HKEY_LOCAL_MACHINE, "V", nullptr, nullptr, nullptr, &size),
                  static_cast<LSTATUS>(c.expected))
            << c.file;
        if (c.expected == ERROR_BADDB) {
            ASSERT_EQ(reports.size(), 2u);  // one per load: the open and the query
            EXPECT_EQ(reports[0], L"Settings file " + Utf8ToWide(dir_.native(c.file)) +
                                      L" is malformed at line 3: what\n");
        } else {
            EXPECT_TRUE(reports.empty()) << c.file;
        }
    }
    EXPECT_EQ(GetSystemMessage(ERROR_BADDB),
              L"The configuration registry database is corrupt.\r\n");
    SetDebugOutputSink(previous);
}

// The file exists but cannot be opened, which must be told apart from a missing one. Permission
// bits do not bind the superuser, so the test would prove nothing there.
TEST_F(RegistryApi, UnreadableFileIsAccessDenied) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    ::chmod(dir_.native("registry.reg").c_str(), 0);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, &key),
              static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
}

// A settings file that is a FIFO or a device is refused at once, never waited on or read forever.
TEST_F(RegistryApi, ASettingsFileThatIsNoFileIsAccessDenied) {
    ASSERT_EQ(::mkfifo(dir_.native("fifo.reg").c_str(), 0600), 0);
    // The two fail in different ways if treated as plain files: opening a FIFO for reading blocks
    // until a writer comes, and none does here, while /dev/zero opens at once but has no end to
    // read up to.
    for (const std::string& file : {dir_.native("fifo.reg"), std::string("/dev/zero")}) {
        ::setenv("KE_REGISTRY_FILE", file.c_str(), 1);
        HKEY key = nullptr;
        EXPECT_EQ(
            ke::test::CallWithoutBlocking(
                dir_.native("fifo.reg"),
                [&] { return RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, &key); }),
            static_cast<LSTATUS>(ERROR_ACCESS_DENIED))
            << file;
    }
}

}  // namespace
}  // namespace ke::win32
