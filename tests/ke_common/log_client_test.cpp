#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <thread>

#include "ke_common/log/diagnostic_log_client.h"
#include "ke_common/log/function_trace.h"
#include "tests/ke_common/fake_log.h"
#include "tests/support/run_threads.h"

using ke::CFunctionTrace;

// Classes named as the system names its own.
class CTraced {};
// Used by the counting test alone. Numbers run per class, so clients of this type created
// elsewhere at the same time would upset the expected total.
class CCounted {};
class COtherCounted {};

namespace ke_test_names {
struct Holder {};
namespace inner {
class CNested {};
template <class T>
class CBox {};
}  // namespace inner
}  // namespace ke_test_names

namespace {
// Sits in an unnamed namespace, whose compiler-made prefix has to be removed from the type name
// like any other.
class CHidden {};
}  // namespace

namespace {

using ke::CLogEntry;
using ke::test::FakeLog;
using ::testing::ElementsAre;

TEST(TypeName, IsClassFollowedByTheNameWithoutItsNamespaces) {
    EXPECT_STREQ(ke::KeTypeName<CTraced>(), "class CTraced");
    // Holder is a struct, yet the text still begins with "class": the word does not follow the
    // declaration.
    EXPECT_STREQ(ke::KeTypeName<ke_test_names::Holder>(), "class Holder");
    EXPECT_STREQ(ke::KeTypeName<ke_test_names::inner::CNested>(), "class CNested");
    EXPECT_STREQ(ke::KeTypeName<CHidden>(), "class CHidden");
    // Template arguments keep their own qualification.
    EXPECT_STREQ(ke::KeTypeName<ke_test_names::inner::CBox<ke_test_names::Holder>>(),
                 "class CBox<ke_test_names::Holder>");
    // Compiles only if the name can be built in a constant expression.
    static_assert(ke::KeTypeName<CTraced>()[0] == 'c');
}

TEST(LogEntry, FactoriesSetKindValueAndText) {
    struct Case {
        CLogEntry entry;
        LONG kind;
        DWORD value;
        const char* text;
    };
    const Case cases[] = {
        {CLogEntry::FromText("plain"), CLogEntry::kText, 0, "plain"},
        {CLogEntry::FromText(nullptr), CLogEntry::kText, 0, ""},
        {CLogEntry::FromValue(0x840E0005u, "failed"), CLogEntry::kValue, 0x840E0005u, "failed"},
        {CLogEntry::FromValue(7, nullptr), CLogEntry::kValue, 7, ""},
        {CLogEntry::FromScope(true, "CThing::Run"), CLogEntry::kScope, 1, "CThing::Run"},
        {CLogEntry::FromScope(false, nullptr), CLogEntry::kScope, 0, ""},
        {CLogEntry::FromObjectLifetime(true, "class CThing"), CLogEntry::kObjectLifetime, 0,
         "Constructing object class CThing"},
        {CLogEntry::FromObjectLifetime(false, "class CThing"), CLogEntry::kObjectLifetime, 0,
         "Destroying object class CThing"},
        {CLogEntry::FromLastingObjectLifetime("Destroying object class CThing"),
         CLogEntry::kObjectLifetime, 0, "Destroying object class CThing"},
        // A text held without a copy is copied once something is appended to it.
        {CLogEntry::FromScope(true, "CThing::").Append("Run").AppendLong(2), CLogEntry::kScope, 1,
         "CThing::Run2"},
        {CLogEntry::FromLastingText("n=").AppendInt(-3), CLogEntry::kText, 0, "n=-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.entry.GetKind(), c.kind);
        EXPECT_EQ(c.entry.Value(), c.value);
        EXPECT_EQ(c.entry.Text(), c.text);
        EXPECT_STREQ(c.entry.CText(), c.text);
        EXPECT_EQ(c.entry.Precision(), 6);
        EXPECT_EQ(c.entry.Radix(), 10);
    }
}

TEST(LogEntry, AppendsChainAndSkipNullTexts) {
    CLogEntry entry = CLogEntry::FromText("Path<");
    // Each append returns the entry, so calls can be chained, and a null adds nothing. Wide text
    // is converted to UTF-8: U+00E9 becomes the two bytes C3 A9.
    entry.Append("a").Append(nullptr).Append("").AppendWide(L"\u00e9").AppendWide(nullptr).Append(
        ">");
    EXPECT_EQ(entry.Text(), "Path<a\xc3\xa9>");
}

TEST(LogEntry, AppendLongFollowsRadix) {
    struct Case {
        LONG radix;
        LONG value;
        const char* text;
    };
    // Only base 10 shows a sign. Valid bases run from 2 to 36: 255 in base 16 is 15 * 16 + 15, so
    // "ff", and 35 is the last single digit in base 36, "z".
    const Case cases[] = {
        {10, 0, "0"},    {10, -42, "-42"},     {10, INT32_MIN, "-2147483648"},
        {16, 255, "ff"}, {16, -1, "ffffffff"},              // other bases print the 32-bit pattern
        {2, 5, "101"},   {36, 35, "z"},        {1, 5, ""},  // no such radix: nothing appended
        {37, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CLogEntry::FromText("").SetRadix(c.radix).AppendLong(c.value).Text(), c.text);
    }
    // A negative int is printed in base 16 as a full 32-bit pattern too, so -1 gives eight digits.
    EXPECT_EQ(CLogEntry::FromText("").SetRadix(16).AppendInt(-1).Text(), "ffffffff");
    EXPECT_EQ(CLogEntry::FromText("").AppendInt(-32768).Text(), "-32768");
}

TEST(LogEntry, AppendDoubleUsesPrecisionAsSignificantDigits) {
    struct Case {
        LONG precision;
        double value;
        const char* text;
    };
    // Precision counts the digits on both sides of the point: with 12, the ten whole digits of
    // -1234567890.123 leave two decimals. With precision 1, 96.0 has more whole digits than
    // allowed, takes the exponent form and rounds up to "1e+002". 999999.6 has six whole digits,
    // so it stays in plain form even though rounding makes it seven. 0.125 at two digits gives
    // "0.13", where rounding half to even would give 0.12.
    const Case cases[] = {
        {6, 3.14159265, "3.14159"},
        {3, 3.14159265, "3.14"},
        {6, 0.5, "0.5"},
        {6, -2.5, "-2.5"},
        // Whole numbers keep their decimal point unless no fraction digit was asked for.
        {6, 100.0, "100."},
        {3, 100.0, "100"},
        {6, 0.0, "0."},
        {12, -1234567890.123, "-1234567890.12"},
        {12, -123456789012.0, "-123456789012"},
        // The exponent form: beyond the digits, and below 0.1 already; three exponent digits.
        {6, 1234567.0, "1.23457e+006"},
        {6, 1e20, "1.e+020"},
        {1, 96.0, "1e+002"},
        {6, 0.1234, "0.1234"},
        {6, 0.01234, "1.234e-002"},
        {6, 1e-300, "1.e-300"},
        {17, 0.1, "0.10000000000000001"},
        // Rounding that carries into a new digit stays in the form chosen before it.
        {6, 999999.6, "1000000"},
        {0, 2.5, "3"},  // no digit asked for: one, rounded half up
        {2, 0.125, "0.13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CLogEntry::FromText("").SetPrecision(c.precision).AppendDouble(c.value).Text(),
                  c.text);
    }
}

TEST(LogClient, DropsLinesUntilAttachedThenWritesConstructionFirst) {
    FakeLog log;
    {
        // Nothing is written at construction because there is no writer yet; the construction line
        // follows on the first real attach. The two lines logged before that are not kept for
        // later.
        ke::CDiagnosticLogClient<CTraced> client;
        client.GetLogWrapper()->Log(3, CLogEntry::FromText("dropped"));
        client.SetLog(nullptr);  // no writer: still nothing
        client.GetLogWrapper()->Log(3, CLogEntry::FromText("dropped too"));
        client.SetLog(&log);
        const LONG n = client.GetInstanceNumber();
        // The value is written as a signed number: 0x840E0005 becomes -2079457275. Value lines
        // also get the instance number in front of their text, which plain text lines do not.
        client.GetLogWrapper()->Log(1, CLogEntry::FromValue(0x840E0005u, "boom"));
        client.GetLogWrapper()->Log(3, CLogEntry::FromText("text"));
        // Replaces both the source name and the instance number for this one line; the client's
        // own are used again afterwards.
        client.GetLogWrapper()->LogAs(2, "class Other", 9, CLogEntry::FromValue(5, "as"));
        EXPECT_THAT(
            log.Lines(),
            ElementsAre(
                "LogText 3 32 class CTraced Constructing object class CTraced",
                "LogValue 1 32 class CTraced -2079457275 Instance: " + std::to_string(n) + ", boom",
                "LogText 3 32 class CTraced text", "LogValue 2 32 class Other 5 Instance: 9, as"));
    }
    EXPECT_EQ(log.Lines().back(), "LogText 3 32 class CTraced Destroying object class CTraced");
    EXPECT_EQ(log.RefCount(), 0u) << "the client releases its writer";
}

TEST(LogClient, WriterWithoutStructuredInterfaceDropsLines) {
    FakeLog log;
    // Makes the log refuse IKeDiagnosticLog3. The final count of 0 shows that the client keeps no
    // reference on this path either.
    log.answerLog3 = false;
    {
        ke::CDiagnosticLogClient<CTraced> client;
        client.SetLog(&log);
        client.GetLogWrapper()->Log(3, CLogEntry::FromText("text"));
    }
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(log.RefCount(), 0u);
}

TEST(LogClient, InstanceNumbersCountPerClassAcrossThreads) {
    // The counters belong to the class and live on between tests, so the checks are relative to
    // the numbers found here. Peeking does not use a number up: the first client of the other
    // class gets exactly firstOther.
    const LONG firstCounted = ke::CDiagnosticLogClient<CCounted>::PeekNextInstanceNumber();
    const LONG firstOther = ke::CDiagnosticLogClient<COtherCounted>::PeekNextInstanceNumber();
    constexpr int kThreads = 8, kEach = 200;
    ke::test::RunThreads(kThreads, [](int) {
        // Each client is destroyed at once, but its number is not reused, so 8 threads with 200
        // clients each move the counter by 1600.
        for (int i = 0; i < kEach; ++i)
            ke::CDiagnosticLogClient<CCounted> client;
    });
    EXPECT_EQ(ke::CDiagnosticLogClient<CCounted>::PeekNextInstanceNumber(),
              firstCounted + kThreads * kEach);
    ke::CDiagnosticLogClient<COtherCounted> other;
    EXPECT_EQ(other.GetInstanceNumber(), firstOther) << "other classes count on their own";
}

TEST(LogClient, ReattachingWhileOtherThreadsWriteLosesNoLine) {
    FakeLog first, second;
    {
        ke::CDiagnosticLogClient<CTraced> client;
        // Attached before the writers start; a line logged earlier would be dropped and the total
        // would fall short.
        client.SetLog(&first);
        constexpr int kWriters = 4, kEach = 300;
        std::vector<std::thread> threads;
        for (int t = 0; t < kWriters; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < kEach; ++i)
                    client.GetLogWrapper()->Log(3, CLogEntry::FromText("line"));
            });
        // Even rounds attach second and odd ones first, while the writers keep logging. A moment
        // without a writer during a switch would lose lines.
        for (int i = 0; i < 100; ++i)
            client.SetLog(i % 2 ? &first : &second);
        // The writers use client by reference, so they must be finished before it leaves the
        // scope, and before the lines are counted.
        for (auto& t : threads)
            t.join();
        // Counts only the writers' lines; construction and destruction lines end differently. The
        // split between the logs depends on timing, but the sum must be 4 * 300 = 1200.
        const auto count = [](const FakeLog& log) {
            std::size_t n = 0;
            for (const auto& line : log.Lines())
                n += line.ends_with(" line");
            return n;
        };
        EXPECT_EQ(count(first) + count(second), std::size_t{kWriters * kEach});
    }
    // Both counts back at 0 after all the switches show that each attach released the writer
    // before it.
    EXPECT_EQ(first.RefCount() + second.RefCount(), 0u);
}

TEST(FunctionTrace, WritesLeaveLineWhenTheMethodThrows) {
    FakeLog log;
    ke::CDiagnosticLogClient<CTraced> client;
    client.SetLog(&log);
    auto method = [&] {
        // The constructor writes the enter line and the destructor the leave line. Stack unwinding
        // runs the destructor, so the throw below still leaves a matching pair.
        CFunctionTrace trace("CTraced::Run", client.GetLogWrapper());
        throw std::runtime_error("fails");
    };
    EXPECT_THROW(method(), std::runtime_error);
    const auto lines = log.Lines();
    // Three lines: the construction line from SetLog, then enter and leave. The assertion stops
    // the test before a shorter list is indexed.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "LogScope 3 32 class CTraced 0 CTraced::Run");  // enter: flag 0
    EXPECT_EQ(lines[2], "LogScope 3 32 class CTraced 1 CTraced::Run");  // leave: flag 1
}

}  // namespace
