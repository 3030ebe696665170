// The process memory tracker: its counter path, the statuses it logs, what a failed reading
// gives, and the real counter of this process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>

#include "diagnostics/memory_tracker.h"
#include "platform/win32/pdh.h"
#include "tests/diagnostics/monitor_fixture.h"

using ke::diagnostics::CMemoryTracker;

namespace ke::test {
namespace {

using diagnostics::ProcessCounterPath;
using ::testing::ElementsAre;

// The name starts after the last "\", "/" or ":" and ends before its last dot. A dot in a folder
// does not count, so \opt\a.b\tool gives tool, and archive.tar.gz loses only .gz.
TEST(ProcessCounterPath, NamesTheExecutableWithoutFolderAndExtension) {
    const struct {
        const char* executable;
        const char* counterPath;
    } cases[] = {
        {"C:\\apps\\host.exe", "\\Process(host)\\Private Bytes"},
        {"\\usr\\bin\\ke_host", "\\Process(ke_host)\\Private Bytes"},
        {"/opt/tools/run.sh", "\\Process(run)\\Private Bytes"},
        {"\\opt\\a.b\\tool", "\\Process(tool)\\Private Bytes"},
        {"\\x\\archive.tar.gz", "\\Process(archive.tar)\\Private Bytes"},
        {"C:host.exe", "\\Process(host)\\Private Bytes"},
        {"host", "\\Process(host)\\Private Bytes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessCounterPath(c.executable), c.counterPath) << c.executable;
}

// Whatever the executable is called, the counter of its path is added and counts the calling
// process: an empty name, a name that is all extension, a path cut on a separator.
TEST(ProcessCounterPath, EveryExecutableNameGivesACounterOfTheCallingProcess) {
    // None of these is this program's own name, and a(1) puts brackets inside the brackets of the
    // counter path; each must still lead to a working counter.
    for (const char* executable :
         {"", "\\opt\\.hidden", "/opt/.run.sh", "C:\\apps\\", "\\x\\a(1)", "host"}) {
        SCOPED_TRACE(executable);
        win32::PDH_HQUERY query = nullptr;
        // Fatal, because every later call needs the query. The checks after it are not, so that
        // PdhCloseQuery is reached when one of them fails.
        ASSERT_EQ(win32::PdhOpenQueryA(nullptr, 0, &query), 0);
        win32::PDH_HCOUNTER counter = nullptr;
        EXPECT_EQ(win32::PdhAddCounterA(query, ProcessCounterPath(executable).c_str(), 0, &counter),
                  0);
        // A raw value exists only after a collection, so this has to come before the read.
        EXPECT_EQ(win32::PdhCollectQueryData(query), 0);
        win32::PDH_RAW_COUNTER raw{};
        // When adding failed, the handle is still null and the read is skipped; the zeroed `raw`
        // then fails the check on FirstValue.
        if (counter) {
            EXPECT_EQ(win32::PdhGetRawCounterValue(counter, nullptr, &raw), 0);
        }
        EXPECT_GT(raw.FirstValue, 0);
        EXPECT_EQ(win32::PdhCloseQuery(query), 0);
    }
}

// Drives a tracker directly, with no monitor around it, on the same recording log, broker and
// script.
class TrackerTest : public MonitorTest {
protected:
    // The caller owns the tracker and can end it early to watch its destruction. As a local of the
    // test body it goes before the fixture's broker, to which it was given a pointer.
    std::unique_ptr<CMemoryTracker> NewTracker() {
        return std::make_unique<CMemoryTracker>(&broker,
                                                std::make_unique<ScriptedCounterQuery>(script));
    }
    // Unlike MonitorTexts, this keeps lines whole, with level, scope and lifetime lines, so their
    // exact order can be compared.
    std::vector<std::string> TrackerLines(std::size_t from = 0) const {
        std::vector<std::string> out;
        const auto lines = log.Lines();
        for (std::size_t i = from; i < lines.size(); ++i)
            if (lines[i].find(" class CMemoryTracker ") != std::string::npos)
                out.push_back(lines[i]);
        return out;
    }
};

TEST_F(TrackerTest, ConstructionOpensTheCounterOfThisProgramAndLogsBothStatuses) {
    auto tracker = NewTracker();
    EXPECT_EQ(tracker->ExecutablePath(), ExecutablePath());
    // The name of the test program itself: building it under another name breaks this line, while
    // the check above follows the running file.
    EXPECT_EQ(script->counterPath, "\\Process(diagnostics_tests)\\Private Bytes");
    const std::string t = "3 32 class CMemoryTracker ";
    EXPECT_THAT(
        TrackerLines(),
        ElementsAre(
            "LogText " + t + "Constructing object class CMemoryTracker",
            "LogScope " + t + "0 CMemoryTracker::CMemoryTracker",
            "LogText " + t +
                "CMemoryTracker constructor, PdhOpenQuery called, function return value: 0",
            "LogText " + t +
                "CMemoryTracker constructor, PdhAddCounter called, function return value: 0",
            "LogScope " + t + "1 CMemoryTracker::CMemoryTracker"));
    // Destroys the tracker now, so that closing the query and the last log line can be checked.
    tracker.reset();
    EXPECT_EQ(script->closed, 1);
    EXPECT_EQ(TrackerLines().back(), "LogText " + t + "Destroying object class CMemoryTracker");
}

TEST_F(TrackerTest, MissingCounterShowsInTheLogAndEveryReadingGivesZero) {
    // The statuses have to be set before NewTracker, because the constructor already opens the
    // query and adds the counter.
    script->addStatus = win32::PDH_CSTATUS_NO_OBJECT;
    script->collectStatus = win32::PDH_INVALID_HANDLE;
    script->readStatus = win32::PDH_INVALID_HANDLE;
    auto tracker = NewTracker();
    // Failure statuses are written as negative numbers.
    EXPECT_THAT(TrackerLines(),
                testing::Contains("LogText 3 32 class CMemoryTracker CMemoryTracker constructor, "
                                  "PdhAddCounter called, function return value: -1073738824"));
    // Two rounds, because a failure must be logged on every reading and not just the first.
    for (int i = 0; i < 2; ++i) {
        const std::size_t before = LineCount();
        EXPECT_EQ(tracker->ByteCount(), 0u);
        const std::string f = "LogText 1 32 class CMemoryTracker ByteCount, ";
        // The read is tried even after the collection failed, and each failure gets its own line
        // at level 1 instead of 3. Both carry the code 0xC0000BBC, which is -1073738820 as a
        // signed number.
        EXPECT_THAT(
            TrackerLines(before),
            ElementsAre("LogScope 3 32 class CMemoryTracker 0 CMemoryTracker::ByteCount",
                        f + "PdhCollectQueryData failed, function return value: -1073738820",
                        f + "PdhGetRawCounterValue failed, function return value: -1073738820",
                        "LogScope 3 32 class CMemoryTracker 1 CMemoryTracker::ByteCount"));
    }
}

TEST_F(TrackerTest, ReadingGivesTheLowHalfAndAFailedCollectionTheLastValue) {
    auto tracker = NewTracker();
    // 4294967301 in full; without its high half 5 remains.
    script->Queue((1LL << 32) + 5);
    EXPECT_EQ(tracker->ByteCount(), 5u);
    script->collectStatus = win32::PDH_NO_DATA;
    // The failing collection returns before it takes anything from the queue, so 7000 is never
    // read and the read that follows succeeds with the earlier value.
    script->Queue(7000);
    EXPECT_EQ(tracker->ByteCount(), 5u);
    EXPECT_THAT(TrackerLines(),
                testing::Contains("LogText 1 32 class CMemoryTracker ByteCount, "
                                  "PdhCollectQueryData failed, function return value: "
                                  "-2147481643"));
}

// Against /proc: the private bytes rise by a touched 64 MiB mapping. The low 32 bits are
// compared modulo 2^32, since the sanitizers' reservations put the whole figure above 4 GiB.
// The sanitizers' allocators map and unmap memory of their own from other threads, so one of a
// few attempts has to see the block alone.
TEST(RealCounter, RisesWithATouched64MiBAllocation) {
    // Built without a broker, so the readings must not depend on a log being there.
    CMemoryTracker tracker(nullptr, diagnostics::MakePdhCounterQuery());
    constexpr std::size_t kSize = 64u << 20;
    bool seen = false;
    for (int attempt = 0; attempt < 5 && !seen; ++attempt) {
        const DWORD before = tracker.ByteCount();
        ASSERT_NE(before, 0u);
        void* block =
            ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure with MAP_FAILED, not with a null pointer.
        ASSERT_NE(block, MAP_FAILED);
        // Writing every page makes the kernel back it with memory; untouched, the mapping would
        // not raise the private bytes.
        std::memset(block, 1, kSize);
        const DWORD during = tracker.ByteCount();
        ::munmap(block, kSize);
        const DWORD after = tracker.ByteCount();
        // Unsigned subtraction stays right when the low half wraps: from 4294000000 up by 67108864
        // it reads 66141568, and the difference is 67108864 again.
        const DWORD rise = during - before;
        // The upper bound rejects an attempt in which other memory grew by as much as the block,
        // and the last part wants the whole block gone again after munmap.
        seen = rise >= kSize && rise < 2 * kSize && static_cast<DWORD>(during - after) >= kSize;
    }
    EXPECT_TRUE(seen) << "the counter never rose by the block and fell back";
}

}  // namespace
}  // namespace ke::test
