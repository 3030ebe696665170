// One log line before it reaches the diagnostic log: its text, the number formatting of the
// append operations and its kind (plain text, text with a value, method scope, object
// lifetime).
#pragma once

#include <string>
#include <string_view>

#include "platform/com/types.h"

namespace ke {

class CLogEntry {
public:
    enum Kind : LONG {
        kText = 1,
        kValue = 2,
        kScope = 3,
        kObjectLifetime = 5,
    };

    CLogEntry() = default;

    static CLogEntry FromText(const char* text);
    // The entry of a text that outlives it (a literal, a method or type name): nothing is
    // copied until something is appended.
    static CLogEntry FromLastingText(const char* text);
    static CLogEntry FromValue(DWORD value, const char* text);
    static CLogEntry FromObjectLifetime(bool constructing, const char* typeName);
    // The lifetime entry whose whole text `line` is (as FromObjectLifetime writes it), which
    // outlives the entry.
    static CLogEntry FromLastingObjectLifetime(const char* line);
    // methodName outlives the entry (the trace that writes it holds it for its scope).
    static CLogEntry FromScope(bool enter, const char* methodName);

    // Each append returns the entry, so appends chain. Null or empty texts change nothing.
    CLogEntry& Append(const char* text);
    CLogEntry& Append(const std::string& text) { return Append(text.c_str()); }
    CLogEntry& AppendWide(const wchar_t* text);
    // Integers in the entry's radix (2 to 36; another radix appends nothing). Base 10 writes
    // a sign; any other base writes the 32-bit two's complement pattern, as the C runtime's
    // integer-to-text conversions do.
    CLogEntry& AppendInt(SHORT value);
    CLogEntry& AppendLong(LONG value);
    // The value with the entry's precision (1 to kMaxDoubleDigits) as significant digits, as
    // SignificantDigitsText writes it.
    CLogEntry& AppendDouble(double value);
    static constexpr int kMaxDoubleDigits = 340;

    CLogEntry& SetRadix(LONG radix) {
        radix_ = radix;
        return *this;
    }
    CLogEntry& SetPrecision(LONG precision) {
        precision_ = precision;
        return *this;
    }

    std::string_view Text() const noexcept { return lasting_ ? std::string_view(lasting_) : text_; }
    // The text, terminated by a null character.
    const char* CText() const noexcept { return lasting_ ? lasting_ : text_.c_str(); }
    LONG Precision() const noexcept { return precision_; }
    LONG Radix() const noexcept { return radix_; }
    LONG GetKind() const noexcept { return kind_; }
    DWORD Value() const noexcept { return value_; }
    // Kind kScope: true for the enter line, false for the leave line.
    bool IsEnter() const noexcept { return (value_ & 0xFFu) != 0; }

private:
    CLogEntry& AppendInteger(LONG value);
    // Before an append: a lasting text becomes the entry's own.
    std::string& OwnText();

    std::string text_;
    const char* lasting_ = nullptr;  // when set, the text instead of text_
    LONG precision_ = 6;
    LONG radix_ = 10;
    LONG kind_ = kText;
    DWORD value_ = 0;
};

// A double with `digits` significant digits, as the C runtime's _gcvt writes it, whatever the
// locale: the fixed form while the decimal exponent lies in -1 .. digits - 1, otherwise the
// exponent form with a sign and at least three exponent digits. Trailing zeros of the
// fraction are dropped but its decimal point stays ("100.", "1.e+020"); a form without
// fraction digits has no point ("100" for 3 digits, "1e+002" for 1).
std::string SignificantDigitsText(double value, int digits);

}  // namespace ke
