/*
 * Builds a log entry from a text, a kind and, for some kinds, a number. Each factory starts from
 * FromText and then sets what its kind needs; the Append calls extend the text and return the
 * entry, so they chain. Numbers are formatted with the radix or precision the entry holds at that
 * moment, so set these before the append.
 */
#include "ke_common/log_entry.h"

#include <cstdio>

#include "platform/win32/codepage.h"

namespace ke {

namespace {
const char* OrEmpty(const char* text) {
    return text ? text : "";
}
}  // namespace

CLogEntry CLogEntry::FromText(const char* text) {
    CLogEntry entry;
    entry.text_ = OrEmpty(text);
    return entry;
}

CLogEntry CLogEntry::FromValue(DWORD value, const char* text) {
    CLogEntry entry = FromText(text);
    entry.kind_ = kValue;
    entry.value_ = value;
    return entry;
}

CLogEntry CLogEntry::FromObjectLifetime(bool constructing, const char* typeName) {
    CLogEntry entry = FromText(constructing ? "Constructing object " : "Destroying object ");
    entry.Append(typeName);
    entry.kind_ = kObjectLifetime;
    return entry;
}

CLogEntry CLogEntry::FromScope(bool enter, const char* methodName) {
    CLogEntry entry = FromText(methodName);
    entry.kind_ = kScope;
    entry.value_ = enter ? 1u : 0u;
    return entry;
}

CLogEntry& CLogEntry::Append(const char* text) {
    if (text)
        text_ += text;
    return *this;
}

CLogEntry& CLogEntry::AppendWide(const wchar_t* text) {
    if (text && *text)
        text_ += win32::WideToUtf8(text);
    return *this;
}

// Widening keeps the sign, so -1 in base 16 prints as ffffffff, not ffff.
CLogEntry& CLogEntry::AppendInt(SHORT value) {
    return AppendInteger(value);
}
CLogEntry& CLogEntry::AppendLong(LONG value) {
    return AppendInteger(value);
}

CLogEntry& CLogEntry::AppendInteger(LONG value) {
    // Radix 0 would divide by zero, 1 would loop forever and above 36 the letters run out, so
    // nothing is appended.
    if (radix_ < 2 || radix_ > 36)
        return *this;
    // Negation happens in 64 bits because -2147483648 has no positive LONG.
    const bool negative = radix_ == 10 && value < 0;
    // Base 10 keeps the sign; the other bases print the 32-bit pattern.
    std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(-static_cast<LONGLONG>(value))
                                       : static_cast<std::uint64_t>(static_cast<DWORD>(value));
    // Base 2 needs the most room, 32 digits. Digits come lowest first: 26 in base 16 stores a,
    // then 1, and is read backwards as 1a.
    char digits[40];
    int n = 0;
    do {
        const unsigned d = static_cast<unsigned>(magnitude % static_cast<unsigned>(radix_));
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
        magnitude /= static_cast<unsigned>(radix_);
    } while (magnitude != 0);
    if (negative)
        text_ += '-';
    while (n > 0)
        text_ += digits[--n];
    return *this;
}

CLogEntry& CLogEntry::AppendDouble(double value) {
    char buffer[352];
    // At 340 digits, a sign, a point and an exponent such as e-308 make 347 characters, which fit
    // the buffer with the terminator.
    const int digits = precision_ < 1 ? 1 : (precision_ > 340 ? 340 : precision_);
    const int n = std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    if (n > 0)
        text_.append(buffer, static_cast<std::size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
    return *this;
}

}  // namespace ke
