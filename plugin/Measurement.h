// SPDX-License-Identifier: GPL-3.0-or-later
// How long the gain-staging and auto-match assistants listen, shared by the idle hook and the overlays.
#pragma once

#include <algorithm>

namespace BrisvaleAudio
{
/** The measurement window in idle ticks (the framework's idle timer runs every 20 ms, 50 ticks a second),
    and the whole seconds an overlay counts down while a measurement runs. */
struct MeasurementWindow
{
    int ticks; ///< the tick that ends a measurement
    int ticksPerSecond; ///< idle ticks per second

    /// Seconds left, rounded up, never below 1: 3, 2, 1 over a 150-tick window.
    constexpr int countdownSeconds (int elapsedTicks) const noexcept
    {
        return std::max (1, (ticks + ticksPerSecond - 1 - elapsedTicks) / ticksPerSecond);
    }
};

/// 3 s, as the assistants' help texts promise.
inline constexpr MeasurementWindow kMeasurementWindow { 150, 50 };
static_assert (
    kMeasurementWindow.countdownSeconds (0) == 3 && kMeasurementWindow.countdownSeconds (149) == 1);
} // namespace BrisvaleAudio
