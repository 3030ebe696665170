// The diagnostic log as a client drives it: the outside library's loading sequence, the level
// masks, the path split and the writes of every interface.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/atl/safe_array.h"
#include "platform/win32/codepage.h"
#include "tests/framework/server_fixture.h"

namespace ke::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// These tests drive one diagnostic log, taken from a framework that has its broker, and judge it
// by two outputs: the log file that the library writes and the trace of the calls the library
// received. SetUp keeps the same object under three interface pointers, so an open through one of
// them holds for writes through the others. A test usually opens a file in its own folder, writes,
// closes and reads the records back. Library failures are forced through an environment variable
// that the base fixture clears before and after each test.
class DiagnosticLog : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        framework = FrameworkWithBroker();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with a
        // null log.
        ASSERT_EQ(framework->get_KeDiagnosticLog(&log), S_OK);
        log2 = log.TryAs<IKeDiagnosticLog2>();
        log3 = log.TryAs<IKeDiagnosticLog3>();
    }
    void Open(const std::string& name) {
        ASSERT_EQ(log->Open(WindowsPath(folder.File(name))), S_OK);
    }
    // The OpenLog lines of the trace (call, file name, folder).
    std::vector<std::string> OpenLogCalls() const {
        std::vector<std::string> calls;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        for (const auto& line : Trace())
            if (line.rfind("OpenLog\t", 0) == 0)
                calls.push_back(line);
        return calls;
    }

    CComPtr<IKeFramework> framework;
    CComPtr<IKeDiagnosticLog> log;
    CComPtr<IKeDiagnosticLog2> log2;
    CComPtr<IKeDiagnosticLog3> log3;
};

// A dropped line still answers S_OK, so the return codes cannot tell the three writes apart; the
// single record in the file does.
TEST_F(DiagnosticLog, LinesOutsideOpenAndCloseAreDropped) {
    EXPECT_EQ(log2->WriteText(1, CComBSTR(L"n"), CComBSTR(L"before open")), S_OK);
    Open("a.log");
    EXPECT_EQ(log2->WriteText(1, CComBSTR(L"n"), CComBSTR(L"while open")), S_OK);
    EXPECT_EQ(log->Close(), S_OK);
    EXPECT_EQ(log2->WriteText(1, CComBSTR(L"n"), CComBSTR(L"after close")), S_OK);
    const auto records = Records("a.log");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["text"], "while open");
}

