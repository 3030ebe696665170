// The HRESULTs of data package access (facility 0x40E, area 0x08). Their texts, with the inserts
// named here, are in the message catalog.
#pragma once

#include "ke_common/errors/hresults.h"

namespace ke::datapackage {

inline constexpr HRESULT KE_E_DP_UNEXPECTED = MakeKeHr(0x0801);
// The selection's codes, none with inserts: the variants are missing or the ProductCode is
// empty; no variant has the ProductCode's name; no search-path folder holds the
// TypeDesignator; several do; the product reports an empty TypeDesignator; the list of
// packages was asked for with an empty search path.
inline constexpr HRESULT KE_E_DP_NO_VARIANT_NAME = MakeKeHr(0x0804);
inline constexpr HRESULT KE_E_DP_VARIANT_NOT_FOUND = MakeKeHr(0x0805);
inline constexpr HRESULT KE_E_DP_NO_PACKAGE_FOUND = MakeKeHr(0x0806);
inline constexpr HRESULT KE_E_DP_SEVERAL_PACKAGES_FOUND = MakeKeHr(0x0807);
inline constexpr HRESULT KE_E_DP_NO_TYPE_DESIGNATOR = MakeKeHr(0x080D);
inline constexpr HRESULT KE_E_DP_NO_SEARCH_PATH = MakeKeHr(0x080E);
// The signature check's verdicts. The callers report 0x840E0812, 0x840E0814 and 0x840E0819 with
// one insert, the signature error text; the others without inserts.
inline constexpr HRESULT KE_E_DP_RAW_SIGNATURE_INVALID = MakeKeHr(0x0810);
inline constexpr HRESULT KE_E_DP_NO_SIGNATURE_ENTRY = MakeKeHr(0x0811);
inline constexpr HRESULT KE_E_DP_FILE_NOT_OPENED = MakeKeHr(0x0812);  // %1 error text
inline constexpr HRESULT KE_E_DP_PACKING_LIST_UNREADABLE = MakeKeHr(0x0813);
inline constexpr HRESULT KE_E_DP_SIGNATURES_INVALID = MakeKeHr(0x0814);  // %1 error text
inline constexpr HRESULT KE_E_DP_SIGNATURE_FILE_UNFIT = MakeKeHr(0x0815);
inline constexpr HRESULT KE_E_DP_NO_XML_PARSER = MakeKeHr(0x0816);
inline constexpr HRESULT KE_E_DP_OWN_SIGNATURE_NAME_CASE = MakeKeHr(0x0817);
inline constexpr HRESULT KE_E_DP_NO_SIGNATURE_FILE = MakeKeHr(0x0818);
inline constexpr HRESULT KE_E_DP_SIGNED_FILE_EMPTY = MakeKeHr(0x0819);  // %1 error text
// Reported (error information and log) when the check of a packing list ends early because of
// an exception; the check's verdict is then 0x840E0813. %1 the packing list, %2 the reason.
inline constexpr HRESULT KE_E_DP_CHECK_BROKEN_OFF = MakeKeHr(0x0820);

static_assert(KE_E_DP_NO_SEARCH_PATH == static_cast<HRESULT>(0x840E080Eu));
static_assert(KE_E_DP_FILE_NOT_OPENED == static_cast<HRESULT>(0x840E0812u));
static_assert(KE_E_DP_SIGNED_FILE_EMPTY == static_cast<HRESULT>(0x840E0819u));

}  // namespace ke::datapackage
