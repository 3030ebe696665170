// SwVersion texts of packing lists: dotted decimal numbers such as "1.10.0", compared part by
// part as unsigned numbers of any length, missing parts counting as 0 (1.2 equals 1.2.0 and
// 01.2; 1.10 is newer than 1.9).
#pragma once

#include <exception>

#include "platform/atl/com_bstr.h"

namespace ke::datapackage {

// The first, or the second, text given to CompareSwVersions is not a valid SwVersion.
class CFirstSwVersionInvalidException : public std::exception {};
class CSecondSwVersionInvalidException : public std::exception {};

// -1 when the first is newer, 0 when both are equal, 1 when the second is newer. Throws the
// exception of the first invalid text.
int CompareSwVersions(BSTR first, BSTR second);

// S_OK with the text's SwVersion: characters other than digits dropped at both ends, then
// digits and single dots only. E_INVALIDARG for an empty text, an empty rest, "..", or another
// character inside ("V 1.2.3 beta" gives "1.2.3"; "1..2", "1.2-3" and "beta" are invalid).
HRESULT ValidateSwVersion(BSTR text, CComBSTR& cleaned);

}  // namespace ke::datapackage
