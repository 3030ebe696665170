// The log file format of the log library stand-in: one line per call, UTF-8, '\n'-terminated,
// fields separated by a tab. Every line starts with the time (UTC, milliseconds) and the kind;
// the fields that follow by kind:
//
//   <time>  TEXT        mask=0x00000004  source=32  name=<name>  text=<text>
//   <time>  VALUE       mask=...  source=...  name=...  value=<n>  text=...
//   <time>  SCOPE       mask=...  source=...  name=...  flag=<n>  text=...
//   <time>  BYTES       mask=...  source=...  name=...  bytes=<count>:<hex>  text=...
//   <time>  BYTESVALUE  mask=...  source=...  name=...  value=<n>  bytes=...  text=...
//   <time>  START       file=<path of the log file>
//   <time>  STOP
//   <time>  OPTION5     value=<n>        (OPTION6 likewise)
//
// <time> is written as 2025-01-02T03:04:05.678Z; mask is the level mask of the line in eight
// upper-case hex digits; source, value and flag are signed decimal; bytes are lower-case hex, two
// digits per byte. In name and text a backslash, tab, line feed and carriage return are written as
// \\, \t, \n and \r, so a line never breaks; a null name or text is written empty.
//
// A line is written only while the log is started (between StartLog and StopLog) and only
// when its mask shares a bit with the manager's level mask (all bits set at first).
#pragma once

#include <string>
#include <string_view>

#include "platform/com/types.h"

namespace hesk {

enum class LineKind { kText, kValue, kScope, kBytes, kBytesValue };

struct LineFields {
    LineKind kind = LineKind::kText;
    LONG mask = 0;
    LONG source = 0;
    const char* name = nullptr;
    const char* text = nullptr;
    LONG value = 0;  // kValue, kBytesValue: the value; kScope: the flag
    const BYTE* data = nullptr;
    LONG count = 0;
};

// "2025-01-02T03:04:05.678Z", the current time.
std::string FormatTimestamp();
// Name and text escaped as the format above says.
std::string EscapeField(const char* text);
// One whole line of a write call, with its line end.
std::string FormatWriteLine(const LineFields& fields);
// One whole line of a log event (START, STOP, OPTION5, ...) with optional "key=value" detail.
std::string FormatEventLine(std::string_view kind, std::string_view detail = {});

}  // namespace hesk
