/*
 * Backs LocalAlloc and LocalFree with the C heap.
 */
#include "platform/win32/local_memory.h"

#include <cstdlib>

#include "platform/com/hresult.h"
#include "platform/win32/last_error.h"

namespace ke::win32 {

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    // A zero-byte request takes one byte, because malloc or calloc of 0 may return null, which
    // here means failure.
    const SIZE_T size = bytes == 0 ? 1 : bytes;
    void* memory = (flags & LMEM_ZEROINIT) != 0 ? std::calloc(1, size) : std::malloc(size);
    if (memory == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return memory;
}

HLOCAL LocalFree(HLOCAL memory) {
    std::free(memory);
    return nullptr;
}

}  // namespace ke::win32
