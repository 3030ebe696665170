// Log levels and the outside library's level masks: level n (1 to 32) is the mask with only
// bit n - 1 set. Level 0, and any level outside 1 to 32, is the mask 0.
#pragma once

#include "platform/com/types.h"

namespace ke::framework {

constexpr LONG LevelMask(LONG level) noexcept {
    if (level < 1 || level > 32)
        return 0;
    return static_cast<LONG>(1u << (level - 1));
}

// The level a mask answers to: 3 when bit 2 is set, else 2 when bit 1 is set, else bit 0.
constexpr LONG LevelFromMask(LONG mask) noexcept {
    if (mask & 4)
        return 3;
    if (mask & 2)
        return 2;
    return mask & 1;
}

static_assert(LevelMask(3) == 4 && LevelMask(32) == static_cast<LONG>(0x80000000u));
static_assert(LevelFromMask(7) == 3 && LevelFromMask(0x10) == 0);

}  // namespace ke::framework
