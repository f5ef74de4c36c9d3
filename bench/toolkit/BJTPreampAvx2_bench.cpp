// SPDX-License-Identifier: GPL-3.0-or-later
// Both BJT circuits in the form built for AVX2 (this file is built for AVX2 and FMA), two frames at a time as
// the chain runs them, on inputs that move slowly and fast: ns per frame.
#include "DriveBench.h"
#include "toolkit/BJTPreamp.h"
#include "toolkit/simd/Cpu.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <vector>

namespace
{
namespace simd = DSPToolkit::simd;
using morl3bench::kRate;

std::vector<double> noise (double peak)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> uniform (-peak, peak);
    std::vector<double> v (morl3bench::kFrames);
    for (double& x : v)
        x = uniform (rng);
    return v;
}

std::vector<double> quietSine()
{
    auto v = morl3bench::driveSignal();
    for (double& x : v)
        x *= 0.25;
    return v;
}

/// The right channel gets the input reversed. The step's cost must not depend on how fast the input moves.
void bjtAvx2 (benchmark::State& state, std::vector<double> (*signal)())
{
    if (!simd::cpuRunsAvx2())
    {
        state.SkipWithError ("no AVX2 and FMA here");
        return;
    }
    DSPToolkit::BJTPreamp<double> left (22.0), right (22.0);
    left.prepare (kRate);
    right.prepare (kRate);
    const auto input = signal();
    for (auto _ : state)
    {
        DSPToolkit::BJTPreampStereoAvx2 both;
        both.begin (left, right);
        for (std::size_t n = 0; n + 2 <= input.size(); n += 2)
        {
            const std::size_t m = input.size() - 2 - n;
            benchmark::DoNotOptimize (
                both.processTwo (simd::F64x4::of (input[n], input[m + 1], input[n + 1], input[m])));
        }
        both.end();
    }
    morl3bench::setFrameCounter (state);
}

const bool kRegistered = []
{
    benchmark::RegisterBenchmark ("BJTPreampStereoAvx2/sine", bjtAvx2, morl3bench::driveSignal);
    benchmark::RegisterBenchmark ("BJTPreampStereoAvx2/quietSine", bjtAvx2, quietSine);
    benchmark::RegisterBenchmark ("BJTPreampStereoAvx2/noise", bjtAvx2, [] { return noise (1.0); });
    benchmark::RegisterBenchmark ("BJTPreampStereoAvx2/loudNoise", bjtAvx2, [] { return noise (4.0); });
    return true;
}();
} // namespace