TEST_F(DiagnosticLog, EveryWriteReachesTheLibraryWithItsMaskAndTheSourceWord) {
    Open("writes.log");
    // The lower bound of 1 shows that the bytes are read from the array's first element, not from
    // index 0. Elements 1 to 4 become 0x10, 0x20, 0x30 and 0x40, expected below as 4:10203040.
    CComSafeArray<BYTE> bytes(4, 1);  // bounds 1 to 4
    for (LONG i = 1; i <= 4; ++i)
        bytes.SetAt(i, static_cast<BYTE>(i * 16));
    const BYTE raw[] = {0xde, 0xad};
    CComBSTR name(L"name");
    // A level n becomes the mask 1 << (n - 1): level 5 gives 0x10 here, and level 32 in the
    // bytes-and-value call gives 0x80000000, the top bit. The value call takes no level and is
    // logged with mask 1; the scope call is also logged with mask 1, although its first argument
    // is 9.
    log2->WriteText(5, name, CComBSTR(L"text"));
    log2->WriteValue(name, -7, CComBSTR(L"value"));
    log2->WriteScope(9, name, 1, CComBSTR(L"scope"));
    log2->WriteBytes(2, name, bytes, CComBSTR(L"bytes"));
    log2->WriteBytesValue(32, name, 3, bytes, CComBSTR(L"bytesvalue"));
    log2->WriteBytes(2, name, nullptr, CComBSTR(L"no array: nothing written"));
    // Null strings are accepted and arrive as empty fields; the line itself is still written.
    log2->WriteText(3, nullptr, nullptr);
    // The 99 passed in this group does not reach the file: the source field is 32 in these records
    // too. The first argument is a level here as well, so 3 gives mask 0x4 and 4 gives 0x8.
    log3->LogText(2, 99, "n3", "t3");
    log3->LogValue(3, 99, "n3", 11, "v3");
    log3->LogScope(4, 99, "n3", 0, "s3");
    log3->LogBytes(1, 99, "n3", raw, 2, "b3");
    log3->LogBytesValue(1, 99, "n3", 12, raw, 2, "bv3");
    // Here the first argument goes through as the mask itself: 6 is logged as 0x00000006, where a
    // level 6 would have given 0x20. Name and text are filled in as "default" and "none".
    log.TryAs<IKeDiagnosticLogWrite>()->WriteDefaultBytes(6, 1, 2, 3, raw, 2);
    log->Close();

    // One row for each expected record, in call order. The write with the null array has no row,
    // so thirteen calls leave twelve records.
    struct Expected {
        const char *kind, *mask, *name, *extraKey, *extra, *text;
    } expected[] = {
        {"TEXT", "0x00000010", "name", "", "", "text"},
        {"VALUE", "0x00000001", "name", "value", "-7", "value"},
        {"SCOPE", "0x00000001", "name", "flag", "1", "scope"},
        {"BYTES", "0x00000002", "name", "bytes", "4:10203040", "bytes"},
        {"BYTESVALUE", "0x80000000", "name", "bytes", "4:10203040", "bytesvalue"},
        {"TEXT", "0x00000004", "", "", "", ""},
        {"TEXT", "0x00000002", "n3", "", "", "t3"},
        {"VALUE", "0x00000004", "n3", "value", "11", "v3"},
        {"SCOPE", "0x00000008", "n3", "flag", "0", "s3"},
        {"BYTES", "0x00000001", "n3", "bytes", "2:dead", "b3"},
        {"BYTESVALUE", "0x00000001", "n3", "value", "12", "bv3"},
        {"BYTES", "0x00000006", "default", "bytes", "2:dead", "none"},
    };
    const auto records = Records("writes.log");
    // The count has to match before the loop, because the records' index is also used on the
    // expected table.
    ASSERT_EQ(records.size(), std::size(expected));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        const auto& e = expected[i];
        EXPECT_EQ(r.kind, e.kind) << i;
        EXPECT_EQ(r["mask"], e.mask) << i;
        EXPECT_EQ(r["source"], "32") << i;
        EXPECT_EQ(r["name"], e.name) << i;
        // Text records carry no further field, so their rows leave the key empty and the lookup is
        // skipped.
        if (*e.extraKey) {
            EXPECT_EQ(r[e.extraKey], e.extra) << i;
        }
        EXPECT_EQ(r["text"], e.text) << i;
    }
}

