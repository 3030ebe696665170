#include "diagnostics/leak_slope.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace ke::diagnostics {

std::optional<LONG> LeastSquaresSlope(std::span<const LONG> samples) noexcept {
    double sx = 0, sxx = 0, sy = 0, sxy = 0;
    LONGLONG i = 0;
    for (const LONG y : samples) {
        sx += static_cast<double>(i);
        sxx += static_cast<double>(i * i);
        sy += static_cast<double>(y);
        sxy += static_cast<double>(i * static_cast<LONGLONG>(y));
        ++i;
    }
    const double n = static_cast<double>(samples.size());
    // Samples 10, 20, 30 give n = 3, sx = 3, sxx = 5, sy = 60, sxy = 80, so d = 15 - 9 = 6 and the
    // slope is (240 - 180) / 6 = 10.
    const double d = n * sxx - sx * sx;
    if (d == 0)
        return std::nullopt;
    const double slope = std::trunc((n * sxy - sx * sy) / d);
    constexpr LONG kMax = std::numeric_limits<LONG>::max();
    constexpr LONG kMin = std::numeric_limits<LONG>::min();
    if (std::isnan(slope))
        return 0;
    // Tested before the cast, because converting a double outside the range of LONG is undefined
    // behaviour.
    if (slope >= static_cast<double>(kMax))
        return kMax;
    if (slope <= static_cast<double>(kMin))
        return kMin;
    return static_cast<LONG>(slope);
}

HeldSlope LeastSquaresSlopeHeld(std::span<const LONG> samples) noexcept {
    // The traps the host enabled (a GNU extension; feholdexcept then masks them all).
    const int unmasked = fegetexcept();
    std::fenv_t host;
    if (std::feholdexcept(&host) != 0)
        return {std::nullopt, true};
    HeldSlope result;
    result.slope = LeastSquaresSlope(samples);
    result.trapped = unmasked != 0 && std::fetestexcept(unmasked) != 0;
    // The host's flags and traps as they were; what the computation raised is dropped, so
    // nothing traps on the way back either.
    std::fesetenv(&host);
    return result;
}

}  // namespace ke::diagnostics
