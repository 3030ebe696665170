// Taking a reference to an object that another thread may be releasing for the last time.
//
// Storages keep uncounted lists of their open children; a child leaves its parent's list only
// in its final release, under the tree's lock. Between its count reaching 0 and that moment it
// is still in the list, so a lookup must not revive it. While it runs its final release the
// object model parks the count at kFinalReleaseCount (see ComObject), which counts as dead too.
#pragma once

#include <atomic>

#include "platform/com/types.h"

namespace ke::storage {

inline constexpr ULONG kFinalReleaseCount = 1u << 30;

// One more reference when the object is alive; false when it is going away.
inline bool TryAddRef(std::atomic<ULONG>& count) noexcept {
    ULONG n = count.load(std::memory_order_acquire);
    do {
        if (n == 0 || n >= kFinalReleaseCount)
            return false;
    } while (!count.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel));
    return true;
}

}  // namespace ke::storage
