/*
 * Converts between numeric VARIANTs and text through one intermediate form, Number, which holds a
 * value as boolean, signed, unsigned or real. ReadNumber and ParseNumber produce a Number,
 * StoreNumber and FormatNumber consume it, so a conversion pairs one of each. The kind tells which
 * member counts: s for Boolean and Signed, u for Unsigned, d for Real. Range checks against the
 * target type happen when the value is stored. Nothing is kept between calls, and to_chars and
 * from_chars make the text independent of the locale.
 */
#include "platform/com/variant_number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace ke::com_detail {

namespace {

// Ties go to the even neighbour, whatever the floating-point rounding mode: 2.5 gives 2, 3.5 gives
// 4, and -2.5 has floor -3, which is odd, so it gives -2.
double RoundHalfToEven(double d) {
    const double floor = std::floor(d);
    const double fraction = d - floor;
    if (fraction > 0.5)
        return floor + 1;
    if (fraction < 0.5)
        return floor;
    // Infinity and NaN also arrive here, because their fraction is NaN and fails both comparisons.
    // They come out as infinity and NaN, which ToInteger refuses.
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

// Writes *out only when the value fits T, otherwise returns DISP_E_OVERFLOW.
template <class T>
HRESULT ToInteger(const Number& n, T* out) {
    using Limits = std::numeric_limits<T>;
    switch (n.kind) {
        case Number::Kind::Boolean:
            // True is all bits set in every integer type, unsigned ones included.
            *out = static_cast<T>(n.s);
            return S_OK;
        case Number::Kind::Signed:
            if constexpr (std::is_signed_v<T>) {
                if (n.s < Limits::min() || n.s > Limits::max())
                    return DISP_E_OVERFLOW;
            } else {
                // The sign is tested first: cast to unsigned, -1 would become the largest 64-bit
                // value and pass as in range for a 64-bit T.
                if (n.s < 0 || static_cast<std::uint64_t>(n.s) > Limits::max())
                    return DISP_E_OVERFLOW;
            }
            *out = static_cast<T>(n.s);
            return S_OK;
        case Number::Kind::Unsigned:
            if (n.u > static_cast<std::uint64_t>(Limits::max()))
                return DISP_E_OVERFLOW;
            *out = static_cast<T>(n.u);
            return S_OK;
        case Number::Kind::Real: {
            // Rounding precedes the range check. For a BYTE, 255.4 becomes 255 and fits, 255.5
            // becomes 256 and overflows, and -0.5 becomes 0 and fits. The check is written as a
            // negated condition so that NaN, which fails every comparison, is refused too.
            const double r = RoundHalfToEven(n.d);
            // max() + 1 is a power of two and exact as a double, also for 64-bit types.
            if (!(r >= static_cast<double>(Limits::min()) &&
                  r < static_cast<double>(Limits::max()) + 1.0))
                return DISP_E_OVERFLOW;
            *out = static_cast<T>(r);
            return S_OK;
        }
    }
    return E_UNEXPECTED;
}

// Integers beyond 2^53 may lose their low bits: 9007199254740993 becomes 9007199254740992.
double ToDouble(const Number& n) {
    switch (n.kind) {
        case Number::Kind::Boolean:
        case Number::Kind::Signed:
            return static_cast<double>(n.s);
        case Number::Kind::Unsigned:
            return static_cast<double>(n.u);
        case Number::Kind::Real:
            return n.d;
    }
    return 0;
}

// Range-checks n as a Value (the member's own type unless that is plain char, whose
// signedness the platform chooses) and stores it in the member.
template <class T, class Value = T>
HRESULT Store(const Number& n, VARTYPE vt, T VARIANT::*member, VARIANT* out) {
    // Converted into a local first, so `out` keeps its type and value when the number does not
    // fit.
    Value value{};
    const HRESULT hr = ToInteger(n, &value);
    if (FAILED(hr))
        return hr;
    out->vt = vt;
    out->*member = static_cast<T>(value);
    return S_OK;
}

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool IsBlank(OLECHAR c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Picks Signed whenever the value fits 64 signed bits and Unsigned only above that. With
// `negative` set, the magnitude must not exceed 2^63; ParseNumber checks this before calling.
Number FromSignedMagnitude(bool negative, std::uint64_t magnitude) {
    Number n;
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
    if (negative) {
        n.kind = Number::Kind::Signed;
        // 2^63 has no positive counterpart in int64_t, so it cannot be cast and then negated like
        // the smaller magnitudes.
        n.s = magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                         : -static_cast<std::int64_t>(magnitude);
    } else if (magnitude < kMinMagnitude) {
        n.kind = Number::Kind::Signed;
        n.s = static_cast<std::int64_t>(magnitude);
    } else {
        n.kind = Number::Kind::Unsigned;
        n.u = magnitude;
    }
    return n;
}

}  // namespace

// ReadNumber and StoreNumber handle these same types. A type added here needs a case in both, or
// it would be read as the default Number and refused when stored.
bool IsNumericType(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_R8:
        case VT_BOOL:
            return true;
        default:
            return false;
    }
}

// The integer cases up to 32 bits and VT_I8 set just s and rely on a new Number being of the
// Signed kind. Callers pass a numeric type or VT_EMPTY, which keeps the default.
Number ReadNumber(const VARIANT& v) {
    Number n;
    switch (v.vt) {
        case VT_I1:
            // Plain char may be unsigned on the platform; without the cast the byte 0xFF could
            // read as 255 instead of -1.
            n.s = static_cast<signed char>(v.cVal);
            break;
        case VT_I2:
            n.s = v.iVal;
            break;
        case VT_I4:
            n.s = v.lVal;
            break;
        case VT_INT:
            n.s = v.intVal;
            break;
        case VT_I8:
            n.s = v.llVal;
            break;
        case VT_UI1:
            n.s = v.bVal;
            break;
        case VT_UI2:
            n.s = v.uiVal;
            break;
        case VT_UI4:
            n.s = v.ulVal;
            break;
        case VT_UINT:
            n.s = v.uintVal;
            break;
        case VT_UI8:
            // The one integer type whose values may not fit s, so the kind depends on the value.
            n = FromSignedMagnitude(false, v.ullVal);
            break;
        case VT_R4:
            n.kind = Number::Kind::Real;
            n.d = v.fltVal;
            // A float carries about seven significant decimal digits. Widened to double, 0.1f is
            // 0.10000000149, and seven digits print it as 0.1 again.
            n.digits = 7;
            break;
        case VT_R8:
            n.kind = Number::Kind::Real;
            n.d = v.dblVal;
            break;
        case VT_BOOL:
            n.kind = Number::Kind::Boolean;
            // Any non-zero boolVal counts as true and is normalised to -1, which ToInteger relies
            // on for all bits set.
            n.s = v.boolVal != VARIANT_FALSE ? -1 : 0;
            break;
        default:  // VT_EMPTY
            break;
    }
    return n;
}

// `out` is written only on success. Unlike the integer targets, the real and boolean ones take the
// value without rounding it to a whole number.
HRESULT StoreNumber(const Number& n, VARTYPE vt, VARIANT* out) {
    switch (vt) {
        case VT_I1:
            // Value is named explicitly so that the limits are -128 to 127 even where plain char
            // is unsigned.
            return Store<CHAR, signed char>(n, vt, &VARIANT::cVal, out);
        case VT_UI1:
            return Store(n, vt, &VARIANT::bVal, out);
        case VT_I2:
            return Store(n, vt, &VARIANT::iVal, out);
        case VT_UI2:
            return Store(n, vt, &VARIANT::uiVal, out);
        case VT_I4:
            return Store(n, vt, &VARIANT::lVal, out);
        case VT_UI4:
            return Store(n, vt, &VARIANT::ulVal, out);
        case VT_INT:
            return Store(n, vt, &VARIANT::intVal, out);
        case VT_UINT:
            return Store(n, vt, &VARIANT::uintVal, out);
        case VT_I8:
            return Store(n, vt, &VARIANT::llVal, out);
        case VT_UI8:
            return Store(n, vt, &VARIANT::ullVal, out);
        case VT_R4: {
            const double d = ToDouble(n);
            // Checked before the cast, which is undefined for a finite double outside the range of
            // float. 1e39 and infinity are refused; NaN compares false and is stored as NaN.
            if (std::fabs(d) > std::numeric_limits<float>::max())
                return DISP_E_OVERFLOW;
            out->vt = VT_R4;
            out->fltVal = static_cast<float>(d);
            return S_OK;
        }
        case VT_R8:
            out->vt = VT_R8;
            out->dblVal = ToDouble(n);
            return S_OK;
        case VT_BOOL:
            out->vt = VT_BOOL;
            // Compared before any rounding, so 0.4 is true although it would round to the integer
            // 0.
            out->boolVal = ToDouble(n) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

std::wstring FormatNumber(const Number& n, bool alphaBool) {
    char text[64];
    // Starts out as an empty result, so the loop below always has a valid end pointer.
    std::to_chars_result r{text, {}};
    switch (n.kind) {
        case Number::Kind::Boolean:
            if (alphaBool)
                return n.s != 0 ? L"True" : L"False";
            return n.s != 0 ? L"-1" : L"0";
        case Number::Kind::Signed:
            r = std::to_chars(text, text + sizeof text, n.s);
            break;
        case Number::Kind::Unsigned:
            r = std::to_chars(text, text + sizeof text, n.u);
            break;
        case Number::Kind::Real:
            // Negative zero prints as plain zero.
            if (n.d == 0)
                return L"0";
            // General format drops trailing zeros and switches to an exponent for large and very
            // small values: the float 1e10 at seven digits comes out as 1e+10.
            r = std::to_chars(text, text + sizeof text, n.d, std::chars_format::general, n.digits);
            break;
    }
    std::wstring result;
    // to_chars writes ASCII without a terminator, so r.ptr marks the end. Letters are raised to
    // upper case, turning 1e+10 into 1E+10.
    for (const char* p = text; p != r.ptr; ++p) {
        const char c = *p;
        result.push_back(static_cast<wchar_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    }
    return result;
}

// Checks the syntax by hand before calling from_chars, which would accept a valid prefix and words
// such as inf. `text` may be null when `length` is 0, and *n is written only on success.
HRESULT ParseNumber(const OLECHAR* text, std::size_t length, Number* n) {
    std::size_t begin = 0, end = length;
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    std::string s;
    for (std::size_t i = begin; i < end; ++i) {
        // Checked before narrowing to char: U+0131 would otherwise be cut to 0x31 and pass as the
        // digit 1. An embedded null is refused as well.
        if (text[i] <= 0 || text[i] > 0x7F)
            return DISP_E_TYPEMISMATCH;
        s.push_back(static_cast<char>(text[i]));
    }

    // [+-] digits [. digits] [(e|E) [+-] digits], with at least one mantissa digit.
    std::size_t i = 0;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    // Start of the digits after any sign; the integer path reads the magnitude from here and
    // applies the sign itself.
    const std::size_t mantissa = i;
    // The digit and zero counts locate the first significant digit. For "0.001" they are one
    // integer digit, one leading zero and two fraction zeros.
    std::size_t intDigits = 0, leadingZeros = 0, fractionZeros = 0;
    bool seenNonZero = false, fraction = false, exponent = false;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        ++intDigits;
        if (s[i] != '0')
            seenNonZero = true;
        if (!seenNonZero)
            ++leadingZeros;
    }
    std::size_t fracDigits = 0;
    if (i < s.size() && s[i] == '.') {
        fraction = true;
        for (++i; i < s.size() && IsDigit(s[i]); ++i) {
            ++fracDigits;
            if (s[i] != '0')
                seenNonZero = true;
            if (!seenNonZero)
                ++fractionZeros;
        }
    }
    // Refuses empty text, a lone sign and a lone point, while "5." and ".5" pass.
    if (intDigits + fracDigits == 0)
        return DISP_E_TYPEMISMATCH;
    long long exponentValue = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        exponent = true;
        ++i;
        const bool negativeExponent = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        const std::size_t digitsAt = i;
        // All digits are consumed, but the value stops growing once it reaches 100000. It
        // therefore stays below 1000000 and cannot overflow however long the exponent is.
        for (; i < s.size() && IsDigit(s[i]); ++i)
            if (exponentValue < 100000)
                exponentValue = exponentValue * 10 + (s[i] - '0');
        if (i == digitsAt)
            return DISP_E_TYPEMISMATCH;
        if (negativeExponent)
            exponentValue = -exponentValue;
    }
    // Anything left over makes the whole text invalid, as in "12abc" or "1 2".
    if (i != s.size())
        return DISP_E_TYPEMISMATCH;

    // Plain integers avoid the detour through double, so all 64 bits survive: "9007199254740993"
    // keeps its last digit.
    if (!fraction && !exponent) {
        std::uint64_t magnitude = 0;
        const auto r = std::from_chars(s.data() + mantissa, s.data() + s.size(), magnitude);
        if (r.ec == std::errc{} && (!negative || magnitude <= (std::uint64_t{1} << 63))) {
            *n = FromSignedMagnitude(negative, magnitude);
            return S_OK;
        }
        // Beyond 64 bits: carried on as a real, which no integer type will hold.
    }

    double d = 0;
    // from_chars accepts a leading minus but not a plus. s[0] exists because at least one digit
    // was found.
    const std::size_t from = s[0] == '+' ? 1 : 0;
    const auto r = std::from_chars(s.data() + from, s.data() + s.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
        // Out of range either way: the decimal exponent of the first significant digit tells
        // overflow from underflow (which is zero).
        if (!seenNonZero) {
            d = 0;
        } else {
            // "1234e400" has significant 3, and 3 + 400 is positive, so it overflows. "0.001e-400"
            // has -2 - 1 = -3, and -403 means underflow to zero. The sign of the sum is enough, as
            // values near 1 never get here.
            const long long significant = intDigits > leadingZeros
                                              ? static_cast<long long>(intDigits - leadingZeros) - 1
                                              : -static_cast<long long>(fractionZeros) - 1;
            if (significant + exponentValue > 0)
                return DISP_E_OVERFLOW;
            d = negative ? -0.0 : 0.0;
        }
    } else if (r.ec != std::errc{} || r.ptr != s.data() + s.size()) {
        return DISP_E_TYPEMISMATCH;
    }
    *n = Number{};
    // The assignment above resets the other members, so nothing from an earlier use of *n remains.
    n->kind = Number::Kind::Real;
    n->d = d;
    return S_OK;
}

}  // namespace ke::com_detail
