// SPDX-License-Identifier: GPL-3.0-or-later
// Drive models at 96 kHz: ns per frame, called directly and through the interface as the audio chain does.
#include "DriveBench.h"
#include "toolkit/BJTPreamp.h"
#include "toolkit/JFETShaper.h"
#include "toolkit/PolettiTape.h"
#include "toolkit/Triode12AX7.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
using morl3bench::driveSignal;
using morl3bench::kFrames;
using morl3bench::kRate;
using morl3bench::setFrameCounter;

template <typename Shaper, typename... Args> void concrete (benchmark::State& state, Args... args)
{
    Shaper shaper (args...);
    shaper.prepare (kRate);
    const auto input = driveSignal();
    for (auto _ : state)
        for (const double x : input)
            benchmark::DoNotOptimize (shaper.processSample (x));
    setFrameCounter (state);
}

template <typename Shaper, typename... Args> void viaInterface (benchmark::State& state, Args... args)
{
    std::unique_ptr<DSPToolkit::IWaveShaper<double>> shaper = std::make_unique<Shaper> (args...);
    shaper->prepare (kRate);
    const auto input = driveSignal();
    for (auto _ : state)
        for (const double x : input)
            benchmark::DoNotOptimize (shaper->processSample (x));
    setFrameCounter (state);
}

// As the chain runs them: a left and a right instance behind the interface, left first for each frame.
template <typename Shaper, typename... Args> void stereoViaInterface (benchmark::State& state, Args... args)
{
    std::unique_ptr<DSPToolkit::IWaveShaper<double>> left = std::make_unique<Shaper> (args...);
    std::unique_ptr<DSPToolkit::IWaveShaper<double>> right = std::make_unique<Shaper> (args...);
    left->prepare (kRate);
    right->prepare (kRate);
    const auto input = driveSignal();
    for (auto _ : state)
        for (const double x : input)
        {
            benchmark::DoNotOptimize (left->processSample (x));
            benchmark::DoNotOptimize (right->processSample (-0.5 * x));
        }
    setFrameCounter (state);
}

void bjtReset (benchmark::State& state)
{
    DSPToolkit::BJTPreamp<double> bjt (22.0);
    bjt.prepare (kRate);
    for (auto _ : state)
    {
        bjt.reset();
        benchmark::DoNotOptimize (bjt.processSample (0.0));
    }
}

// The tape's DC blockers decay geometrically on silence and reach subnormal values about six seconds
// after a loud burst; without flush-to-zero this costs far more per frame than the steady benchmark.
void tapeSilenceAfterBurst (benchmark::State& state)
{
    DSPToolkit::PolettiTape<double> tape;
    tape.prepare (kRate);
    for (const double x : driveSignal())
        tape.processSample (x * 10.0);
    for (int n = 0; n < static_cast<int> (7.0 * kRate); ++n)
        tape.processSample (0.0);
    for (auto _ : state)
        for (int n = 0; n < kFrames; ++n)
            benchmark::DoNotOptimize (tape.processSample (0.0));
    setFrameCounter (state);
}

// Registered by name: the macros cannot take template arguments with commas or angle brackets.
const bool kRegistered = []
{
    using namespace DSPToolkit;
    benchmark::RegisterBenchmark ("Triode12AX7/direct", concrete<Triode12AX7<double>>);
    benchmark::RegisterBenchmark ("PolettiTape/direct", concrete<PolettiTape<double>>);
    benchmark::RegisterBenchmark ("JFETShaper/direct", concrete<JFETShaper<double>>);
    benchmark::RegisterBenchmark ("BJTPreamp/direct", concrete<BJTPreamp<double>, double>, 22.0);
    benchmark::RegisterBenchmark ("Triode12AX7/interface", viaInterface<Triode12AX7<double>>);
    benchmark::RegisterBenchmark ("PolettiTape/interface", viaInterface<PolettiTape<double>>);
    benchmark::RegisterBenchmark ("JFETShaper/interface", viaInterface<JFETShaper<double>>);
    benchmark::RegisterBenchmark ("BJTPreamp/interface", viaInterface<BJTPreamp<double>, double>, 22.0);
    benchmark::RegisterBenchmark ("Triode12AX7/stereo", stereoViaInterface<Triode12AX7<double>>);
    benchmark::RegisterBenchmark ("PolettiTape/stereo", stereoViaInterface<PolettiTape<double>>);
    benchmark::RegisterBenchmark ("JFETShaper/stereo", stereoViaInterface<JFETShaper<double>>);
    benchmark::RegisterBenchmark ("BJTPreamp/stereo", stereoViaInterface<BJTPreamp<double>, double>, 22.0);
    benchmark::RegisterBenchmark ("BJTPreamp/reset", bjtReset);
    benchmark::RegisterBenchmark ("PolettiTape/silenceAfterBurst", tapeSilenceAfterBurst);
    return true;
}();
} // namespace
