// SPDX-License-Identifier: GPL-3.0-or-later
// Test signals shared by the test programs: seeded noise and sample-by-sample runs of a processor.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <utility>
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

/// `signal` scaled so that its largest magnitude is `peak` (a silent signal stays silent).
inline std::vector<double> scaledToPeak (std::vector<double> signal, double peak)
{
    double largest = 0.0;
    for (const double v : signal)
        largest = std::max (largest, std::abs (v));
    if (largest > 0.0)
        for (double& v : signal)
            v *= peak / largest;
    return signal;
}

/** Pink noise, 3 dB less power per octave (within 0.1 dB from 10 Hz to 20 kHz at 44.1 and 48 kHz):
    seededNoise() through a sum of one-pole low passes, scaled to peak at `peak`. */
inline std::vector<double> seededPinkNoise (std::size_t frames, unsigned seed, double peak)
{
    // Poles and weights of the sum; the last term is the white input itself.
    constexpr double kPole[6] = { 0.99886, 0.99332, 0.969, 0.8665, 0.55, -0.7616 };
    constexpr double kWeight[6] = { 0.0555179, 0.0750759, 0.153852, 0.3104856, 0.5329522, -0.016898 };
    constexpr double kDirect = 0.5362, kDelayed = 0.115926;
    std::vector<double> v = seededNoise (frames, seed);
    double memory[6] {}, delayed = 0.0;
    for (double& x : v)
    {
        const double white = x;
        double sum = kDirect * white + delayed;
        for (int k = 0; k < 6; ++k)
        {
            memory[k] = kPole[k] * memory[k] + kWeight[k] * white;
            sum += memory[k];
        }
        delayed = kDelayed * white;
        x = sum;
    }
    return scaledToPeak (std::move (v), peak);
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
