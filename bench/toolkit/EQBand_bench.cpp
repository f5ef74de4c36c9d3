// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of EQ bands (initialise + process) over a stereo block at the doubled rate, per frame: one band, and
// the chain's full-load setting of eight, in the plain form and in the AVX2 form.
#include "EQBandFormsAvx2.h"
#include "toolkit/EQBand.h"
#include "toolkit/simd/Cpu.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

using DSPToolkit::EQBand;
using DSPToolkit::EQBandSettings;
using DSPToolkit::EQBandType;

namespace
{
enum class Form
{
    plain,
    avx2
};

EQBandSettings oneBand (EQBandType type, int slope)
{
    EQBandSettings settings;
    settings.type = type;
    settings.freq = 1200.0;
    settings.q = 1.2;
    settings.gain = 4.5;
    settings.slope = slope;
    return settings;
}

/// The chain benchmark's full load: the type items in turn (high pass, low shelf, bell, high shelf, low
/// pass), slopes 1 to 4 in turn, corners 1.3 octaves apart from 40 Hz, gains of -4.8 and +4.8 dB by turns:
/// nine sections in all.
std::vector<EQBandSettings> everyBand()
{
    const EQBandType types[] = { EQBandType::kHighPass, EQBandType::kLowShelf, EQBandType::kPeak,
        EQBandType::kHighShelf, EQBandType::kLowPass };
    std::vector<EQBandSettings> bands (8);
    for (int b = 0; b < 8; ++b)
    {
        auto& settings = bands[static_cast<std::size_t> (b)];
        settings.type = types[b % 5];
        settings.freq = 40.0 * std::pow (2.0, b * 1.3);
        settings.gain = b % 2 ? 4.8 : -4.8;
        settings.slope = 1 + b % 4;
    }
    return bands;
}

void EQBandsStereo (benchmark::State& state, std::vector<EQBandSettings> settings, Form form)
{
    if (form == Form::avx2 && !DSPToolkit::simd::cpuRunsAvx2())
    {
        state.SkipWithError ("no AVX2 and FMA here");
        return;
    }
    const int frames = static_cast<int> (state.range (0));
    std::vector<EQBand<double>> bands (settings.size());
    for (auto& band : bands)
        band.setSampleRate (96000.0);
    std::vector<double> source (static_cast<std::size_t> (frames)), left = source, right = source;
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = std::sin (0.03 * double (i));
    double* channels[] { left.data(), right.data() };
    const int numBands = static_cast<int> (bands.size());

    for (auto _ : state)
    {
        // Fresh input each pass so a boosting band cannot run the signal up to infinity.
        std::copy (source.begin(), source.end(), left.begin());
        std::copy (source.begin(), source.end(), right.begin());
        for (std::size_t b = 0; b < bands.size(); ++b)
            bands[b].initialise (settings[b]); // the audio chain re-initialises every band every block
        if (form == Form::avx2)
            morl3bench::avx2::processAll (bands.data(), numBands, channels, 2, frames);
        else
            EQBand<double>::processAll (bands.data(), numBands, channels, 2, frames);
        benchmark::ClobberMemory();
    }
    state.counters["frame"] = benchmark::Counter (
        double (frames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK_CAPTURE (EQBandsStereo, Peak, { oneBand (EQBandType::kPeak, 1) }, Form::plain)->Arg (512);
BENCHMARK_CAPTURE (EQBandsStereo, LowPass4Sections, { oneBand (EQBandType::kLowPass, 4) }, Form::plain)
    ->Arg (512);
BENCHMARK_CAPTURE (EQBandsStereo, EveryBand, everyBand(), Form::plain)->Arg (512);
BENCHMARK_CAPTURE (EQBandsStereo, PeakAvx2, { oneBand (EQBandType::kPeak, 1) }, Form::avx2)->Arg (512);
BENCHMARK_CAPTURE (EQBandsStereo, LowPass4SectionsAvx2, { oneBand (EQBandType::kLowPass, 4) }, Form::avx2)
    ->Arg (512);
BENCHMARK_CAPTURE (EQBandsStereo, EveryBandAvx2, everyBand(), Form::avx2)->Arg (512);
