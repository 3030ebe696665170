// The text forms of configuration values: what the typed getters accept and what the typed
// setters write. All of it is locale-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"

namespace ke::configuration::value_text {

// A 32-bit signed integer: optional blanks (space, tab, CR, LF), an optional sign, decimal
// digits, optional blanks. nullopt for anything else and for a value outside the 32-bit range.
std::optional<LONG> ParseLong(std::wstring_view text);

// The lenient reading of a double: only the characters of "\tEeDd 0123456789.+-" are allowed
// (nullopt otherwise); then leading blanks and tabs are skipped, an optional sign, digits with
// an optional '.', and an optional exponent introduced by e, E, d or D are read, stopping at the
// first character that does not fit. A text without a number gives 0.0. The value is rounded
// correctly; one beyond the double range is infinite.
std::optional<double> ParseDouble(std::wstring_view text);

// "0" and "false" give VARIANT_FALSE, "1" and "true" VARIANT_TRUE, ASCII case ignored and
// nothing trimmed; nullopt for anything else.
std::optional<VARIANT_BOOL> ParseBoolean(std::wstring_view text);

// An even number (at least two) of hexadecimal digits of either case, two per byte in order;
// nullopt for anything else.
std::optional<std::vector<std::uint8_t>> ParseBytes(std::wstring_view text);

// Decimal digits, a '-' before a negative value.
std::wstring FormatLong(LONG value);
// Fixed notation with exactly six decimals ("2.500000"), as printf's "%f" writes it.
std::wstring FormatDouble(double value);
// "True" for any value other than 0, "False" for 0.
std::wstring FormatBoolean(VARIANT_BOOL value);
// Two lower-case hexadecimal digits per byte, in order, without separators.
std::wstring FormatBytes(const std::uint8_t* data, std::size_t count);

// The double as the log lines of the getters show it: six significant digits, and a trailing
// '.' where the number has no fraction ("1.", "1.5", "1e+20").
std::string FormatDoubleForLog(double value);

}  // namespace ke::configuration::value_text
