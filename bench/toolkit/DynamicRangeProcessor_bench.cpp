// SPDX-License-Identifier: GPL-3.0-or-later
// Per-frame cost of the expander and compressor (stereo, linked, with their detectors) at 96 kHz.
#include "LinkedDynamics.h"
#include "toolkit/DynamicRangeProcessor.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>
#include <xmmintrin.h>

namespace
{
// The detectors' attack and release times are converted at this rate, and one timed block is 1024
// frames.
constexpr double kRate = 96000.0;
constexpr int kFrames = 1024;

using Expander = DSPToolkit::DynamicRangeProcessor<double, DSPToolkit::ExpanderGainComputer>;
using Compressor = DSPToolkit::DynamicRangeProcessor<double, DSPToolkit::CompressorGainComputer>;

// Noise with loud, quiet and near-silent stretches so detectors pass through every phase.
std::vector<double> programme (std::size_t frames, double scale = 1.0)
{
    // The seed is fixed, so every run and every benchmark sees the same samples.
    std::mt19937 rng (1234);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    std::vector<double> v (2 * frames);
    for (std::size_t i = 0; i < v.size(); ++i)
    {
        // The section comes from the interleaved index, so both samples of a frame share it. Each
        // section is 4096 samples (2048 frames) and peaks at 0.8, 0.05 and 1e-4 in turn, roughly
        // −2, −26 and −80 dBFS.
        const auto section = (i / 4096) % 3;
        v[i] = scale * dist (rng) * (section == 0 ? 0.8 : section == 1 ? 0.05 : 1e-4);
    }
    return v;
}

template <typename Processor>
void runFrames (benchmark::State& state, Processor& p, const std::vector<double>& input)
{
    std::vector<double> block (2 * kFrames);
    std::size_t offset = 0;
    for (auto _ : state)
    {
        std::copy_n (input.begin() + std::ptrdiff_t (offset), block.size(), block.begin());
        // Offsets step by whole blocks and wrap before a block would run past the end. For 65536
        // frames the modulus is 131072 − 2048 = 129024, which is 63 blocks, so offsets cycle 0,
        // 2048 … 126976 and stay even, keeping left and right aligned.
        offset = (offset + block.size()) % (input.size() - block.size());
        for (int j = 0; j < kFrames; ++j)
        {
            double& l = block[std::size_t (2 * j)];
            double& r = block[std::size_t (2 * j + 1)];
            // The same references serve as inputs and outputs, so each frame is processed in
            // place, and the next iteration copies fresh input over the result.
            p.processStereoSample (l, r, l, r);
        }
        // Marks the block as read and memory as written, so the compiler cannot drop the
        // processing as unused.
        benchmark::DoNotOptimize (block.data());
        benchmark::ClobberMemory();
    }
    // Reported as time per frame (the inverse of the frame rate).
    state.counters["per_frame"] = benchmark::Counter (
        double (kFrames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void configureExpander (Expander& e, double threshold)
{
    e.setPreDetectorsType (0);
    e.gainComputer.useExpanderSlope = true;
    e.gainComputer.threshold = threshold;
    e.gainComputer.ratio = 4.0;
    e.gainComputer.range = 60.0;
    for (auto& d : e.preDetectors)
    {
        d->setAttackInMs (kRate, 100.0); // closing
        d->setReleaseInMs (kRate, 1.0); // opening
    }
}

void configureCompressor (Compressor& c, double threshold, double releaseMs = 100.0)
{
    c.setPostDetectorsType (0);
    c.gainComputer.threshold = threshold;
    c.gainComputer.ratio = 4.0;
    c.gainComputer.knee = 6.0;
    // halfKnee is set next to knee at half its width, matching the chain's compressor set-up (3
    // and 1.5).
    c.gainComputer.halfKnee = 3.0;
    for (auto& d : c.postDetectors)
    {
        d->setAttackInMs (kRate, 5.0);
        d->setReleaseInMs (kRate, releaseMs);
    }
}

void BM_ExpanderActive (benchmark::State& state)
{
    Expander e;
    // At −40 dB the near-silent stretches (peaks near −80 dBFS) lie below the threshold and the
    // louder ones above it, so the input crosses it both ways.
    configureExpander (e, -40.0);
    runFrames (state, e, programme (1 << 16));
}
BENCHMARK (BM_ExpanderActive);

// The plug-in's "Expander Active" off: threshold -100, the expander runs but never acts.
void BM_ExpanderBypassedByThreshold (benchmark::State& state)
{
    Expander e;
    configureExpander (e, -100.0);
    runFrames (state, e, programme (1 << 16));
}
BENCHMARK (BM_ExpanderBypassedByThreshold);

void BM_CompressorActive (benchmark::State& state)
{
    Compressor c;
    configureCompressor (c, -30.0);
    runFrames (state, c, programme (1 << 16));
}
BENCHMARK (BM_CompressorActive);

void BM_CompressorBelowThreshold (benchmark::State& state)
{
    Compressor c;
    configureCompressor (c, 0.0);
    // With scale 0.5 the loudest peak is 0.5 × 0.8 = 0.4, about −8 dBFS, so every sample stays at
    // least 8 dB under the 0 dB threshold.
    runFrames (state, c, programme (1 << 16, 0.5));
}
BENCHMARK (BM_CompressorBelowThreshold);

// Silence after a loud burst: the post-detector's release decays into subnormals and, without
// flush-to-zero, stays on the smallest one. Arg 1 runs with FTZ/DAZ on, as the plug-in's callback does.
void BM_CompressorSilenceAfterBurst (benchmark::State& state)
{
    const bool flush = state.range (0) != 0;
    // The control word is saved here and restored at the end, so the mode set here does not carry
    // into later benchmarks in the same process.
    const unsigned saved = _mm_getcsr();
    if (flush)
        _mm_setcsr (saved | 0x8040);
    Compressor c;
    configureCompressor (c, -30.0, 1.0);
    // 200000 frames is about 2.1 s at 96 kHz. The first 4800 frames (50 ms) get full-scale noise
    // and the rest stay zero, so the 1 ms release has long decayed before timing starts.
    std::vector<double> warmUp (2 * 200000, 0.0);
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    for (std::size_t i = 0; i < 2 * 4800; ++i)
        warmUp[i] = dist (rng);
    for (std::size_t i = 0; i < warmUp.size(); i += 2)
        c.processStereoSample (warmUp[i], warmUp[i + 1], warmUp[i], warmUp[i + 1]);
    // Reports the gain in dB the processor reached after the warm-up, shown next to the timing.
    state.counters["gain_db"] = c.lastGainDb[0];
    runFrames (state, c, std::vector<double> (2 * 8 * kFrames, 0.0));
    _mm_setcsr (saved);
}
BENCHMARK (BM_CompressorSilenceAfterBurst)->Arg (0)->Arg (1);

void BM_ExpanderSilenceAfterBurst (benchmark::State& state)
{
    Expander e;
    configureExpander (e, -40.0);
    // 4800 frames of programme give 2048 loud frames, 2048 quiet frames and then 704 near-silent
    // ones; resize then pads with silence up to 200000 frames.
    std::vector<double> warmUp = programme (4800);
    warmUp.resize (2 * 200000, 0.0);
    for (std::size_t i = 0; i < warmUp.size(); i += 2)
        e.processStereoSample (warmUp[i], warmUp[i + 1], warmUp[i], warmUp[i + 1]);
    runFrames (state, e, std::vector<double> (2 * 8 * kFrames, 0.0));
}
BENCHMARK (BM_ExpanderSilenceAfterBurst);

} // namespace

// The block form in its plain lanes, with the chain's fully loaded settings.
namespace
{
template <typename Processor> void BM_LinkedBlockPlain (benchmark::State& state)
{
    // V = double selects the plain lanes, and runLinkedBlocks skips with an error when the set-up
    // has no block form.
    linkeddynamics::runLinkedBlocks<double, Processor> (state);
}
BENCHMARK (BM_LinkedBlockPlain<linkeddynamics::Expander>)->Name ("BM_DynamicsLinkedBlockPlain/Expander");
BENCHMARK (BM_LinkedBlockPlain<linkeddynamics::Compressor>)->Name ("BM_DynamicsLinkedBlockPlain/Compressor");
} // namespace
