// Task memory: the allocator that hands memory across component boundaries. Every side of a
// process links this one library, so a block allocated by one side is freed by another.
#include <cstdlib>

#include "platform/com/runtime.h"

KE_COM_API LPVOID CoTaskMemAlloc(SIZE_T cb) {
    // A zero-byte request still gives a distinct, freeable block.
    return std::malloc(cb == 0 ? 1 : cb);
}

KE_COM_API LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
    if (pv == nullptr)
        return CoTaskMemAlloc(cb);
    if (cb == 0) {
        // Shrinking to nothing frees the block; C's realloc leaves this case to the platform.
        std::free(pv);
        return nullptr;
    }
    return std::realloc(pv, cb);
}

KE_COM_API void CoTaskMemFree(LPVOID pv) {
    std::free(pv);
}
