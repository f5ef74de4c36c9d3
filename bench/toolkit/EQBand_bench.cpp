// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of one EQ band (initialise + process) over a stereo block at the doubled rate, per frame.
#include "toolkit/EQBand.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

using DSPToolkit::EQBand;
using DSPToolkit::EQBandSettings;
using DSPToolkit::EQBandType;

namespace
{
void EQBandStereo (benchmark::State& state, EQBandType type, int slope)
{
    const int frames = static_cast<int> (state.range (0));
    EQBand<double> band;
    band.setSampleRate (96000.0);
    EQBandSettings settings;
    settings.type = type;
    settings.freq = 1200.0;
    settings.q = 1.2;
    settings.gain = 4.5;
    settings.slope = slope;
    std::vector<double> source (static_cast<std::size_t> (frames)), left = source, right = source;
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = std::sin (0.03 * double (i));
    double* channels[] { left.data(), right.data() };

    for (auto _ : state)
    {
        // Fresh input each pass so a boosting band cannot run the signal up to infinity.
        std::copy (source.begin(), source.end(), left.begin());
        std::copy (source.begin(), source.end(), right.begin());
        band.initialise (settings); // the audio chain re-initialises every band every block
        band.process (channels, 2, frames);
        benchmark::ClobberMemory();
    }
    state.counters["frame"] = benchmark::Counter (
        double (frames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK_CAPTURE (EQBandStereo, Peak, EQBandType::kPeak, 1)->Arg (512);
BENCHMARK_CAPTURE (EQBandStereo, LowPass4Sections, EQBandType::kLowPass, 4)->Arg (512);
