// The memory monitor: its history and sample rules, the leak estimate, the log reports and
// the null-pointer failures, over scripted readings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfenv>
#include <climits>

#include "diagnostics/diagnostics_hresults.h"
#include "tests/diagnostics/monitor_fixture.h"

namespace ke::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Expected from get_MemoryLeak with no sample or just one, straight after the sample count line.
// The call itself still succeeds and gives 0.
constexpr const char* kFewerThanTwo =
    "Sample count is less than 2, this will lead into division by zero. Returned value is zero.";
// 2^32, so adding it to a reading changes only the high half: k4G + 5 has the low half 5, and k4G
// alone has the low half 0.
constexpr LONGLONG k4G = 1LL << 32;

// The last reading is start + step * (count - 1): Linear(99, 100000, 1000) ends at 198000, so a
// following 199000 continues the same line.
std::vector<LONGLONG> Linear(int count, LONGLONG start, LONGLONG step) {
    std::vector<LONGLONG> readings;
    for (int i = 0; i < count; ++i)
        readings.push_back(start + step * i);
    return readings;
}

TEST_F(MonitorTest, NewMonitorHasItsDefaultsAndAnEmptyHistory) {
    CComPtr<IKeMemoryMonitor> monitor = NewMonitor();
    EXPECT_EQ(Get(monitor, &IKeMemoryMonitor::get_HistoryLength), 50);
    EXPECT_EQ(Get(monitor, &IKeMemoryMonitor::get_LogInterval), 100);
    EXPECT_EQ(Get(monitor, &IKeMemoryMonitor::get_SampleCount), 0);
    EXPECT_THAT(Samples(monitor), IsEmpty());
    // Taken after the getters above, so the match below covers only what get_MemoryLeak writes.
    const std::size_t before = LineCount();
    EXPECT_EQ(Get(monitor, &IKeMemoryMonitor::get_MemoryLeak), 0);
    EXPECT_THAT(MonitorTexts(before),
                ElementsAre("CKeMemoryMonitor::get_MemoryLeak, sample count: 0", kFewerThanTwo));
}

// One monitor's run from an empty history: the length set first, the readings fed in order, then
// what the getters must give.
struct HistoryCase {
    const char* name;
    LONG historyLength;
    std::vector<LONGLONG> readings;
    // Oldest first, as get_Samples returns them.
    std::vector<LONG> held;
    // Kept apart from the size of `held` because the two can differ: a reading of 0 on a full
    // history of 3 leaves two samples while get_SampleCount still gives 3.
    LONG sampleCount;
    // The least-squares slope over the held samples, in bytes per sample, cut toward zero. For
    // 1000, 1001, 1003 the positions lie at -1, 0, 1 around their mean, so the slope is (1003 -
    // 1000) / 2 = 1.5 and the result 1.
    LONG leak;
};

TEST_F(MonitorTest, HistoryAndLeakFollowTheReadings) {
    const HistoryCase cases[] = {
        {"full history drops its oldest",
         3,
         {1000, 2000, 3000, 4000, 5000},
         {3000, 4000, 5000},
         3,
         1000},
        // The dropped sample stays dropped; SampleCount stays at the length.
        {"zero reading on a full history", 3, {1000, 2000, 3000, 0}, {2000, 3000}, 3, 1000},
        {"zero reading on an empty history", 3, {0}, {}, 0, 0},
        {"rising", 50, {1000, 2000, 3000}, {1000, 2000, 3000}, 3, 1000},
        {"falling", 50, {3000, 2000, 1000}, {3000, 2000, 1000}, 3, -1000},
        {"slope 1.5 truncated", 50, {1000, 1001, 1003}, {1000, 1001, 1003}, 3, 1},
        {"slope -1.5 truncated toward zero", 50, {1003, 1001, 1000}, {1003, 1001, 1000}, 3, -1},
        {"one sample", 50, {1000}, {1000}, 1, 0},
        // Samples are the low 32 bits, taken as signed; a reading whose low half is 0 is none.
        {"low 32 bits", 50, {k4G + 5, k4G + 6}, {5, 6}, 2, 1},
        {"low 32 bits as signed", 50, {0x80000000LL, 0x80000001LL}, {INT_MIN, INT_MIN + 1}, 2, 1},
        {"low half zero is no sample", 50, {1000, k4G, 2000}, {1000, 2000}, 2, 1000},
        // A slope beyond the 32-bit range is saturated.
        {"slope above the range", 50, {0x80000000LL, 0x7FFFFFFFLL}, {INT_MIN, INT_MAX}, 2, INT_MAX},
        {"slope below the range", 50, {0x7FFFFFFFLL, 0x80000000LL}, {INT_MAX, INT_MIN}, 2, INT_MIN},
    };
    for (const HistoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The script is shared by all cases, but Feed queues one reading per RecordSample, so no
        // queued reading is left over for the next case.
        CComPtr<IKeMemoryMonitor> monitor = NewMonitor();
        // The length has to be set before feeding, since lowering it later does not cut a history
        // that is already longer.
        ASSERT_EQ(monitor->put_HistoryLength(c.historyLength), S_OK);
        Feed(monitor, c.readings);
        EXPECT_THAT(Samples(monitor), ElementsAreArray(c.held));
        EXPECT_EQ(Get(monitor, &IKeMemoryMonitor::get_SampleCount), c.sampleCount);
        EXPECT_EQ(Get(monitor, &IKeMemoryMonitor::get_MemoryLeak), c.leak);
    }
}

