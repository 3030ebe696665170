/*
 * Turns the text of a stored CRC-32 into a number in one left-to-right pass. A single index moves
 * over white space, sign, prefix and digits in turn, so the order of the steps is the accepted
 * grammar. HexValue decides both whether a prefix counts and where the digits stop.
 */
#include "crypto/crc_text.h"

namespace ke::crypto {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::uint32_t ParseCrcText(std::string_view text) {
    if (auto zero = text.find('\0'); zero != std::string_view::npos) {
        text = text.substr(0, zero);
    }
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // "0x" is a prefix only when a digit follows; otherwise the "0" alone is the number.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        HexValue(text[i + 2]) >= 0) {
        i += 2;
    }
    std::uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        int d = HexValue(text[i]);
        if (d < 0) {
            break;
        }
        // Because value is capped at 0xFFFFFFFF after each step, it reaches at most 0xFFFFFFFFF
        // here, well inside 64 bits.
        value = value * 16 + static_cast<unsigned>(d);
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;  // keeps the loop bounded; the rest only confirms overflow
        }
    }
    if (overflow) {
        return 0xFFFFFFFFu;
    }
    const auto v = static_cast<std::uint32_t>(value);
    // Unsigned subtraction wraps, so "-1" gives 0xFFFFFFFF.
    return negative ? 0u - v : v;
}

}  // namespace ke::crypto
