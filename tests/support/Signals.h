// SPDX-License-Identifier: GPL-3.0-or-later
// Test signals shared by the test programs: seeded noise and sample-by-sample runs of a processor.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace morl3test
{
/// Uniform noise in [lo, hi) from std::mt19937: the same samples for the same seed on every run.
inline std::vector<double> seededNoise (std::size_t frames, unsigned seed, double lo, double hi)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (lo, hi);
    std::vector<double> v (frames);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

/// Uniform noise in [-amplitude, amplitude).
inline std::vector<double> seededNoise (std::size_t frames, unsigned seed, double amplitude = 1.0)
{
    return seededNoise (frames, seed, -amplitude, amplitude);
}

/// The outputs of processor.processSample for each input, in order.
template <typename Processor, typename T>
std::vector<T> processEachSample (Processor& processor, const std::vector<T>& input)
{
    std::vector<T> out;
    out.reserve (input.size());
    for (const T x : input)
        out.push_back (processor.processSample (x));
    return out;
}
} // namespace morl3test
