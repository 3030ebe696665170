/*
 * Decides whether an encoding name is acceptable by looking it up, ignoring ASCII case, in one
 * fixed table that callers can also list.
 */
#include "platform/xml/encodings.h"

#include <algorithm>
#include <array>

namespace ke::xml {
namespace {

constexpr std::array<std::string_view, 36> kWritable = {
    "UTF-8",        "UTF8",         "UTF-16",       "UTF-16LE",     "UTF-16BE",     "US-ASCII",
    "ASCII",        "ISO-8859-1",   "ISO-8859-2",   "ISO-8859-3",   "ISO-8859-4",   "ISO-8859-5",
    "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",   "ISO-8859-9",   "ISO-8859-10",  "ISO-8859-13",
    "ISO-8859-14",  "ISO-8859-15",  "ISO-8859-16",  "LATIN1",       "WINDOWS-1250", "WINDOWS-1251",
    "WINDOWS-1252", "WINDOWS-1253", "WINDOWS-1254", "WINDOWS-1255", "WINDOWS-1256", "WINDOWS-1257",
    "WINDOWS-1258", "KOI8-R",       "KOI8-U",       "CP1252",       "CP1251",       "CP1250",
};

bool EqualsNoCase(std::string_view a, std::string_view b) noexcept {
    // Only A to Z change, whatever the locale: 'U' (85) becomes 'u' (117), and bytes above 127
    // stay as they are.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    // With both ends given, names of different lengths never match: "CP125" is not accepted as the
    // start of "CP1250".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::span<const std::string_view> WritableEncodings() noexcept {
    return kWritable;
}

bool IsWritableEncoding(std::string_view name) noexcept {
    return std::any_of(kWritable.begin(), kWritable.end(),
                       [&](std::string_view known) { return EqualsNoCase(known, name); });
}

}  // namespace ke::xml
