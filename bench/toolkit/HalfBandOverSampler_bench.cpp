// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of one 2x up + down pass over a stereo block, per base-rate frame.
#include "toolkit/HalfBandOverSampler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>

namespace
{
void HalfBandUpDownStereo (benchmark::State& state)
{
    const auto frames = static_cast<std::size_t> (state.range (0));
    DSPToolkit::HalfBandOverSampler<double, 8> os (2, DSPToolkit::HalfBandCoefs::C94);
    DSPToolkit::MultiChannelBuffer<double> in, up, down;
    in.resize (2, frames);
    // The upsampled buffer holds twice the input's frames, as the 2x rate needs.
    up.resize (2, 2 * frames);
    down.resize (2, frames);
    for (std::size_t ch = 0; ch < 2; ++ch)
        for (std::size_t i = 0; i < frames; ++i)
            in[ch][i] = std::sin (0.01 * double (i) + double (ch));

    for (auto _ : state)
    {
        os.upsample (in, up);
        os.downsample (up, down);
        benchmark::DoNotOptimize (down[0]);
        benchmark::ClobberMemory();
    }
    // Counted per base-rate frame (512 per pass), not per upsampled frame.
    state.counters["frame"] = benchmark::Counter (
        double (frames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (HalfBandUpDownStereo)->Arg (512);
