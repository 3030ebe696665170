/*
 * Checks VariantChangeType in two ways: a table of single conversions, and separate tests for
 * cases a table row cannot express, such as in-place conversion, references, objects and arrays.
 * For each row, Fill builds a real VARIANT from a plain Value, the conversion runs into a fresh
 * destination, and Holds compares the outcome with the expected Value. The same two helpers serve
 * the separate tests. Variant clears itself at the end of its scope, so any interface pointer
 * stored by hand needs a matching AddRef, and the final reference counts show whether the
 * conversions kept the balance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/com/test_objects.h"

namespace ke::test {
namespace {

// A plain value of one of the types the table uses.
struct Value {
    VARTYPE vt = VT_EMPTY;
    // Carries Booleans and each integer type except VT_UI8, whose upper half does not fit a long
    // long and which uses u. Both real types use d and strings use s.
    long long i = 0;
    unsigned long long u = 0;
    double d = 0;
    std::wstring s;
};

Value Of(VARTYPE vt, long long i) {
    return {vt, i, 0, 0, {}};
}
Value U8(unsigned long long u) {
    return {VT_UI8, 0, u, 0, {}};
}
Value R8(double d) {
    return {VT_R8, 0, 0, d, {}};
}
// Widening a float to double is exact, so Fill can narrow it back and Holds can compare with ==
// and no tolerance.
Value R4(float f) {
    return {VT_R4, 0, 0, f, {}};
}
// VARIANT_BOOL represents true as -1, not 1, and Holds compares the raw number.
Value Bool(bool b) {
    return {VT_BOOL, b ? -1 : 0, 0, 0, {}};
}
// Keeps the length of the string, so text with an embedded zero reaches the BSTR complete.
Value Str(std::wstring s) {
    return {VT_BSTR, 0, 0, 0, std::move(s)};
}
const Value kEmpty{};
const Value kNull{VT_NULL, 0, 0, 0, {}};

// Overwrites the target without clearing it, so it must be given a VARIANT that owns nothing. A
// VT_BSTR value allocates a string that the caller's Variant later frees.
void Fill(const Value& v, VARIANT* out) {
    VariantInit(out);
    out->vt = v.vt;
    switch (v.vt) {
        case VT_I1:
            out->cVal = static_cast<CHAR>(v.i);
            break;
        case VT_UI1:
            out->bVal = static_cast<BYTE>(v.i);
            break;
        case VT_I2:
            out->iVal = static_cast<SHORT>(v.i);
            break;
        case VT_UI2:
            out->uiVal = static_cast<USHORT>(v.i);
            break;
        case VT_I4:
            out->lVal = static_cast<LONG>(v.i);
            break;
        case VT_UI4:
            out->ulVal = static_cast<ULONG>(v.i);
            break;
        case VT_INT:
            out->intVal = static_cast<INT>(v.i);
            break;
        case VT_UINT:
            out->uintVal = static_cast<UINT>(v.i);
            break;
        case VT_I8:
            out->llVal = v.i;
            break;
        case VT_UI8:
            out->ullVal = v.u;
            break;
        case VT_R4:
            out->fltVal = static_cast<float>(v.d);
            break;
        case VT_R8:
            out->dblVal = v.d;
            break;
        case VT_BOOL:
            out->boolVal = static_cast<VARIANT_BOOL>(v.i);
            break;
        case VT_BSTR:
            out->bstrVal = SysAllocStringLen(v.s.data(), static_cast<UINT>(v.s.size()));
            break;
        // VT_EMPTY and VT_NULL have no payload. The made-up type 99 also ends here, with just its
        // vt set.
        default:
            break;
    }
}

// Requires the exact type first and then the exact value, so the right number under the wrong vt
// still fails.
testing::AssertionResult Holds(const VARIANT& actual, const Value& expected) {
    if (actual.vt != expected.vt)
        return testing::AssertionFailure() << "vt " << actual.vt << ", expected " << expected.vt;
    // Starts with the other fields at zero, as the builder functions leave them, so all four can
    // be compared below whatever the type.
    Value got = Of(actual.vt, 0);
    switch (actual.vt) {
        case VT_I1:
            // The cast pins the sign: where plain char is unsigned, -5 would otherwise read as
            // 251.
            got.i = static_cast<signed char>(actual.cVal);
            break;
        case VT_UI1:
            got.i = actual.bVal;
            break;
        case VT_I2:
            got.i = actual.iVal;
            break;
        case VT_UI2:
            got.i = actual.uiVal;
            break;
        case VT_I4:
            got.i = actual.lVal;
            break;
        case VT_UI4:
            got.i = actual.ulVal;
            break;
        case VT_INT:
            got.i = actual.intVal;
            break;
        case VT_UINT:
            got.i = actual.uintVal;
            break;
        case VT_I8:
            got.i = actual.llVal;
            break;
        case VT_UI8:
            got.u = actual.ullVal;
            break;
        case VT_R4:
            got.d = actual.fltVal;
            break;
        case VT_R8:
            got.d = actual.dblVal;
            break;
        case VT_BOOL:
            got.i = actual.boolVal;
            break;
        case VT_BSTR:
            // A null BSTR is often treated as an empty string, but here a conversion to text has
            // to produce an allocated one, even for the empty result that VT_EMPTY gives.
            if (actual.bstrVal == nullptr)
                return testing::AssertionFailure() << "null BSTR";
            got.s = Text(actual.bstrVal);
            break;
        default:
            break;
    }
    // NaN never equals itself, so two NaNs are matched explicitly. Since 0.0 == -0.0, the sign of
    // a zero is not checked.
    const bool sameReal = got.d == expected.d || (std::isnan(got.d) && std::isnan(expected.d));
    if (got.i != expected.i || got.u != expected.u || !sameReal || got.s != expected.s)
        return testing::AssertionFailure()
               << "value i=" << got.i << " u=" << got.u << " d=" << got.d << " s=\""
               << std::string(got.s.begin(), got.s.end()) << "\"";
    return testing::AssertionSuccess();
}

struct Case {
    Value from;
    // Only Boolean-to-text rows set this: without flags true becomes "-1", with VARIANT_ALPHABOOL
    // it becomes "True".
    USHORT flags;
    VARTYPE to;
    // The codes separate three kinds of failure. DISP_E_OVERFLOW means the value does not fit, as
    // with 256 to VT_UI1; DISP_E_TYPEMISMATCH means there is no such conversion or the text is not
    // a number, as with "12abc"; DISP_E_BADVARTYPE means the type itself is not accepted, as with
    // a plain VT_VARIANT target.
    HRESULT hr;
    // Looked at only when hr is a success, so the failing rows leave it as {}.
    Value expect;
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The range check follows the rounding. 2147483647.4 rounds down to the largest VT_I4 and fits,
// while 2147483647.5 rounds to the even 2147483648 and overflows; likewise -0.5 becomes 0 and fits
// VT_UI1, but -0.6 becomes -1 and does not. Booleans skip this check: true turns into 255 in
// VT_UI1, although the integer -1 is refused there.
const std::vector<Case>& Table() {
    // Long integers in text must not pass through a double, which would round 9223372036854775807
    // up to 2^63 and out of VT_I8. In the other direction VT_R8 prints at most 15 significant
    // digits and changes to exponent form at 1e15 and below 0.0001, so 1e14 is written out but
    // 1e15 gives "1E+15". The step from 16777217 to 16777216 in VT_R4 is float precision, not an
    // error: 2^24 + 1 has no exact float.
    static const std::vector<Case> cases = {
        // Empty and null.
        {kEmpty, 0, VT_I4, S_OK, Of(VT_I4, 0)},
        {kEmpty, 0, VT_R8, S_OK, R8(0)},
        {kEmpty, 0, VT_BOOL, S_OK, Bool(false)},
        {kEmpty, 0, VT_BSTR, S_OK, Str(L"")},
        {kEmpty, 0, VT_NULL, S_OK, kNull},
        {kNull, 0, VT_I4, DISP_E_TYPEMISMATCH, {}},
        {kNull, 0, VT_BSTR, DISP_E_TYPEMISMATCH, {}},
        {kNull, 0, VT_BOOL, DISP_E_TYPEMISMATCH, {}},
        {kNull, 0, VT_EMPTY, S_OK, kEmpty},
        {kNull, 0, VT_NULL, S_OK, kNull},
        {Of(VT_I4, 5), 0, VT_EMPTY, S_OK, kEmpty},
        {Of(VT_I4, 5), 0, VT_NULL, DISP_E_TYPEMISMATCH, {}},
        // Integer ranges.
        {Of(VT_I4, 255), 0, VT_UI1, S_OK, Of(VT_UI1, 255)},
        {Of(VT_I4, 256), 0, VT_UI1, DISP_E_OVERFLOW, {}},
        {Of(VT_I4, -1), 0, VT_UI1, DISP_E_OVERFLOW, {}},
        {Of(VT_I4, -1), 0, VT_UI4, DISP_E_OVERFLOW, {}},
        {Of(VT_I4, 32767), 0, VT_I2, S_OK, Of(VT_I2, 32767)},
        {Of(VT_I4, 32768), 0, VT_I2, DISP_E_OVERFLOW, {}},
        {Of(VT_I4, -32769), 0, VT_I2, DISP_E_OVERFLOW, {}},
        {Of(VT_I2, -32768), 0, VT_I4, S_OK, Of(VT_I4, -32768)},
        {Of(VT_I4, -128), 0, VT_I1, S_OK, Of(VT_I1, -128)},
        {Of(VT_I4, 128), 0, VT_I1, DISP_E_OVERFLOW, {}},
        {Of(VT_UI4, 4294967295), 0, VT_I4, DISP_E_OVERFLOW, {}},
        {Of(VT_UI4, 4294967295), 0, VT_I8, S_OK, Of(VT_I8, 4294967295)},
        {Of(VT_I8, 2147483648), 0, VT_INT, DISP_E_OVERFLOW, {}},
        {Of(VT_I4, -7), 0, VT_INT, S_OK, Of(VT_INT, -7)},
        {Of(VT_INT, 7), 0, VT_UINT, S_OK, Of(VT_UINT, 7)},
        {U8(18446744073709551615ull), 0, VT_I8, DISP_E_OVERFLOW, {}},
        {Of(VT_I8, -1), 0, VT_UI8, DISP_E_OVERFLOW, {}},
        {Of(VT_I4, 16777217), 0, VT_R4, S_OK, R4(16777216.0f)},
        // Reals to integers round half to even.
        {R8(2.5), 0, VT_I4, S_OK, Of(VT_I4, 2)},
        {R8(3.5), 0, VT_I4, S_OK, Of(VT_I4, 4)},
        {R8(-2.5), 0, VT_I4, S_OK, Of(VT_I4, -2)},
        {R8(-3.5), 0, VT_I4, S_OK, Of(VT_I4, -4)},
        {R8(0.5), 0, VT_I2, S_OK, Of(VT_I2, 0)},
        {R8(1.5), 0, VT_I2, S_OK, Of(VT_I2, 2)},
        {R8(2.4999), 0, VT_I4, S_OK, Of(VT_I4, 2)},
        {R8(2.5000001), 0, VT_I4, S_OK, Of(VT_I4, 3)},
        {R4(2.5f), 0, VT_I4, S_OK, Of(VT_I4, 2)},
        {R8(2147483647.4), 0, VT_I4, S_OK, Of(VT_I4, 2147483647)},
        {R8(2147483647.5), 0, VT_I4, DISP_E_OVERFLOW, {}},
        {R8(-2147483648.5), 0, VT_I4, S_OK, Of(VT_I4, -2147483648LL)},
        {R8(-2147483649.0), 0, VT_I4, DISP_E_OVERFLOW, {}},
        {R8(254.5), 0, VT_UI1, S_OK, Of(VT_UI1, 254)},
        {R8(255.5), 0, VT_UI1, DISP_E_OVERFLOW, {}},
        {R8(-0.5), 0, VT_UI1, S_OK, Of(VT_UI1, 0)},
        {R8(-0.6), 0, VT_UI1, DISP_E_OVERFLOW, {}},
        {R8(9.2e18), 0, VT_I8, S_OK, Of(VT_I8, 9200000000000000000LL)},
        {R8(9.3e18), 0, VT_I8, DISP_E_OVERFLOW, {}},
        {R8(1.8e19), 0, VT_UI8, S_OK, U8(18000000000000000000ull)},
        {R8(kNaN), 0, VT_I4, DISP_E_OVERFLOW, {}},
        {R8(kInf), 0, VT_I4, DISP_E_OVERFLOW, {}},
        {R8(1e300), 0, VT_R4, DISP_E_OVERFLOW, {}},
        {R4(0.5f), 0, VT_R8, S_OK, R8(0.5)},
        // Booleans: true is -1, all bits set in unsigned types.
        {Bool(true), 0, VT_I4, S_OK, Of(VT_I4, -1)},
        {Bool(true), 0, VT_I2, S_OK, Of(VT_I2, -1)},
        {Bool(true), 0, VT_UI1, S_OK, Of(VT_UI1, 255)},
        {Bool(true), 0, VT_UI2, S_OK, Of(VT_UI2, 65535)},
        {Bool(true), 0, VT_R8, S_OK, R8(-1)},
        {Bool(false), 0, VT_I4, S_OK, Of(VT_I4, 0)},
        {Of(VT_I4, 5), 0, VT_BOOL, S_OK, Bool(true)},
        {Of(VT_I4, 0), 0, VT_BOOL, S_OK, Bool(false)},
        {R8(0.1), 0, VT_BOOL, S_OK, Bool(true)},
        {Bool(true), 0, VT_BSTR, S_OK, Str(L"-1")},
        {Bool(false), 0, VT_BSTR, S_OK, Str(L"0")},
        {Bool(true), VARIANT_ALPHABOOL, VT_BSTR, S_OK, Str(L"True")},
        {Bool(false), VARIANT_ALPHABOOL, VT_BSTR, S_OK, Str(L"False")},
        {Bool(true), VARIANT_LOCALBOOL, VT_BSTR, S_OK, Str(L"True")},
        {Str(L"True"), 0, VT_BOOL, S_OK, Bool(true)},
        {Str(L"TRUE"), 0, VT_BOOL, S_OK, Bool(true)},
        {Str(L"false"), 0, VT_BOOL, S_OK, Bool(false)},
        {Str(L" true "), 0, VT_BOOL, S_OK, Bool(true)},
        {Str(L"-1"), 0, VT_BOOL, S_OK, Bool(true)},
        {Str(L"0"), 0, VT_BOOL, S_OK, Bool(false)},
        {Str(L"2.5"), 0, VT_BOOL, S_OK, Bool(true)},
        {Str(L"yes"), 0, VT_BOOL, DISP_E_TYPEMISMATCH, {}},
        {Str(L"truex"), 0, VT_BOOL, DISP_E_TYPEMISMATCH, {}},
        {Str(L""), 0, VT_BOOL, DISP_E_TYPEMISMATCH, {}},
        // Text to numbers, locale-free.
        {Str(L"42"), 0, VT_I4, S_OK, Of(VT_I4, 42)},
        {Str(L"  -17\t"), 0, VT_I4, S_OK, Of(VT_I4, -17)},
        {Str(L"+8"), 0, VT_I2, S_OK, Of(VT_I2, 8)},
        {Str(L"2.5"), 0, VT_I4, S_OK, Of(VT_I4, 2)},
        {Str(L"3.5"), 0, VT_I4, S_OK, Of(VT_I4, 4)},
        {Str(L"1e3"), 0, VT_I4, S_OK, Of(VT_I4, 1000)},
        {Str(L"0.1"), 0, VT_R8, S_OK, R8(0.1)},
        {Str(L".5"), 0, VT_R8, S_OK, R8(0.5)},
        {Str(L"5."), 0, VT_R8, S_OK, R8(5)},
        {Str(L"-1.25E-2"), 0, VT_R8, S_OK, R8(-0.0125)},
        {Str(L"0.5"), 0, VT_R4, S_OK, R4(0.5f)},
        {Str(L"9223372036854775807"), 0, VT_I8, S_OK, Of(VT_I8, 9223372036854775807LL)},
        {Str(L"-9223372036854775808"), 0, VT_I8, S_OK,
         Of(VT_I8, std::numeric_limits<long long>::min())},
        {Str(L"9223372036854775808"), 0, VT_I8, DISP_E_OVERFLOW, {}},
        {Str(L"18446744073709551615"), 0, VT_UI8, S_OK, U8(18446744073709551615ull)},
        {Str(L"18446744073709551616"), 0, VT_UI8, DISP_E_OVERFLOW, {}},
        {Str(L"300"), 0, VT_UI1, DISP_E_OVERFLOW, {}},
        {Str(L"-1"), 0, VT_UI1, DISP_E_OVERFLOW, {}},
        {Str(L"1e400"), 0, VT_R8, DISP_E_OVERFLOW, {}},
        {Str(L"1e-400"), 0, VT_R8, S_OK, R8(0)},
        {Str(L"1e39"), 0, VT_R4, DISP_E_OVERFLOW, {}},
        {Str(L""), 0, VT_I4, DISP_E_TYPEMISMATCH, {}},
        {Str(L"   "), 0, VT_I4, DISP_E_TYPEMISMATCH, {}},
        {Str(L"abc"), 0, VT_I4, DISP_E_TYPEMISMATCH, {}},
        {Str(L"12abc"), 0, VT_I4, DISP_E_TYPEMISMATCH, {}},
        {Str(L"1,5"), 0, VT_R8, DISP_E_TYPEMISMATCH, {}},
        {Str(L"1 2"), 0, VT_I4, DISP_E_TYPEMISMATCH, {}},
        {Str(L"1e"), 0, VT_R8, DISP_E_TYPEMISMATCH, {}},
        {Str(L"-"), 0, VT_I4, DISP_E_TYPEMISMATCH, {}},
        {Str(L"."), 0, VT_R8, DISP_E_TYPEMISMATCH, {}},
        {Str(std::wstring(L"1\0", 2)), 0, VT_I4, DISP_E_TYPEMISMATCH, {}},
        {Str(L"\u0661"), 0, VT_I4, DISP_E_TYPEMISMATCH, {}},  // not an ASCII digit
        // Numbers to text: integers in decimal, reals in at most 15 (R4: 7) digits.
        {Of(VT_I4, -2147483648LL), 0, VT_BSTR, S_OK, Str(L"-2147483648")},
        {Of(VT_UI1, 200), 0, VT_BSTR, S_OK, Str(L"200")},
        {Of(VT_I1, -5), 0, VT_BSTR, S_OK, Str(L"-5")},
        {Of(VT_I8, std::numeric_limits<long long>::min()), 0, VT_BSTR, S_OK,
         Str(L"-9223372036854775808")},
        {U8(18446744073709551615ull), 0, VT_BSTR, S_OK, Str(L"18446744073709551615")},
        {R8(0.1), 0, VT_BSTR, S_OK, Str(L"0.1")},
        {R8(1e20), 0, VT_BSTR, S_OK, Str(L"1E+20")},
        {R8(1.5e-7), 0, VT_BSTR, S_OK, Str(L"1.5E-07")},
        {R8(123.456), 0, VT_BSTR, S_OK, Str(L"123.456")},
        {R8(-2.5), 0, VT_BSTR, S_OK, Str(L"-2.5")},
        {R8(1.0 / 3), 0, VT_BSTR, S_OK, Str(L"0.333333333333333")},
        {R8(2.0 / 3), 0, VT_BSTR, S_OK, Str(L"0.666666666666667")},
        {R8(1e14), 0, VT_BSTR, S_OK, Str(L"100000000000000")},
        {R8(1e15), 0, VT_BSTR, S_OK, Str(L"1E+15")},
        {R8(0.0001), 0, VT_BSTR, S_OK, Str(L"0.0001")},
        {R8(0.00001), 0, VT_BSTR, S_OK, Str(L"1E-05")},
        {R8(123456789012345678.0), 0, VT_BSTR, S_OK, Str(L"1.23456789012346E+17")},
        {R8(-0.0), 0, VT_BSTR, S_OK, Str(L"0")},
        {R8(42), 0, VT_BSTR, S_OK, Str(L"42")},
        {R4(0.1f), 0, VT_BSTR, S_OK, Str(L"0.1")},
        {R4(1.0f / 3), 0, VT_BSTR, S_OK, Str(L"0.3333333")},
        // Impossible conversions and unknown types.
        {Of(VT_I4, 1), 0, VT_DISPATCH, DISP_E_TYPEMISMATCH, {}},
        {Str(L"x"), 0, VT_UNKNOWN, DISP_E_TYPEMISMATCH, {}},
        {Of(VT_I4, 1), 0, VT_ARRAY | VT_I4, DISP_E_TYPEMISMATCH, {}},
        {Of(VT_I4, 1), 0, VT_BYREF | VT_I4, DISP_E_TYPEMISMATCH, {}},
        {Of(VT_I4, 1), 0, 15, DISP_E_BADVARTYPE, {}},
        {Of(VT_I4, 1), 0, VT_VARIANT, DISP_E_BADVARTYPE, {}},
        {Of(VT_I4, 1), 0, 0x7FF, DISP_E_BADVARTYPE, {}},
        {Of(VT_I4, 1), 0, VT_VECTOR | VT_I4, DISP_E_BADVARTYPE, {}},
        {Of(99, 0), 0, VT_I4, DISP_E_BADVARTYPE, {}},
    };
    return cases;
}

TEST(VariantChangeType, ConvertsAsAutomationDoes) {
    const auto& cases = Table();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Rows have no names, so the index and the two types identify the one that failed.
        SCOPED_TRACE(testing::Message() << "case " << i << ": vt " << c.from.vt << " -> " << c.to);
        Variant from, to;
        Fill(c.from, &from);
        // A wrong code ends the whole test here, because the checks below depend on which outcome
        // the row expects.
        ASSERT_EQ(VariantChangeType(&to, &from, c.flags, c.to), c.hr);
        if (SUCCEEDED(c.hr)) {
            EXPECT_TRUE(Holds(to, c.expect));
        } else {
            EXPECT_EQ(to.vt, VT_EMPTY);  // the destination stays as it was
        }
        // For this row Holds is skipped and the type is reset, so that the destructor of from has
        // a valid VARIANT to clear.
        if (c.from.vt == 99) {
            from.vt = VT_EMPTY;  // not a type VariantClear accepts
        } else {
            EXPECT_TRUE(Holds(from, c.from));  // the source is untouched
        }
    }
}

TEST(VariantChangeType, ConvertsInPlace) {
    // Source and destination are the same VARIANT, so the new value must be complete before the
    // old one is released.
    Variant v;
    Fill(Str(L"12"), &v);
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);  // the BSTR is freed, not leaked
    EXPECT_TRUE(Holds(v, Of(VT_I4, 12)));
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
    EXPECT_TRUE(Holds(v, Str(L"12")));

    // A failed conversion leaves the variant as it was.
    Variant text;
    Fill(Str(L"twelve"), &text);
    // The destination may be cleared only after the conversion has succeeded, otherwise this
    // failure would destroy the caller's text.
    EXPECT_EQ(VariantChangeType(&text, &text, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_TRUE(Holds(text, Str(L"twelve")));
}

TEST(VariantChangeType, ReplacesWhatTheDestinationHeld) {
    Variant src, dest;
    Fill(R8(2.5), &src);
    // Gives the destination a string of its own to release. A conversion that merely overwrote it
    // would still pass the check below and leak.
    Fill(Str(L"old text"), &dest);
    ASSERT_EQ(VariantChangeType(&dest, &src, 0, VT_BSTR), S_OK);
    EXPECT_TRUE(Holds(dest, Str(L"2.5")));
}

TEST(VariantChangeType, DereferencesByRefSources) {
    LONG number = 7;
    Variant ref;
    // A by-reference VARIANT does not own its target, so clearing it leaves number alone.
    ref.vt = VT_BYREF | VT_I4;
    ref.plVal = &number;
    Variant text;
    ASSERT_EQ(VariantChangeType(&text, &ref, 0, VT_BSTR), S_OK);
    EXPECT_TRUE(Holds(text, Str(L"7")));

    // Converting a reference in place replaces the reference; its target is untouched.
    ASSERT_EQ(VariantChangeType(&ref, &ref, 0, VT_R8), S_OK);
    EXPECT_TRUE(Holds(ref, R8(7)));
    EXPECT_EQ(number, 7);

    Bstr owned = MakeBstr(L"3.5");
    // A second variable for the same string: the VARIANT needs the address of a BSTR, while owned
    // remains the one that frees it.
    BSTR s = owned.get();
    Variant bstrRef;
    bstrRef.vt = VT_BYREF | VT_BSTR;
    bstrRef.pbstrVal = &s;
    Variant four;
    ASSERT_EQ(VariantChangeType(&four, &bstrRef, 0, VT_I4), S_OK);
    // The text "3.5" is rounded half to even after the reference is followed, giving 4.
    EXPECT_TRUE(Holds(four, Of(VT_I4, 4)));
    EXPECT_EQ(s, owned.get());

    Variant inner;
    Fill(Bool(true), &inner);
    Variant variantRef;
    variantRef.vt = VT_BYREF | VT_VARIANT;
    variantRef.pvarVal = &inner;
    Variant alpha;
    // The flags must still apply after the reference is followed; without VARIANT_ALPHABOOL the
    // text would be "-1".
    ASSERT_EQ(VariantChangeType(&alpha, &variantRef, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
    EXPECT_TRUE(Holds(alpha, Str(L"True")));

    // The same by-reference type copies the reference itself.
    Variant same;
    ASSERT_EQ(VariantChangeType(&same, &variantRef, 0, VT_BYREF | VT_VARIANT), S_OK);
    EXPECT_EQ(same.vt, VT_BYREF | VT_VARIANT);
    // Both VARIANTs now point at inner and neither owns it, so inner has to outlive them.
    EXPECT_EQ(same.pvarVal, &inner);

    Variant dangling;
    dangling.vt = VT_BYREF | VT_I4;
    // The reference points nowhere. This has to be reported as a bad argument before anything is
    // read through it.
    dangling.plVal = nullptr;
    Variant out;
    EXPECT_EQ(VariantChangeType(&out, &dangling, 0, VT_I2), E_INVALIDARG);
}

TEST(VariantChangeType, ObjectsStandForTheirValueProperty) {
    CountingObject object;
    Variant value;
    Fill(Of(VT_I4, 42), &value);
    // Setting a value also makes the object answer QueryInterface for IDispatch, which the
    // VT_UNKNOWN case below depends on.
    object.SetValue(value);
    {
        Variant obj;
        obj.vt = VT_DISPATCH;
        obj.pdispVal = &object;
        // Storing the pointer by hand takes no reference, but clearing obj releases one.
        object.AddRef();

        Variant text;
        ASSERT_EQ(VariantChangeType(&text, &obj, 0, VT_BSTR), S_OK);
        EXPECT_TRUE(Holds(text, Str(L"42")));
        // Exactly one property fetch per conversion; a property may be costly or have side
        // effects.
        EXPECT_EQ(object.invokes(), 1);

        Variant none;
        EXPECT_EQ(VariantChangeType(&none, &obj, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
        // VARIANT_NOVALUEPROP must stop the conversion before the object is called, so the count
        // is still 1.
        EXPECT_EQ(object.invokes(), 1);

        // An IUnknown that also is a dispatch object reaches its value through IDispatch.
        Variant unk;
        unk.vt = VT_UNKNOWN;
        unk.punkVal = &object;
        object.AddRef();
        Variant number;
        ASSERT_EQ(VariantChangeType(&number, &unk, 0, VT_R8), S_OK);
        EXPECT_TRUE(Holds(number, R8(42)));

        // Converting in place releases the object.
        ASSERT_EQ(VariantChangeType(&obj, &obj, 0, VT_I2), S_OK);
        EXPECT_TRUE(Holds(obj, Of(VT_I2, 42)));
    }
    // Any IDispatch reference obtained from unk along the way must have been released as well for
    // the count to return to 1.
    EXPECT_EQ(object.refs(), 1u);
}

TEST(VariantChangeType, AnObjectWhoseValueIsAnObjectDoesNotConvert) {
    CountingObject object;
    {
        Variant self;
        self.vt = VT_DISPATCH;
        self.pdispVal = &object;
        object.AddRef();
        // Copying self into the object makes it hold a reference to itself. The count is now 3:
        // the test, self and the stored value.
        object.SetValue(self);  // its value is itself: one fetch only, no endless loop
        Variant out;
        // The fetched value is again VT_DISPATCH, which is not followed a second time and so
        // cannot become a number.
        EXPECT_EQ(VariantChangeType(&out, &self, 0, VT_I4), DISP_E_TYPEMISMATCH);
        EXPECT_EQ(object.invokes(), 1);
    }
    // Storing an empty value clears the previous one. The count goes from 2, the test and the
    // stored value, to 1.
    Variant empty;
    object.SetValue(empty);  // drops the self-reference
    EXPECT_EQ(object.refs(), 1u);
}

TEST(VariantChangeType, InterfacesConvertByQueryInterface) {
    CountingObject plain;       // IUnknown only
    CountingObject dispatcher;  // IUnknown and IDispatch
    Variant zero;
    Fill(Of(VT_I4, 0), &zero);
    // The value 0 does not matter here; setting any value is what switches IDispatch on for this
    // object.
    dispatcher.SetValue(zero);
    {
        Variant unk;
        unk.vt = VT_UNKNOWN;
        unk.punkVal = &dispatcher;
        dispatcher.AddRef();
        Variant disp;
        ASSERT_EQ(VariantChangeType(&disp, &unk, 0, VT_DISPATCH), S_OK);
        EXPECT_EQ(disp.vt, VT_DISPATCH);
        EXPECT_EQ(disp.pdispVal, static_cast<IDispatch*>(&dispatcher));
        // Held by the test, unk and disp: the conversion gives the result its own reference and
        // the source keeps its own.
        EXPECT_EQ(dispatcher.refs(), 3u);

        Variant back;
        ASSERT_EQ(VariantChangeType(&back, &disp, 0, VT_UNKNOWN), S_OK);
        EXPECT_EQ(back.vt, VT_UNKNOWN);
        EXPECT_EQ(dispatcher.refs(), 4u);

        Variant plainUnk;
        plainUnk.vt = VT_UNKNOWN;
        plainUnk.punkVal = &plain;
        plain.AddRef();
        Variant fails;
        // The error from QueryInterface is passed on as it is, not turned into
        // DISP_E_TYPEMISMATCH. The numeric conversion below does report a mismatch, since without
        // IDispatch there is no value to fetch.
        EXPECT_EQ(VariantChangeType(&fails, &plainUnk, 0, VT_DISPATCH), E_NOINTERFACE);
        EXPECT_EQ(fails.vt, VT_EMPTY);
        EXPECT_EQ(VariantChangeType(&fails, &plainUnk, 0, VT_I4), DISP_E_TYPEMISMATCH);

        Variant nullDisp;
        nullDisp.vt = VT_DISPATCH;
        nullDisp.pdispVal = nullptr;
        // A null object pointer has no value property to ask for, so this has to fail without a
        // call through the pointer.
        EXPECT_EQ(VariantChangeType(&fails, &nullDisp, 0, VT_I4), DISP_E_TYPEMISMATCH);
        Variant nullUnk;
        // Between interface types null is a valid value: there is no object to query, and the
        // result is a null pointer of the requested type.
        ASSERT_EQ(VariantChangeType(&nullUnk, &nullDisp, 0, VT_UNKNOWN), S_OK);
        EXPECT_EQ(nullUnk.vt, VT_UNKNOWN);
        EXPECT_EQ(nullUnk.punkVal, nullptr);

        Variant empty, fromEmpty;
        // VT_EMPTY becomes a null object pointer, much as it becomes 0 or an empty string for
        // other targets.
        ASSERT_EQ(VariantChangeType(&fromEmpty, &empty, 0, VT_DISPATCH), S_OK);
        EXPECT_EQ(fromEmpty.vt, VT_DISPATCH);
        EXPECT_EQ(fromEmpty.pdispVal, nullptr);
    }
    EXPECT_EQ(plain.refs(), 1u);
    EXPECT_EQ(dispatcher.refs(), 1u);
}

TEST(VariantChangeType, TextAndByteArraysConvertByteForByte) {
    Variant text;
    Fill(Str(L"hi"), &text);
    Variant bytes;
    ASSERT_EQ(VariantChangeType(&bytes, &text, 0, VT_ARRAY | VT_UI1), S_OK);
    ASSERT_EQ(bytes.vt, VT_ARRAY | VT_UI1);
    // The array holds the characters without a terminator: two of them, or 4 bytes where OLECHAR
    // is 2 bytes wide. Using sizeof keeps the check right for wider characters.
    ASSERT_EQ(bytes.parray->rgsabound[0].cElements, 2 * sizeof(OLECHAR));
    EXPECT_EQ(std::memcmp(bytes.parray->pvData, text.bstrVal, 2 * sizeof(OLECHAR)), 0);

    Variant back;
    // The byte count is divided back into characters, so the round trip must return "hi" with a
    // length of exactly 2.
    ASSERT_EQ(VariantChangeType(&back, &bytes, 0, VT_BSTR), S_OK);
    EXPECT_TRUE(Holds(back, Str(L"hi")));

    // Same array type: a deep copy. Other array conversions do not exist.
    Variant copy;
    ASSERT_EQ(VariantChangeType(&copy, &bytes, 0, VT_ARRAY | VT_UI1), S_OK);
    // Each VARIANT destroys its own array at the end of the scope, so a shared pointer would be
    // destroyed twice.
    EXPECT_NE(copy.parray, bytes.parray);
    Variant none;
    EXPECT_EQ(VariantChangeType(&none, &bytes, 0, VT_ARRAY | VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&none, &bytes, 0, VT_I4), DISP_E_TYPEMISMATCH);
}

TEST(VariantChangeType, NullArgumentsAreRefused) {
    Variant v;
    // An empty source converts to 0 without trouble, as the table shows, so the error here can
    // only come from the null pointer.
    EXPECT_EQ(VariantChangeType(nullptr, &v, 0, VT_I4), E_INVALIDARG);
    EXPECT_EQ(VariantChangeType(&v, nullptr, 0, VT_I4), E_INVALIDARG);
}

}  // namespace
}  // namespace ke::test
