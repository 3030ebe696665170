// The HRESULTs of data packages, variants and variant configurations. Their texts are in the
// message catalog; none of the data package codes carries inserts.
#pragma once

#include "ke_common/errors/hresults.h"

namespace ke::datapackage {

// A plain XML package (format 1) has neither variants nor a variant configuration.
inline constexpr HRESULT KE_E_DP_PLAIN_PACKAGE = MakeKeHr(0x0802);
inline constexpr HRESULT KE_E_DP_NO_VARIANTS = MakeKeHr(0x0803);
inline constexpr HRESULT KE_E_DP_NO_VARIANT_CONFIGURATION = MakeKeHr(0x0808);
// The packing list names no DCP archive.
inline constexpr HRESULT KE_E_DP_NO_DCP_FILES = MakeKeHr(0x0809);
inline constexpr HRESULT KE_E_DP_NO_PRODUCT_CONFIGURATION = MakeKeHr(0x080A);
// No *.xml stream in any "ProductConfiguration" / "VariantConfiguration" sub-storage.
inline constexpr HRESULT KE_E_DP_NO_PRODUCT_DOCUMENTS = MakeKeHr(0x080B);
inline constexpr HRESULT KE_E_DP_NO_VARIANT_DOCUMENTS = MakeKeHr(0x080C);

// Cleaning a version text; each pair is (first text, second text) of a comparison.
// %1 the character, %2 the text.
inline constexpr HRESULT KE_E_VERSION_FIRST_BAD_CHARACTER = MakeKeHr(0x070B);
inline constexpr HRESULT KE_E_VERSION_SECOND_BAD_CHARACTER = MakeKeHr(0x070C);
// Null, or empty once cleaned; no inserts.
inline constexpr HRESULT KE_E_VERSION_FIRST_EMPTY = MakeKeHr(0x070D);
inline constexpr HRESULT KE_E_VERSION_SECOND_EMPTY = MakeKeHr(0x070E);
// An unpaired "!"; %1 the text as it stood then.
inline constexpr HRESULT KE_E_VERSION_FIRST_UNPAIRED_MARK = MakeKeHr(0x070F);
inline constexpr HRESULT KE_E_VERSION_SECOND_UNPAIRED_MARK = MakeKeHr(0x0710);

static_assert(KE_E_DP_NO_VARIANT_DOCUMENTS == static_cast<HRESULT>(0x840E080Cu));
static_assert(KE_E_VERSION_SECOND_UNPAIRED_MARK == static_cast<HRESULT>(0x840E0710u));

}  // namespace ke::datapackage