TEST_F(MonitorTest, FiftyLinearSamplesGiveTheirStep) {
    CComPtr<IKeMemoryMonitor> monitor = NewMonitor();
    // Exactly fills the default history of 50. The samples add up to 5,001,225,000, which does not
    // fit in 32 bits, so the estimate needs wider sums to give the exact step.
    Feed(monitor, Linear(50, 100000000, 1000));
    EXPECT_EQ(Get(monitor, &IKeMemoryMonitor::get_SampleCount), 50);
    EXPECT_EQ(Get(monitor, &IKeMemoryMonitor::get_MemoryLeak), 1000);
}

// A host that unmasks floating-point exceptions is never stopped by the estimate: an inexact
// slope (3.3 here) takes the failure road, an exact one is computed as before, and the host's
// traps and flags are as they were afterwards.
TEST_F(MonitorTest, UnmaskedFloatingPointExceptionsTakeTheFailureRoad) {
    CComPtr<IKeMemoryMonitor> inexact = NewMonitor();
    // Positions -1.5 to 1.5 around the mean give (1.5 * 11) / 5 = 3.3, which has no exact binary
    // form, so the division raises the inexact exception.
    Feed(inexact, {1000, 1000, 1000, 1011});
    CComPtr<IKeMemoryMonitor> exact = NewMonitor();
    Feed(exact, {1000, 2000, 3000});
    const std::size_t before = LineCount();
    // Neither start value is an expected result, so a call that leaves its out value unwritten
    // shows up below.
    LONG inexactLeak = -1, exactLeak = -1;
    // Starts from no flags, so those read back after the calls are the one raised next and
    // whatever the estimate leaves behind.
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_UNDERFLOW);  // a flag of the host's own, masked
    // From here to fedisableexcept an inexact operation outside the estimate would end the program
    // with SIGFPE. Only the two calls and the state reads stand in between; results go to locals
    // and are checked once the traps are off.
    feenableexcept(FE_INEXACT | FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
    const HRESULT inexactHr = inexact->get_MemoryLeak(&inexactLeak);
    const HRESULT exactHr = exact->get_MemoryLeak(&exactLeak);
    // Traps and flags must be read before the two lines that reset them.
    const int trapsAfter = fegetexcept();
    const int flagsAfter = std::fetestexcept(FE_ALL_EXCEPT);
    fedisableexcept(FE_ALL_EXCEPT);
    std::feclearexcept(FE_ALL_EXCEPT);

    EXPECT_EQ(trapsAfter, FE_INEXACT | FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
    EXPECT_EQ(flagsAfter, FE_UNDERFLOW);
    EXPECT_EQ(inexactHr, S_OK);
    // The failure road still returns S_OK and writes 0, so a caller can tell it from a real slope
    // of 0 only by the log.
    EXPECT_EQ(inexactLeak, 0);
    EXPECT_EQ(exactHr, S_OK);
    EXPECT_EQ(exactLeak, 1000);
    const std::string executable =
        "Memory Monitor: Executable file under diagnosis: " + ExecutablePath();
    // The executable line follows on both roads; the first three texts belong to the inexact
    // monitor, the last two to the exact one.
    EXPECT_THAT(MonitorTexts(before),
                ElementsAre("CKeMemoryMonitor::get_MemoryLeak, sample count: 4",
                            "Unknown exception catched when calculating memory leak", executable,
                            "CKeMemoryMonitor::get_MemoryLeak, sample count: 3", executable));
    // Masked again, the same history gives its truncated slope.
    EXPECT_EQ(Get(inexact, &IKeMemoryMonitor::get_MemoryLeak), 3);
}

TEST_F(MonitorTest, LoweredHistoryLengthKeepsTheHistoryAndARaisedOneLetsItGrow) {
    CComPtr<IKeMemoryMonitor> monitor = NewMonitor();
    ASSERT_EQ(monitor->put_HistoryLength(5), S_OK);
    Feed(monitor, {1, 2, 3, 4, 5});
    // Nothing is removed here. The next sample drops just one old entry before it is added, so 1
    // leaves, 6 enters and five samples stay held despite the length of 2.
    ASSERT_EQ(monitor->put_HistoryLength(2), S_OK);
    Feed(monitor, {6});
    EXPECT_THAT(Samples(monitor), ElementsAre(2, 3, 4, 5, 6));
    EXPECT_EQ(Get(monitor, &IKeMemoryMonitor::get_SampleCount), 5);
    // Room for two more: 7 and 8 are added without a loss, making 2 to 8, and 9 then pushes out 2.
    ASSERT_EQ(monitor->put_HistoryLength(7), S_OK);
    Feed(monitor, {7, 8, 9});
    EXPECT_THAT(Samples(monitor), ElementsAre(3, 4, 5, 6, 7, 8, 9));
    EXPECT_EQ(Get(monitor, &IKeMemoryMonitor::get_SampleCount), 7);
}

TEST_F(MonitorTest, ReportWritesConsumptionLeakLinesAndLeakInOrder) {
    CComPtr<IKeMemoryMonitor> monitor = NewMonitor();
    // One short of the default interval of 100. The history holds only the last 50 of these, but
    // the log counter counts all 99.
    Feed(monitor, Linear(99, 100000, 1000));
    EXPECT_THAT(MonitorTexts(), IsEmpty()) << "no report before the hundredth sample";
    const std::size_t before = LineCount();
    Feed(monitor, {199000});
    const std::string m = "3 32 class CKeMemoryMonitor ";
    const std::string t = "3 32 class CMemoryTracker ";
    const auto lines = log.Lines();
    EXPECT_THAT(
        std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()),
        ElementsAre(
            "LogScope " + m + "0 CKeMemoryMonitor::RecordSample",
            "LogScope " + t + "0 CMemoryTracker::ByteCount",
            "LogScope " + t + "1 CMemoryTracker::ByteCount",
            "LogText " + m + "Memory Monitor: current memory consumption in bytes: 199000",
            "LogScope " + m + "0 CKeMemoryMonitor::get_MemoryLeak",
            "LogText " + m + "CKeMemoryMonitor::get_MemoryLeak, sample count: 50",
            "LogText " + m + "Memory Monitor: Executable file under diagnosis: " + ExecutablePath(),
            "LogScope " + m + "1 CKeMemoryMonitor::get_MemoryLeak",
            "LogText " + m + "Memory Monitor: current average memory leak in bytes: 1000",
            "LogScope " + m + "1 CKeMemoryMonitor::RecordSample"));
    // The counter starts again: the next report comes after another hundred.
    const std::size_t after = LineCount();
    // With a counter back at 0 these bring it to 99, still one short. A counter that ran on from
    // 100 without restarting could report here.
    Feed(monitor, Linear(99, 200000, 1000));
    EXPECT_THAT(MonitorTexts(after), IsEmpty());
}

