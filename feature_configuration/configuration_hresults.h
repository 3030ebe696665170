// The codes of configuration documents (area 0x07 of the system's facility). Their texts are
// in messages.mc.txt beside this file.
#pragma once

#include "ke_common/errors/hresults.h"

// %1 which parameter ("The path parameter was invalid", "Check input parameters", ...).
inline constexpr HRESULT KE_E_CONFIG_INVALID_ARGUMENT = MakeKeHr(0x0701);
// %1 the path that selects no node (or whose text cannot be read).
inline constexpr HRESULT KE_E_CONFIG_NOT_FOUND = MakeKeHr(0x0702);
// A refused XPath expression adds the engine's reason as the last insert of the three codes
// that such a failure answers (0x0703, 0x0704, 0x0706), written ": <reason>"
// (RefusedSelectionDetail, xml_errors.h).
//
// %1 what went wrong, or no insert; %2 the refusal.
inline constexpr HRESULT KE_E_CONFIG_UNEXPECTED = MakeKeHr(0x0703);
// %1 "string", "attribute", "node" or "array"; %2 the value, name or item; %3 the path;
// %4 the refusal.
inline constexpr HRESULT KE_E_CONFIG_WRITE_FAILED = MakeKeHr(0x0704);
// %1 the path or stream name, %2 the parser's reason.
inline constexpr HRESULT KE_E_CONFIG_PARSE_FAILED = MakeKeHr(0x0705);
// %1 the path (or expression), %2 "Long", "Double", "Boolean", "Bytes" or "Array"; %3 the
// refusal.
inline constexpr HRESULT KE_E_CONFIG_CONVERSION_FAILED = MakeKeHr(0x0706);
inline constexpr HRESULT KE_E_CONFIG_MERGED = MakeKeHr(0x0707);
// %1 the path.
inline constexpr HRESULT KE_E_CONFIG_CREATE_FAILED = MakeKeHr(0x0708);
// %1 the path.
inline constexpr HRESULT KE_E_CONFIG_NO_FILE = MakeKeHr(0x0709);
inline constexpr HRESULT KE_E_CONFIG_NO_DOCUMENT = MakeKeHr(0x070A);
// %1 the path or stream name, %2 the source's element name, %3 the target's.
inline constexpr HRESULT KE_E_CONFIG_ROOT_MISMATCH = MakeKeHr(0x0711);
// %1 the creation failure's text. This parser is made without any step that can fail but
// memory, which answers E_OUTOFMEMORY: nothing raises this code, which the catalog keeps.
inline constexpr HRESULT KE_E_CONFIG_NO_PARSER = MakeKeHr(0x0712);

static_assert(KE_E_CONFIG_NO_DOCUMENT == static_cast<HRESULT>(0x840E070Au));
static_assert(KE_E_CONFIG_NO_PARSER == static_cast<HRESULT>(0x840E0712u));
