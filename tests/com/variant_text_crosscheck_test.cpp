// Number text checked against the C library (C locale, which tests never change): reals print
// as printf's "%.15G" (R4: "%.7G") and text parses as strtod does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "tests/com/test_objects.h"

namespace ke::test {
namespace {

// The fixed seed gives the same values on each run. The listed ones sit at the edges of %.15G:
// 1e-4 prints as 0.0001 but 1e-5 as 1E-05, and 999999999999999 keeps its 15 digits while 1e15
// becomes 1E+15. The last two are the smallest and largest positive doubles.
std::vector<double> SampleDoubles() {
    std::mt19937_64 random(20261227);
    std::vector<double> values = {1,
                                  10,
                                  0.5,
                                  1e-5,
                                  1e-4,
                                  99999999999999.9,
                                  999999999999999.0,
                                  1e15,
                                  1e16,
                                  123456789.125,
                                  5e-324,
                                  1.7976931348623157e308};
    for (int i = 0; i < 3000; ++i) {
        // Arbitrary bit patterns cover every exponent; scaled integers cover short decimals.
        std::uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d) && d != 0)
            values.push_back(d);
        // A whole number from -1000000 to 1000000 times a power of ten from -20 to 20.
        const double scaled = static_cast<double>(static_cast<int>(random() % 2000001) - 1000000) *
                              std::pow(10.0, static_cast<int>(random() % 41) - 20);
        if (scaled != 0)
            values.push_back(scaled);
    }
    return values;
}

// Widens char by char, which is enough because printf writes these numbers in plain ASCII.
std::wstring Widen(const char* text) {
    return std::wstring(text, text + std::strlen(text));
}

TEST(VariantTextCrossCheck, RealsPrintAsPrintfG) {
    for (double d : SampleDoubles()) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.15G", d);
        Variant from, to;
        from.vt = VT_R8;
        from.dblVal = d;
        ASSERT_EQ(VariantChangeType(&to, &from, 0, VT_BSTR), S_OK);
        ASSERT_EQ(Text(to.bstrVal), Widen(expected)) << expected;

        const float f = static_cast<float>(d);
        // Narrowing can leave the range of float: 1.7976931348623157e308 becomes infinity and
        // 5e-324 becomes 0. Those samples are tested as R8 only.
        if (!std::isfinite(f) || f == 0)
            continue;
        std::snprintf(expected, sizeof expected, "%.7G", static_cast<double>(f));
        from.vt = VT_R4;
        from.fltVal = f;
        ASSERT_EQ(VariantChangeType(&to, &from, 0, VT_BSTR), S_OK);
        ASSERT_EQ(Text(to.bstrVal), Widen(expected)) << expected;
    }
}

TEST(VariantTextCrossCheck, TextParsesAsStrtod) {
    for (double d : SampleDoubles()) {
        for (const char* format : {"%.17g", "%.3e", "%f"}) {
            // The longest text is the largest double under %f: 309 digits, a point and 6 decimals,
            // so 316 characters before sign and terminator.
            char text[400];
            std::snprintf(text, sizeof text, format, d);
            // The expected value comes from the text and not from d, since %.3e and %f drop
            // digits.
            const double expected = std::strtod(text, nullptr);
            // Rounding can push a text past the largest double: %.3e turns 1.7976931348623157e308
            // into 1.798e+308, which strtod reads as infinity.
            if (!std::isfinite(expected))
                continue;
            Variant from, to;
            from.vt = VT_BSTR;
            from.bstrVal = SysAllocString(Widen(text).c_str());
            ASSERT_EQ(VariantChangeType(&to, &from, 0, VT_R8), S_OK) << text;
            ASSERT_EQ(to.dblVal, expected) << text;
        }
    }
}

}  // namespace
}  // namespace ke::test
