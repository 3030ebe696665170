// The storages' own HRESULTs (facility 0x40E, area 0x09). Their texts, with the inserts named
// here, are in the message catalog.
#pragma once

#include "ke_common/errors/hresults.h"

namespace ke::storage {

inline constexpr HRESULT KE_E_STG_PATH_EXISTS = MakeKeHr(0x0900);     // %1 path
inline constexpr HRESULT KE_E_STG_CANNOT_CREATE = MakeKeHr(0x0901);   // %1 path
inline constexpr HRESULT KE_E_STG_PATH_NOT_FOUND = MakeKeHr(0x0902);  // %1 path
inline constexpr HRESULT KE_E_STG_STORAGE_EXISTS = MakeKeHr(0x0903);  // %1 name, %2 storage
inline constexpr HRESULT KE_E_STG_NO_STORAGE = MakeKeHr(0x0904);      // %1 name, %2 storage
inline constexpr HRESULT KE_E_STG_STREAM_EXISTS = MakeKeHr(0x0905);   // %1 name, %2 storage
inline constexpr HRESULT KE_E_STG_NO_STREAM = MakeKeHr(0x0906);       // %1 name, %2 storage
inline constexpr HRESULT KE_E_STG_NAME_IN_USE = MakeKeHr(0x0907);     // %1 new name, %2 storage
inline constexpr HRESULT KE_E_STG_ELEMENT_OPEN = MakeKeHr(0x0908);    // %1 old name, %2 storage
inline constexpr HRESULT KE_E_STG_NO_ELEMENT = MakeKeHr(0x0909);      // %1 name, %2 storage
inline constexpr HRESULT KE_E_STG_COPY_INTO_SELF = MakeKeHr(0x0910);  // %1 storage
inline constexpr HRESULT KE_E_STG_COPY_ONTO_SELF = MakeKeHr(0x0911);  // %1 storage
inline constexpr HRESULT KE_E_STM_NEGATIVE_SEEK = MakeKeHr(0x0912);   // %1 stream, %2 root
inline constexpr HRESULT KE_E_STM_BAD_ORIGIN = MakeKeHr(0x0913);      // %1 stream, %2 root
inline constexpr HRESULT KE_E_STM_COPY_AT_END = MakeKeHr(0x0914);     // %1 stream, %2 root
inline constexpr HRESULT KE_E_STM_FILE_ACCESS = MakeKeHr(0x0916);     // the full path
inline constexpr HRESULT KE_E_STG_REMOVE_FAILED = MakeKeHr(0x0917);   // %1 name, %2 storage

static_assert(KE_E_STG_NO_STORAGE == static_cast<HRESULT>(0x840E0904u));
static_assert(KE_E_STG_REMOVE_FAILED == static_cast<HRESULT>(0x840E0917u));

}  // namespace ke::storage
