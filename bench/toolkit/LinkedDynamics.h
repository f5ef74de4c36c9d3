// SPDX-License-Identifier: GPL-3.0-or-later
// The chain's fully loaded dynamics for the block form's benches: the expander at -30 dB 1:4 (40 dB range,
// closing in 100 ms, reopening in 10 ms) and the compressor at -24 dB 4:1 (3 dB knee, 10 ms attack, 30 ms
// release), stereo-linked at the chain's oversampled rate, on bursty noise in blocks of the chain's size.
#pragma once

#include "toolkit/DynamicRangeProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace linkeddynamics
{
using Expander = DSPToolkit::DynamicRangeProcessor<double, DSPToolkit::ExpanderGainComputer>;
using Compressor = DSPToolkit::DynamicRangeProcessor<double, DSPToolkit::CompressorGainComputer>;

inline constexpr double kOversampledRate = 96000.0;
inline constexpr int kBlock = 1024; ///< oversampled frames of one 512-frame host block

inline void configure (Expander& e)
{
    e.setPreDetectorsType (0);
    e.gainComputer.useExpanderSlope = true;
    e.gainComputer.threshold = -30.0;
    e.gainComputer.ratio = 4.0;
    e.gainComputer.range = 40.0;
    for (auto& d : e.preDetectors)
    {
        d->setAttackInMs (kOversampledRate, 100.0);
        d->setReleaseInMs (kOversampledRate, 10.0);
    }
}

inline void configure (Compressor& c)
{
    c.setPostDetectorsType (0);
    c.gainComputer.threshold = -24.0;
    c.gainComputer.ratio = 4.0;
    c.gainComputer.knee = 3.0;
    c.gainComputer.halfKnee = 1.5;
    for (auto& d : c.postDetectors)
    {
        d->setAttackInMs (kOversampledRate, 10.0);
        d->setReleaseInMs (kOversampledRate, 30.0);
    }
}

/// Two channels of noise in loud, quiet and near-silent stretches, the right partly the left's.
inline std::vector<double> programme (std::size_t frames)
{
    std::mt19937 rng (4321);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    std::vector<double> v (2 * frames);
    for (std::size_t i = 0; i < frames; ++i)
    {
        const auto section = (i / 3000) % 3;
        const double scale = section == 0 ? 0.8 : section == 1 ? 0.05 : 1e-4;
        v[i] = scale * dist (rng);
        v[frames + i] = 0.5 * v[i] + 0.5 * scale * dist (rng);
    }
    return v;
}

/// Runs processLinkedBlock<V> on successive blocks of the programme; reports the time per frame.
template <typename V, typename Processor> void runLinkedBlocks (benchmark::State& state)
{
    Processor p;
    configure (p);
    constexpr std::size_t kProgramme = 1 << 16;
    const auto input = programme (kProgramme);
    double first[2] = { input[0], input[kProgramme] };
    p.processStereoSample (first[0], first[1], first[0], first[1]); // the detectors' first sample
    std::vector<double> left (kBlock), right (kBlock);
    std::size_t offset = 0;
    for (auto _ : state)
    {
        std::copy_n (input.begin() + std::ptrdiff_t (offset), kBlock, left.begin());
        std::copy_n (input.begin() + std::ptrdiff_t (kProgramme + offset), kBlock, right.begin());
        offset = (offset + kBlock) % (kProgramme - kBlock);
        if (!p.template processLinkedBlock<V> (left.data(), right.data(), kBlock))
            state.SkipWithError ("the set-up has no block form");
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_frame"] = benchmark::Counter (
        double (kBlock), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace linkeddynamics
