// The leak estimate of the memory monitor: the least-squares slope of the samples over their
// position in the history (x_i = i, oldest first), in bytes per sample.
#pragma once

#include <optional>
#include <span>

#include "platform/com/types.h"

namespace ke::diagnostics {

// With n = samples.size():
//     slope = (n·Σx·y − Σx·Σy) / (n·Σx² − (Σx)²)
// the sums in double precision, each product formed exactly in 64-bit integers. The result is
// the slope truncated toward zero and saturated to the 32-bit range (a history whose values
// jump across most of that range has a slope beyond it). nullopt when the denominator is 0,
// which fewer than two samples give.
std::optional<LONG> LeastSquaresSlope(std::span<const LONG> samples) noexcept;

// LeastSquaresSlope with the floating-point environment held: no exception traps while it
// runs, and the caller's environment (its flags and the exceptions it unmasked) is back as it
// was afterwards. `trapped` tells that an exception the caller had unmasked was raised, which
// would have stopped the host; the slope is not to be used then.
struct HeldSlope {
    std::optional<LONG> slope;
    bool trapped = false;
};
HeldSlope LeastSquaresSlopeHeld(std::span<const LONG> samples) noexcept;

}  // namespace ke::diagnostics
