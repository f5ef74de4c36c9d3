// SPDX-License-Identifier: GPL-3.0-or-later
// The drive models' benchmark input at 96 kHz and their per-frame counter.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace morl3bench
{
inline constexpr double kRate = 96000.0;
inline constexpr int kFrames = 960;

inline std::vector<double> driveSignal()
{
    // 220 Hz at a drive gain of about +12 dB, well into every model's curve.
    std::vector<double> v (kFrames);
    for (int n = 0; n < kFrames; ++n)
        v[std::size_t (n)] = 4.0 * std::sin (2.0 * std::numbers::pi * 220.0 * n / kRate);
    return v;
}

inline void setFrameCounter (benchmark::State& state)
{
    // Seconds per frame (shown with an SI prefix, e.g. 12.3n = 12.3 ns).
    const double frames = double (state.iterations()) * kFrames;
    state.counters["per_frame"]
        = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace morl3bench
