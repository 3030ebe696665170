// The line format of the log library stand-in, checked after the timestamp.
#include <gtest/gtest.h>

#include "hesk/log_format.h"
#include "tests/hesk/log_lines.h"

namespace {

using hesk::LineFields;
using hesk::LineKind;

// Drops the timestamp, which changes from run to run. Without a tab, find gives npos, npos + 1
// wraps to 0 and the whole line is returned, so the comparison shows what was written.
std::string AfterTime(const std::string& line) {
    return line.substr(line.find('\t') + 1);
}

TEST(HeskLogFormat, EachKindWritesItsFields) {
    // 0x00 shows that each byte takes two digits, and 0xff that a high byte is not widened with
    // its sign.
    const BYTE bytes[] = {0x00, 0x7f, 0xa5, 0xff};
    // The number after the text is written as value= for the value kinds and as flag= for a scope.
    // Masks are eight hex digits, while source and value are signed decimals.
    struct Case {
        LineFields fields;
        const char* expected;
    } cases[] = {
        {{LineKind::kText, 4, 32, "class CFramework", "Constructing object class CFramework"},
         "TEXT\tmask=0x00000004\tsource=32\tname=class CFramework\t"
         "text=Constructing object class CFramework\n"},
        {{LineKind::kValue, 1, 32, "n", "t", -2147467259},
         "VALUE\tmask=0x00000001\tsource=32\tname=n\tvalue=-2147467259\ttext=t\n"},
        {{LineKind::kScope, static_cast<LONG>(0x80000000u), -1, "m", "CX::Run", 1},
         "SCOPE\tmask=0x80000000\tsource=-1\tname=m\tflag=1\ttext=CX::Run\n"},
        {{LineKind::kBytes, 2, 32, "default", "none", 0, bytes, 4},
         "BYTES\tmask=0x00000002\tsource=32\tname=default\tbytes=4:007fa5ff\ttext=none\n"},
        {{LineKind::kBytesValue, 2, 32, "b", "x", 7, bytes, 0},
         "BYTESVALUE\tmask=0x00000002\tsource=32\tname=b\tvalue=7\tbytes=0:\ttext=x\n"},
        // Null texts are written empty; separators inside texts are escaped.
        {{LineKind::kText, 0, 0, nullptr, nullptr},
         "TEXT\tmask=0x00000000\tsource=0\tname=\ttext=\n"},
        {{LineKind::kText, 1, 0, "a\tb", "line1\nline2\r\\end"},
         "TEXT\tmask=0x00000001\tsource=0\tname=a\\tb\ttext=line1\\nline2\\r\\\\end\n"},
    };
    for (const auto& c : cases) {
        const std::string line = hesk::FormatWriteLine(c.fields);
        EXPECT_EQ(AfterTime(line), c.expected);
        // The parser expects a line as getline returns it, so the newline is cut off. An unescaped
        // tab inside a text would split off a part without "=" and fail here.
        EXPECT_TRUE(ke::test::ParseLogLine(line.substr(0, line.size() - 1)).wellFormed) << line;
    }
}

TEST(HeskLogFormat, TimestampIsUtcWithMilliseconds) {
    const std::string stamp = hesk::FormatTimestamp();
    // Ten characters of date, T, eight of time, a point, three of milliseconds and Z make 24. The
    // check is fatal because the indexes below need that length.
    ASSERT_EQ(stamp.size(), 24u) << stamp;
    EXPECT_EQ(stamp[4], '-');
    EXPECT_EQ(stamp[10], 'T');
    EXPECT_EQ(stamp[19], '.');
    EXPECT_EQ(stamp.back(), 'Z');
}

}  // namespace
