// LocalAlloc/LocalFree: the allocator of buffers that FormatMessage hands out with
// FORMAT_MESSAGE_ALLOCATE_BUFFER.
#pragma once

#include "platform/com/types.h"
#include "platform/win32/handle.h"

namespace ke::win32 {

inline constexpr UINT LMEM_FIXED = 0x0000;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;
inline constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// null with ERROR_NOT_ENOUGH_MEMORY on failure.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
// Returns null on success (null is accepted).
HLOCAL LocalFree(HLOCAL memory);

}  // namespace ke::win32