TEST_F(MonitorTest, IntervalOneReportsEveryStoredSampleAndZeroEveryCall) {
    CComPtr<IKeMemoryMonitor> monitor = NewMonitor();
    ASSERT_EQ(monitor->put_LogInterval(1), S_OK);
    // The reading of 0 is not stored and so does not advance the counter. The third call sees the
    // history 1000, 3000, whose slope is 2000.
    Feed(monitor, {1000, 0, 3000});
    EXPECT_THAT(MonitorTexts(),
                ElementsAre("Memory Monitor: current memory consumption in bytes: 1000",
                            "CKeMemoryMonitor::get_MemoryLeak, sample count: 1", kFewerThanTwo,
                            "Memory Monitor: current average memory leak in bytes: 0",
                            // nothing for the reading of 0
                            "Memory Monitor: current memory consumption in bytes: 3000",
                            "CKeMemoryMonitor::get_MemoryLeak, sample count: 2",
                            "Memory Monitor: Executable file under diagnosis: " + ExecutablePath(),
                            "Memory Monitor: current average memory leak in bytes: 2000"));

    // With interval 0 the report no longer depends on a sample being stored, so even a reading of
    // 0 on an empty history writes one.
    CComPtr<IKeMemoryMonitor> zero = NewMonitor();
    ASSERT_EQ(zero->put_LogInterval(0), S_OK);
    const std::size_t before = LineCount();
    Feed(zero, {0});
    // An empty history has no consumption line.
    EXPECT_THAT(MonitorTexts(before),
                ElementsAre("CKeMemoryMonitor::get_MemoryLeak, sample count: 0", kFewerThanTwo,
                            "Memory Monitor: current average memory leak in bytes: 0"));
    // The second call stores nothing but reports again, naming the newest held sample; hence the
    // consumption line for 5000 appears twice.
    Feed(zero, {5000, 0});
    EXPECT_THAT(
        MonitorTexts(before),
        testing::Contains("Memory Monitor: current memory consumption in bytes: 5000").Times(2));
}

