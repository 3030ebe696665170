/*
 * Builds complete log lines as strings and keeps no state between calls. Both line formatters
 * start from the timestamp and end with a line feed, so a caller can append the result to the log
 * as it is. For write calls the kind selects the middle fields, and name and text are escaped;
 * event lines take kind and detail unescaped, so those must not contain tabs or line breaks of
 * their own.
 */
#include "hesk/log_format.h"

#include <cstdio>
#include <ctime>

namespace hesk {

std::string FormatTimestamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    gmtime_r(&now.tv_sec, &parts);
    char buffer[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. Milliseconds are cut, not
    // rounded: 678900000 ns gives 678.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
                  parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                  parts.tm_min, parts.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
    return buffer;
}

std::string EscapeField(const char* text) {
    std::string out;
    if (!text)
        return out;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
            // The backslash itself is doubled so that a literal backslash followed by t stays
            // distinct from an escaped tab.
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += *p;
                break;
        }
    }
    return out;
}

namespace {

const char* KindName(LineKind kind) {
    switch (kind) {
        case LineKind::kText:
            return "TEXT";
        case LineKind::kValue:
            return "VALUE";
        case LineKind::kScope:
            return "SCOPE";
        case LineKind::kBytes:
            return "BYTES";
        case LineKind::kBytesValue:
            return "BYTESVALUE";
    }
    return "TEXT";
}

std::string HexBytes(const BYTE* data, LONG count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // The prefix is the count even when data is null: count 3 without data gives "3:", a negative
    // count "0:", and the bytes 0A FF give "2:0aff".
    std::string out = std::to_string(count > 0 ? count : 0) + ":";
    for (LONG i = 0; data && i < count; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0x0F];
    }
    return out;
}

}  // namespace

std::string FormatWriteLine(const LineFields& f) {
    char mask[16];
    // The cast to unsigned makes a negative mask print as its bit pattern: -1 becomes 0xFFFFFFFF.
    std::snprintf(mask, sizeof mask, "0x%08X", static_cast<unsigned>(static_cast<DWORD>(f.mask)));
    std::string line = FormatTimestamp();
    line += '\t';
    line += KindName(f.kind);
    line += "\tmask=";
    line += mask;
    line += "\tsource=" + std::to_string(f.source);
    line += "\tname=" + EscapeField(f.name);
    switch (f.kind) {
        case LineKind::kValue:
            line += "\tvalue=" + std::to_string(f.value);
            break;
        case LineKind::kScope:
            line += "\tflag=" + std::to_string(f.value);
            break;
        case LineKind::kBytes:
            line += "\tbytes=" + HexBytes(f.data, f.count);
            break;
        case LineKind::kBytesValue:
            line += "\tvalue=" + std::to_string(f.value);
            line += "\tbytes=" + HexBytes(f.data, f.count);
            break;
        case LineKind::kText:
            break;
    }
    line += "\ttext=" + EscapeField(f.text);
    line += '\n';
    return line;
}

std::string FormatEventLine(std::string_view kind, std::string_view detail) {
    std::string line = FormatTimestamp();
    line += '\t';
    line += kind;
    if (!detail.empty()) {
        line += '\t';
        line += detail;
    }
    line += '\n';
    return line;
}

}  // namespace hesk
