/*
 * Builds the entries that the log wrapper passes on, and turns numbers into text without depending
 * on the locale. The factories either copy the caller's text or only point at it, and the first
 * append that adds something turns a borrowed text into an owned one. Integers go through one
 * digit loop for every radix. Doubles are converted to 17 significant digits first, then rounded
 * and laid out by hand in fixed or exponent form.
 */
#include "ke_common/log/log_entry.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/win32/codepage.h"

namespace ke {

namespace {
// Turns null into an empty text: a std::string can't be assigned from null, and a null lasting_
// would mean that text_ holds the text.
const char* OrEmpty(const char* text) {
    return text ? text : "";
}
}  // namespace

CLogEntry CLogEntry::FromText(const char* text) {
    CLogEntry entry;
    entry.text_ = OrEmpty(text);
    return entry;
}

CLogEntry CLogEntry::FromLastingText(const char* text) {
    CLogEntry entry;
    entry.lasting_ = OrEmpty(text);
    return entry;
}

CLogEntry CLogEntry::FromValue(DWORD value, const char* text) {
    CLogEntry entry = FromText(text);
    entry.kind_ = kValue;
    entry.value_ = value;
    return entry;
}

CLogEntry CLogEntry::FromObjectLifetime(bool constructing, const char* typeName) {
    const std::string_view lead = constructing ? "Constructing object " : "Destroying object ";
    const std::string_view name = OrEmpty(typeName);
    CLogEntry entry;
    entry.text_.reserve(lead.size() + name.size());
    entry.text_.append(lead).append(name);
    entry.kind_ = kObjectLifetime;
    return entry;
}

CLogEntry CLogEntry::FromLastingObjectLifetime(const char* line) {
    CLogEntry entry = FromLastingText(line);
    entry.kind_ = kObjectLifetime;
    return entry;
}

CLogEntry CLogEntry::FromScope(bool enter, const char* methodName) {
    CLogEntry entry = FromLastingText(methodName);
    entry.kind_ = kScope;
    // IsEnter reads this back to tell the enter line from the leave line.
    entry.value_ = enter ? 1u : 0u;
    return entry;
}

// Clearing lasting_ matters as much as the copy: Text and CText prefer it while it is set, so
// appended characters would not show.
std::string& CLogEntry::OwnText() {
    if (lasting_) {
        text_ = lasting_;
        lasting_ = nullptr;
    }
    return text_;
}

CLogEntry& CLogEntry::Append(const char* text) {
    if (text && *text)
        OwnText() += text;
    return *this;
}

CLogEntry& CLogEntry::AppendWide(const wchar_t* text) {
    if (text && *text)
        OwnText() += win32::WideToUtf8(text);
    return *this;
}

// The value is widened with its sign, so -1 in radix 16 gives "ffffffff", not "ffff".
CLogEntry& CLogEntry::AppendInt(SHORT value) {
    return AppendInteger(value);
}
CLogEntry& CLogEntry::AppendLong(LONG value) {
    return AppendInteger(value);
}

CLogEntry& CLogEntry::AppendInteger(LONG value) {
    if (radix_ < 2 || radix_ > 36)
        return *this;
    const bool negative = radix_ == 10 && value < 0;
    // Base 10 keeps the sign; the other bases print the 32-bit pattern.
    std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(-static_cast<LONGLONG>(value))
                                       : static_cast<std::uint64_t>(static_cast<DWORD>(value));
    // Radix 2 needs the most room, 32 digits. They are produced lowest first and read back in
    // reverse below.
    char digits[40];
    int n = 0;
    // The test comes last so that zero still yields one digit.
    do {
        const unsigned d = static_cast<unsigned>(magnitude % static_cast<unsigned>(radix_));
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
        magnitude /= static_cast<unsigned>(radix_);
    } while (magnitude != 0);
    std::string& text = OwnText();
    if (negative)
        text += '-';
    while (n > 0)
        text += digits[--n];
    return *this;
}

CLogEntry& CLogEntry::AppendDouble(double value) {
    const int digits =
        precision_ < 1 ? 1 : (precision_ > kMaxDoubleDigits ? kMaxDoubleDigits : precision_);
    OwnText() += SignificantDigitsText(value, digits);
    return *this;
}

std::string SignificantDigitsText(double value, int digits) {
    char buffer[64];
    // Infinities and NaN have no digits to lay out, so they are returned as the library spells
    // them, such as "inf".
    if (!std::isfinite(value)) {
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, r.ptr);
    }
    if (digits < 1)
        digits = 1;
    // The value's 17 significant digits and decimal exponent, "d.dddddddddddddddde+X".
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                 std::chars_format::scientific, 16);
    const char* mark = std::find(buffer, r.ptr, 'e');
    int exponent = 0;
    // from_chars accepts a minus but not a plus, so a plus is stepped over.
    std::from_chars(mark + 1 + (mark[1] == '+'), r.ptr, exponent);
    std::string significant(1, buffer[0]);
    significant.append(static_cast<const char*>(buffer) + 2, mark);

    // The form and the number of decimals follow the exponent before rounding, as the
    // runtime chooses them.
    const int magnitude = exponent;
    // With 6 digits, 0.5 (exponent -1) stays fixed, while 0.05 (exponent -2) becomes "5.e-002".
    const bool exponentForm = magnitude < -1 || magnitude > digits - 1;

    // Round half up to the digits asked for; a carry out of the first digit moves the point.
    if (significant.size() > static_cast<std::size_t>(digits)) {
        const bool up = significant[static_cast<std::size_t>(digits)] >= '5';
        significant.resize(static_cast<std::size_t>(digits));
        std::size_t i = significant.size();
        while (up && i > 0 && significant[i - 1] == '9')
            significant[--i] = '0';
        if (up && i > 0)
            ++significant[i - 1];
        // All kept digits were 9. For 999.9996 with 6 digits, "999999" becomes "100000" and the
        // exponent goes from 2 to 3, giving "1000.".
        if (up && i == 0) {
            significant.insert(significant.begin(), '1');
            significant.pop_back();
            ++exponent;
        }
    }
    // Digit k of the value (0 is the first significant one); zeros before and after.
    const auto digitAt = [&](int k) {
        // Positions past the stored digits read as zero, which happens when more than 17 digits
        // are asked for or a carry has raised the exponent.
        return k >= 0 && static_cast<std::size_t>(k) < significant.size()
                   ? significant[static_cast<std::size_t>(k)]
                   : '0';
    };

    // signbit also catches negative zero, which prints as "-0.".
    std::string text = std::signbit(value) ? "-" : "";
    if (exponentForm) {
        text += significant[0];
        if (digits > 1)
            text += '.';
        for (int k = 1; k < digits; ++k)
            text += digitAt(k);
        text += exponent < 0 ? "e-" : "e+";
        const std::string power = std::to_string(exponent < 0 ? -exponent : exponent);
        text.append(power.size() < 3 ? 3 - power.size() : 0, '0');
        text += power;
    } else {
        // Digit k stands at the power exponent - k.
        const int decimals = digits - magnitude - 1;
        // The fixed form gets no lower than exponent -1, so a single leading zero is enough.
        if (exponent < 0)
            text += '0';
        for (int k = 0; k <= exponent; ++k)
            text += digitAt(k);
        if (decimals > 0)
            text += '.';
        for (int k = exponent + 1; k <= exponent + decimals; ++k)
            text += digitAt(k);
    }
    // Trailing zeros of the fraction go; the decimal point stays.
    const std::size_t point = text.find('.');
    // Without a point the zeros belong to the whole number, as in "100", and must stay.
    if (point != std::string::npos) {
        const std::size_t fractionEnd = std::min(text.find('e'), text.size());
        std::size_t keep = fractionEnd;
        while (keep > point + 1 && text[keep - 1] == '0')
            --keep;
        text.erase(keep, fractionEnd - keep);
    }
    return text;
}

}  // namespace ke
