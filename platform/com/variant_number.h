// The numbers of VariantChangeType (internal): a VARIANT's numeric or Boolean value read into
// one shape, stored back into any numeric type with Automation's range rules, and converted
// to and from text without regard to the process locale.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/automation.h"

namespace ke::com_detail {

struct Number {
    enum class Kind { Signed, Unsigned, Real, Boolean };
    Kind kind = Kind::Signed;
    std::int64_t s = 0;   // Signed, and Boolean (0 or -1)
    std::uint64_t u = 0;  // Unsigned
    double d = 0;         // Real
    // Significant digits a Real prints with: 7 for a VT_R4 source, 15 otherwise.
    int digits = 15;
};

// True for VT_I1..VT_UI8, VT_INT, VT_UINT, VT_R4, VT_R8 and VT_BOOL.
bool IsNumericType(VARTYPE vt);

// Reads a VARIANT of a numeric type (VT_EMPTY reads as 0).
Number ReadNumber(const VARIANT& v);

// Stores into `out` as `vt` (a numeric type): DISP_E_OVERFLOW when the value does not fit.
// Reals round half to even to integers.
HRESULT StoreNumber(const Number& n, VARTYPE vt, VARIANT* out);

// Decimal text: integers as they are, reals in the shortest text of up to `digits`
// significant digits ("0.1", "1E+20", "1.5E-07"), Booleans as "True"/"False" when
// `alphaBool` and "-1"/"0" otherwise.
std::wstring FormatNumber(const Number& n, bool alphaBool);

// Parses decimal text ("  -12", "2.5", "1e3"), surrounding blanks allowed: DISP_E_TYPEMISMATCH
// for anything else, DISP_E_OVERFLOW for a magnitude beyond a double.
HRESULT ParseNumber(const OLECHAR* text, std::size_t length, Number* n);

}  // namespace ke::com_detail