TEST_F(DiagnosticLog, LevelsBecomeMasksAndBack) {
    // A value that no level mapping gives, so an untouched out parameter can be recognised.
    LONG level = 99;
    EXPECT_EQ(log2->get_Level(&level), S_OK);
    EXPECT_EQ(level, 99);  // no library yet: left unchanged
    // Setting a level before the library is loaded succeeds as well, though there is no library to
    // receive it.
    EXPECT_EQ(log2->put_Level(3), S_OK);
    Open("levels.log");
    EXPECT_EQ(log2->put_Level(3), S_OK);
    EXPECT_EQ(log2->put_Level(0), S_OK);
    EXPECT_THAT(Trace(), Contains("SetLevelMask\t4"));
    EXPECT_THAT(Trace(), Contains("SetLevelMask\t0"));
    // The level read back is the highest of the three lowest mask bits: 7 and 4 both give 3, 3
    // gives 2, and 0x10 has none of those bits and gives 0. Going from mask to level therefore
    // loses information, while the mask itself comes back unchanged.
    struct {
        LONG mask, level;
    } cases[] = {{7, 3}, {4, 3}, {2, 2}, {3, 2}, {1, 1}, {0x10, 0}, {0, 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(log3->put_LevelMask(c.mask), S_OK);
        LONG mask = -1;
        ASSERT_EQ(log3->get_LevelMask(&mask), S_OK);
        EXPECT_EQ(mask, c.mask);
        ASSERT_EQ(log2->get_Level(&level), S_OK);
        EXPECT_EQ(level, c.level) << c.mask;
    }
    // The library filters by its mask: a level-1 line passes mask 1, a level-3 line does not.
    log3->put_LevelMask(1);
    log2->WriteText(3, CComBSTR(L"n"), CComBSTR(L"filtered"));
    log2->WriteText(1, CComBSTR(L"n"), CComBSTR(L"kept"));
    EXPECT_EQ(log2->ForwardWriterCall5(17), S_OK);
    EXPECT_EQ(log3->ForwardWriterCall6(18), S_OK);
    log->Close();
    // Read without the filter that Records applies, because the START, STOP and OPTION lines are
    // part of what is checked.
    const auto all = ReadLogFile(folder.File("levels.log"));
    std::vector<std::string> lines;
    for (const auto& r : all)
        lines.push_back(r.kind + (r["text"].empty() ? r["value"] : r["text"]));
    // The level-3 line is absent. The forwarded calls leave their arguments 17 and 18 at the end
    // of the two OPTION entries.
    EXPECT_THAT(lines, ElementsAre("START", "TEXTkept", "OPTION517", "OPTION618", "STOP"));
}

TEST_F(DiagnosticLog, OpenSplitsThePathAtItsLastInnerBackslash) {
    // OpenLog fails in the library, so nothing is created; the trace shows the arguments.
    setenv("KE_HESK_FAIL", "OpenLog", 1);
    // A backslash at index 0 does not count as a split point, so "\name.log" stays whole as the
    // name and gets the folder ".\". A trailing backslash does count and leaves the name empty.
    // Empty and null paths give two empty parts, without the ".\" default.
    struct {
        const wchar_t* path;
        const char* expected;
    } cases[] = {
        {L"name.log", "OpenLog\tname.log\t.\\"},
        {L"\\var\\log\\name.log", "OpenLog\tname.log\t\\var\\log\\"},
        {L"\\name.log", "OpenLog\t\\name.log\t.\\"},
        {L"dir\\", "OpenLog\t\tdir\\"},
        {L"", "OpenLog\t\t"},
        {nullptr, "OpenLog\t\t"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(log->Open(c.path ? CComBSTR(c.path) : CComBSTR()), S_OK);
        ASSERT_FALSE(OpenLogCalls().empty());
        // The trace grows over the loop, so the last OpenLog line belongs to the current case.
        EXPECT_EQ(OpenLogCalls().back(), c.expected);
    }
    EXPECT_EQ(log2->WriteText(1, CComBSTR(L"n"), CComBSTR(L"dropped")), S_OK);
}

TEST_F(DiagnosticLog, APathWithForwardSlashesGetsItsLogThere) {
    // The path skips WindowsPath here and reaches the log with its native forward slashes.
    ASSERT_EQ(log->Open(CComBSTR(win32::Utf8ToWide(folder.File("slashed.log")).c_str())), S_OK);
    EXPECT_EQ(log2->WriteText(1, CComBSTR(L"n"), CComBSTR(L"kept")), S_OK);
    EXPECT_EQ(log->Close(), S_OK);
    const auto records = Records("slashed.log");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["text"], "kept");
}

TEST_F(DiagnosticLog, TwoOpensLeaveOnlyTheSecondLogOpen) {
    Open("first.log");
    Open("second.log");
    log2->WriteText(1, CComBSTR(L"n"), CComBSTR(L"to the second"));
    std::vector<std::string> kinds;
    // Read before Close is called, so the STOP line in the first file can come only from the
    // second Open.
    for (const auto& r : ReadLogFile(folder.File("first.log")))
        kinds.push_back(r.kind);
    EXPECT_THAT(kinds, ElementsAre("START", "STOP"));
    log->Close();
    ASSERT_EQ(Records("second.log").size(), 1u);
}

TEST_F(DiagnosticLog, LoadingFailuresLeaveTheLogClosedWithoutError) {
    // The settings value is missing: the library is never asked.
    WriteSettings(std::nullopt, std::nullopt);
    Open("missing-setting.log");
    EXPECT_THAT(Trace(), Not(Contains("DllGetClassObject")));
    // The value names a folder without the library: the debug output names the path tried.
    WriteSettings(folder.path().string(), std::nullopt);
    setenv("KE_DEBUG_OUTPUT", folder.File("debug.txt").c_str(), 1);
    Open("no-library.log");
    unsetenv("KE_DEBUG_OUTPUT");
    EXPECT_THAT(Trace(), Not(Contains("DllGetClassObject")));
    EXPECT_THAT(
        ReadLines(folder.File("debug.txt")),
        Contains("Library " + ke::host::WindowsShape(folder.path().string()) +
                 "\\Hesk.dll could not be loaded: no such file (tried " + folder.File("Hesk.dll") +
                 ", " + folder.File("libHesk.so") + ", " + folder.File("Hesk.mc") + ")"));
    // Initialize fails: the manager is dropped again, no log is opened.
    WriteSettings(std::string(KE_HESK_TEST_DIR), std::nullopt);
    setenv("KE_HESK_FAIL", "Initialize", 1);
    Open("not-initialised.log");
    EXPECT_THAT(Trace(), Contains("Initialize"));
    EXPECT_TRUE(OpenLogCalls().empty());
    EXPECT_EQ(log2->WriteText(1, CComBSTR(L"n"), CComBSTR(L"dropped")), S_OK);
    for (const char* name : {"missing-setting.log", "no-library.log", "not-initialised.log"})
        EXPECT_FALSE(std::filesystem::exists(folder.File(name))) << name;
}

TEST_F(DiagnosticLog, FailedUninitializeKeepsTheManagerForTheNextOpen) {
    setenv("KE_HESK_FAIL", "Uninitialize", 1);
    Open("one.log");
    log->Close();
    Open("two.log");
    log->Close();
    int initializes = 0;
    for (const auto& line : Trace())
        initializes += line == "Initialize";
    EXPECT_EQ(initializes, 1);
    EXPECT_EQ(OpenLogCalls().size(), 2u);
}

TEST_F(DiagnosticLog, RecordAndErrorInfoSupport) {
    void* record = nullptr;
    // The record is read as LONG values, of which the first two are checked: -1 and then 0.
    ASSERT_EQ(log.TryAs<IKeDiagnosticLogWrite>()->GetRecord(&record), S_OK);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(static_cast<LONG*>(record)[0], -1);
    EXPECT_EQ(static_cast<LONG*>(record)[1], 0);
    CComPtr<ISupportErrorInfo> support = log.TryAs<ISupportErrorInfo>();
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IKeDiagnosticLog), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IKeDiagnosticLog2), S_OK);
    // S_FALSE is a success code, so a check with SUCCEEDED would not notice the difference from
    // S_OK.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IKeDiagnosticLog3), S_FALSE);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

TEST_F(DiagnosticLog, WritersOnManyThreadsWhileAnotherOpensAndCloses) {
    Open("race.log");
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&] {
            CComBSTR name(L"writer"), text(L"a line that must arrive whole");
            while (!stop.load()) {
                // The results are ignored and the lines are not counted, since a write that falls
                // between Close and Open is dropped. Only the wholeness of the lines that did
                // arrive matters.
                log2->WriteText(1, name, text);
                log3->LogValue(1, 32, "writer", 1, "value");
            }
        });
    for (int i = 0; i < 30; ++i) {
        Open("race.log");
        log->Close();
    }
    // The log is open again while the writers are still running. They are joined before Close and
    // before the locals they capture by reference go away.
    Open("race.log");
    stop.store(true);
    for (auto& t : writers)
        t.join();
    log->Close();
    for (const auto& r : ReadLogFile(folder.File("race.log")))
        ASSERT_TRUE(r.wellFormed);
}

}  // namespace
}  // namespace ke::test
