/*
 * Converts configuration values between text and their typed forms. ParseLong, ParseBoolean and
 * ParseBytes accept or refuse the text as a whole, while ParseDouble checks the characters first
 * and then reads as much of the front as forms a number. It rewrites that part into a narrow
 * string for std::from_chars. The formatters are independent of the parsers, and not everything
 * they write is read back. No function keeps state between calls.
 */
#include "feature_configuration/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/win32/strings.h"

namespace ke::configuration::value_text {
namespace {

// The blanks of ParseLong. ParseDouble skips only space and tab, as CR and LF are not among its
// allowed characters.
bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}
// ASCII digits only, so subtracting L'0' gives 0 to 9 and narrowing to char loses nothing.
bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

}  // namespace

std::optional<LONG> ParseLong(std::wstring_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    const std::size_t digitsStart = i;
    // Accumulated as a negative number, so that the most negative value fits too.
    std::int64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 - (text[i] - L'0');
        // Checked after each digit, so the 64-bit value never comes near overflowing however long
        // the text is. "2147483648" gets through here as -2147483648 and is refused after the
        // negation below.
        if (value < std::numeric_limits<LONG>::min())
            return std::nullopt;
    }
    // Refuses an empty text, blanks alone and a sign without digits, such as "+-5", where only one
    // sign is taken.
    if (i == digitsStart)
        return std::nullopt;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (i != text.size())
        return std::nullopt;
    if (!negative) {
        value = -value;
        if (value > std::numeric_limits<LONG>::max())
            return std::nullopt;
    }
    return static_cast<LONG>(value);
}

std::optional<double> ParseDouble(std::wstring_view text) {
    static constexpr std::wstring_view kAllowed = L"\tEeDd 0123456789.+-";
    // Covers the whole text, including the part that is never read: "1.5x" is refused, while "1.5
    // 2" passes and gives 1.5.
    for (wchar_t c : text)
        if (kAllowed.find(c) == std::wstring_view::npos)
            return std::nullopt;

    // Rewrite the accepted prefix as "[-]digits[.digits][e[-]digits]" for from_chars.
    std::string number;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        if (text[i] == L'-')
            number += '-';
        ++i;
    }
    bool anyDigit = false;
    for (; i < text.size() && IsDigit(text[i]); ++i, anyDigit = true)
        number += static_cast<char>(text[i]);
    if (i < text.size() && text[i] == L'.') {
        if (!anyDigit)
            number += '0';  // from_chars wants a digit before the point
        number += '.';
        for (++i; i < text.size() && IsDigit(text[i]); ++i, anyDigit = true)
            number += static_cast<char>(text[i]);
    }
    // Reached by an empty text, "-" or "."; these are zero, not a refusal.
    if (!anyDigit)
        return 0.0;
    if (i < text.size() &&
        (text[i] == L'e' || text[i] == L'E' || text[i] == L'd' || text[i] == L'D')) {
        // Looks ahead with j and collects the exponent separately, so number stays valid if no
        // digits follow: "2e+" gives 2. A D marker becomes e, so "1.5D3" is passed on as "1.5e3",
        // which is 1500.
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == L'+' || text[j] == L'-')) {
            if (text[j] == L'-')
                exponent += '-';
            ++j;
        }
        const std::size_t expDigits = j;
        for (; j < text.size() && IsDigit(text[j]); ++j)
            exponent += static_cast<char>(text[j]);
        if (j > expDigits)
            number += exponent;  // an exponent without digits is not read
    }

    double value = 0.0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone: decide between overflow and underflow by the
        // exponent's sign, as strtod does.
        const bool tiny = number.find("e-") != std::string::npos;
        const bool negative = number.front() == '-';
        value = tiny ? (negative ? -0.0 : 0.0)
                     : (negative ? -std::numeric_limits<double>::infinity()
                                 : std::numeric_limits<double>::infinity());
    }
    return value;
}

std::optional<VARIANT_BOOL> ParseBoolean(std::wstring_view text) {
    if (text == L"0" || win32::EqualsNoCase(text, L"false"))
        return VARIANT_FALSE;
    if (text == L"1" || win32::EqualsNoCase(text, L"true"))
        return VARIANT_TRUE;
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> ParseBytes(std::wstring_view text) {
    // An empty text is refused, so what FormatBytes writes for zero bytes does not parse back.
    if (text.size() < 2 || text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = win32::HexDigitValue(text[i]);
        const int low = win32::HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "1f" gives 1 * 16 + 15 = 31.
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

std::wstring FormatLong(LONG value) {
    return std::to_wstring(value);
}

std::wstring FormatDouble(double value) {
    char buffer[400];  // the largest finite double has 309 integer digits
    // A finite value needs at most 317 characters: sign, 309 digits, point and six decimals. An
    // infinity is written as "inf", which ParseDouble refuses.
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (ec != std::errc())
        return L"0.000000";
    return std::wstring(buffer, end);
}

std::wstring FormatBoolean(VARIANT_BOOL value) {
    // Compares with 0 and not with VARIANT_TRUE, which is -1, so a value of 1 is also "True".
    return value != 0 ? L"True" : L"False";
}

std::wstring FormatBytes(const std::uint8_t* data, std::size_t count) {
    static constexpr wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        // High half first, the order ParseBytes reads: 0x1F gives "1f".
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0F];
    }
    return text;
}

std::string FormatDoubleForLog(double value) {
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (ec != std::errc())
        return "0.";
    std::string text(buffer, end);
    // Marks the text as a floating-point number: 1 becomes "1.", while 1234567 is already
    // "1.23457e+06" and stays. Infinities and NaN get no point.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += '.';
    return text;
}

}  // namespace ke::configuration::value_text
