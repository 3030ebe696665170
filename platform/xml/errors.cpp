/*
 * Composes the message of a parse error from its place and reason.
 */
#include "platform/xml/errors.h"

#include "platform/win32/codepage.h"

namespace ke::xml {

// The base is initialised first, so reason is still whole when the message reads it.
ParseError::ParseError(std::wstring reason, int line, int column)
    : std::runtime_error("XML parse error at line " + std::to_string(line) + ", column " +
                         std::to_string(column) + ": " + win32::WideToUtf8(reason)),
      reason_(std::move(reason)),
      line_(line),
      column_(column) {}

}  // namespace ke::xml