TEST_F(MonitorTest, ClearHistoryKeepsTheLogCounter) {
    CComPtr<IKeMemoryMonitor> monitor = NewMonitor();
    Feed(monitor, Linear(99, 100000, 1000));
    // Empties the samples only. The counter stays at 99, so the next stored sample is the
    // hundredth and is reported with a history of one.
    ASSERT_EQ(monitor->ClearHistory(), S_OK);
    EXPECT_EQ(Get(monitor, &IKeMemoryMonitor::get_SampleCount), 0);
    EXPECT_THAT(Samples(monitor), IsEmpty());
    Feed(monitor, {500000});
    EXPECT_THAT(MonitorTexts(),
                ElementsAre("Memory Monitor: current memory consumption in bytes: 500000",
                            "CKeMemoryMonitor::get_MemoryLeak, sample count: 1", kFewerThanTwo,
                            "Memory Monitor: current average memory leak in bytes: 0"));
}

TEST_F(MonitorTest, GettersRefuseANullOutPointerWithTheirCode) {
    CComPtr<IKeMemoryMonitor> monitor = NewMonitor();
    const std::string text =
        "Framework error: The memory monitor was given a null pointer for its result.";
    // The calls capture `monitor` by reference and run later in the loop, so it has to outlive the
    // table.
    const struct {
        const char* name;
        std::function<HRESULT()> call;
    } getters[] = {
        {"HistoryLength", [&] { return monitor->get_HistoryLength(nullptr); }},
        {"Samples", [&] { return monitor->get_Samples(nullptr); }},
        {"MemoryLeak", [&] { return monitor->get_MemoryLeak(nullptr); }},
        {"SampleCount", [&] { return monitor->get_SampleCount(nullptr); }},
        {"LogInterval", [&] { return monitor->get_LogInterval(nullptr); }},
    };
    for (const auto& g : getters) {
        // Taken anew for each getter, so a line logged by an earlier one cannot satisfy the check.
        const std::size_t before = LineCount();
        EXPECT_EQ(Report(g.call), (Reported{diagnostics::KE_E_DIAG_NULL_OUT, text})) << g.name;
        // The description reached the log at level 1 with the code as the line's value.
        const auto lines = log.Lines();
        // Matched as a substring because the text after "Instance: " is not fixed by the test.
        EXPECT_THAT(
            std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()),
            testing::Contains(HasSubstr("LogValue 1 32 class CKeMemoryMonitor " +
                                        std::to_string(diagnostics::KE_E_DIAG_NULL_OUT) +
                                        " Instance: ")))
            << g.name;
    }
}

// A monitor never given a broker has no tracker: its readings are 0 and nothing is stored.
TEST_F(MonitorTest, WithoutATrackerNothingIsStored) {
    CComPtr<IKeMemoryMonitor> monitor = NewMonitor(false);
    // Asks for a report on every call, so the reporting path runs without a tracker as well.
    ASSERT_EQ(monitor->put_LogInterval(0), S_OK);
    // Any collection would move the reading from 0 to 1000, so a monitor that did read would store
    // a sample and fail the checks.
    script->step = 1000;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(monitor->RecordSample(), S_OK);
    EXPECT_EQ(Get(monitor, &IKeMemoryMonitor::get_SampleCount), 0);
    EXPECT_THAT(Samples(monitor), IsEmpty());
    EXPECT_EQ(Get(monitor, &IKeMemoryMonitor::get_MemoryLeak), 0);
    // Not even a query was opened: the factory's product is first used when a broker arrives.
    EXPECT_EQ(script->opened, 0);
}

TEST_F(MonitorTest, EachBrokerMakesANewTrackerAndNoBrokerKeepsTheOld) {
    CComPtr<IKeMemoryMonitor> monitor = NewMonitor();
    Feed(monitor, {1000});
    CComPtr<ISetSubsystemAccess> access = monitor.TryAs<ISetSubsystemAccess>();
    ASSERT_EQ(access->SetSubsystemAccess(&broker), S_OK);
    // One query from NewMonitor and one from this second broker; the old tracker goes when it is
    // replaced, closing its own.
    EXPECT_EQ(script->opened, 2);
    EXPECT_EQ(script->closed, 1);
    // Without a broker the initialisation fails quietly; the tracker held goes on reading.
    ASSERT_EQ(access->SetSubsystemAccess(nullptr), S_OK);
    EXPECT_EQ(script->opened, 2);
    Feed(monitor, {2000});
    // The history belongs to the monitor, not the tracker: 1000 came through the first tracker and
    // 2000 through the second.
    EXPECT_THAT(Samples(monitor), ElementsAre(1000, 2000));
    // Both pointers hold the same object, so it is destroyed, and the second query closed, only
    // when both are released.
    access.Release();
    monitor.Release();
    EXPECT_EQ(script->closed, 2);
}

}  // namespace
}  // namespace ke::test
