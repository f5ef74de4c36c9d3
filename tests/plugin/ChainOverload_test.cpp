// SPDX-License-Identifier: GPL-3.0-or-later
// Huge but finite input samples through the built bundle, as a broken upstream plug-in or a bad file would
// deliver them, and an EQ band driven unstable by its automation: the output stays finite and is back to
// what the clean run gives within a second.
#include "BundleRig.h"
#include "CaseName.h"
#include "VstCaseNames.h"
#include "plugin/Parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace BrisvaleAudio;
using namespace morl3host;
using morl3host::rig::fillNoise;
using morl3host::rig::makePlugin;
using Steinberg::kResultOk;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kHitBlock = 4; ///< the block that carries the huge samples
constexpr int kHitFrame = kHitBlock * kBlock + 100; ///< the single huge sample
constexpr int kSettleFrames = 48000; ///< one second after the hit block
constexpr int kCompareFrames = 4800; ///< compared over 100 ms from then on

using Settings = std::vector<std::pair<int, double>>; // parameter index, plain value

struct ChainCase
{
    const char* name;
    Settings settings;
};

enum class Hit
{
    oneSample,
    oneBlock
};

struct OverloadCase
{
    ChainCase chain;
    Hit hit;
    vst::SymbolicSampleSizes sampleSize;
};

void PrintTo (const OverloadCase& c, std::ostream* os)
{
    *os << c.chain.name << (c.hit == Hit::oneSample ? ", one sample, " : ", one block, ")
        << ::testing::PrintToString (c.sampleSize);
}

/// Every gain at its largest: input, all eight bands (bells and shelves at Q 10 spread over the
/// spectrum), the drive's amount and makeup, and the output; expander and compressor on.
Settings everyGainAtMost (int driveMode)
{
    Settings s { { kInputGain, 24 }, { kExpanderActive, 1 }, { kExpThreshold, -40 }, { kExpRatio, 12 },
        { kCompressorActive, 1 }, { kCompThreshold, -30 }, { kCompRatio, 24 }, { kDriveActive, 1 },
        { kDriveAmount, 24 }, { kDriveMakeup, 12 }, { kDriveMode, double (driveMode) }, { kOutputGain, 24 } };
    const double types[kNumBands] = { 1, 2, 2, 2, 2, 2, 2, 3 }; // low shelf, six bells, high shelf
    for (int b = 0; b < kNumBands; ++b)
    {
        s.push_back ({ bandParamIndex (b, kBandEnabled), 1 });
        s.push_back ({ bandParamIndex (b, kBandType), types[b] });
        s.push_back ({ bandParamIndex (b, kBandFreq), 400.0 * std::pow (2.0, 0.7 * b) });
        s.push_back ({ bandParamIndex (b, kBandGain), 24 });
        s.push_back ({ bandParamIndex (b, kBandQ), 10 });
    }
    return s;
}

/// The same gains without the drive, whose clamp would otherwise bound what reaches the output.
Settings everyGainAtMostWithoutDrive()
{
    auto s = everyGainAtMost (0);
    for (auto& [index, value] : s)
        if (index == kDriveActive)
            value = 0;
    return s;
}

/// The largest gain the chain has for a steady input: every band a low shelf at +24 dB reaching up to
/// 20 kHz, with the input and output gains at +24 dB (+240 dB in all).
Settings everyBandALowShelfAtMost()
{
    Settings s { { kInputGain, 24 }, { kOutputGain, 24 } };
    for (int b = 0; b < kNumBands; ++b)
        for (auto [offset, value] : { std::pair { 0, 1.0 }, { 1, 1.0 }, { 2, 20000.0 }, { 3, 24.0 } })
            s.push_back ({ bandParamIndex (b, offset), value });
    return s;
}

const ChainCase kChains[] = {
    { "Neutral", {} },
    { "InputBellAndOutputAtMost",
        { { kInputGain, 24 }, { kBand1Enabled, 1 }, { kBand1Type, 2 }, { kBand1Gain, 24 }, { kBand1Q, 10 },
            { kOutputGain, 24 } } },
    { "Tape", { { kDriveActive, 1 }, { kDriveMode, 1 } } },
    { "EveryGainAtMostTube", everyGainAtMost (0) },
    { "EveryGainAtMostTape", everyGainAtMost (1) },
    { "EveryGainAtMostJfet", everyGainAtMost (2) },
    { "EveryGainAtMostBjt", everyGainAtMost (3) },
    { "EveryGainAtMostWithoutDrive", everyGainAtMostWithoutDrive() },
    { "EveryBandALowShelfAtMost", everyBandALowShelfAtMost() },
};

std::vector<OverloadCase> allCases()
{
    std::vector<OverloadCase> cases;
    for (const auto& chain : kChains)
        for (Hit hit : { Hit::oneSample, Hit::oneBlock })
            for (auto size : { vst::kSample32, vst::kSample64 })
                cases.push_back ({ chain, hit, size });
    return cases;
}

/// The settings as host changes (plain values normalised by the controller), all at offset 0.
ParameterChanges changesFor (Plugin& plugin, const Settings& settings)
{
    ParameterChanges changes;
    for (auto [index, plain] : settings)
    {
        const auto id = static_cast<vst::ParamID> (index);
        changes.add (id, 0, plugin.controller()->plainParamToNormalized (id, plain));
    }
    return changes;
}

/// The largest finite sample the host's buffers can carry.
double hugeSample (vst::SymbolicSampleSizes size)
{
    return size == vst::kSample32 ? double (std::numeric_limits<float>::max())
                                  : std::numeric_limits<double>::max();
}

/// Seeded noise through a fresh instance, block by block; with `hit`, the huge samples of the case go in.
/// Returns both output channels.
std::vector<std::vector<double>> run (const OverloadCase& c, bool hit)
{
    auto plugin = makePlugin();
    if (!plugin || plugin->prepare (2, kRate, kBlock, c.sampleSize) != kResultOk)
        return {};
    ProcessBuffers buffers (c.sampleSize, 2, 2, kBlock);
    auto changes = changesFor (*plugin, c.chain.settings);
    const double huge = hugeSample (c.sampleSize);
    const int total = (kHitBlock + 1) * kBlock + kSettleFrames + kCompareFrames;
    std::vector<std::vector<double>> out (2, std::vector<double> (static_cast<std::size_t> (total)));
    std::mt19937 rng (3);
    for (int block = 0, at = 0; at < total; ++block, at += kBlock)
    {
        const int n = std::min (kBlock, total - at);
        fillNoise (buffers, n, rng, 0.25);
        if (hit && block == kHitBlock)
            for (int i = 0; i < n; ++i)
                if (c.hit == Hit::oneBlock || at + i == kHitFrame)
                {
                    buffers.setInput (0, i, huge);
                    buffers.setInput (1, i, -huge);
                }
        EXPECT_EQ (plugin->process (buffers, n, block == 0 ? &changes : nullptr), kResultOk);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                out[ch][at + i] = buffers.output (ch, i);
    }
    return out;
}

double rms (const std::vector<double>& x, int from, int to)
{
    double sum = 0;
    for (int i = from; i < to; ++i)
        sum += x[i] * x[i];
    return std::sqrt (sum / (to - from));
}

class ChainOverload : public ::testing::TestWithParam<OverloadCase>
{
};

TEST_P (ChainOverload, OutputStaysFiniteAndIsBackWithinOneDecibelOfTheCleanRunAfterOneSecond)
{
    const auto clean = run (GetParam(), false);
    const auto hit = run (GetParam(), true);
    ASSERT_FALSE (clean.empty() || hit.empty());
    const int total = static_cast<int> (hit[0].size());
    for (int ch = 0; ch < 2; ++ch) // the hit block included
        for (int i = 0; i < total; ++i)
            ASSERT_TRUE (std::isfinite (hit[ch][i])) << "channel " << ch << ", frame " << i;

    const int from = (kHitBlock + 1) * kBlock + kSettleFrames;
    for (int ch = 0; ch < 2; ++ch)
    {
        const double expected = rms (clean[ch], from, total), got = rms (hit[ch], from, total);
        ASSERT_GT (expected, 0.0);
        EXPECT_NEAR (20 * std::log10 (got / expected), 0.0, 1.0) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (
    HugeFiniteInput, ChainOverload, ::testing::ValuesIn (allCases()), morl3test::CaseName {});

class ChainAutomation : public ::testing::TestWithParam<vst::SymbolicSampleSizes>
{
};

// A host may change a band's settings every couple of frames. Switching a shelf between two extreme settings
// at that rate drives its filter unstable whatever the input; the band then starts afresh rather than stay
// broken (its memories outlive a reset), and nothing after it overflows meanwhile.
TEST_P (ChainAutomation, BandDrivenUnstableBySwitchingItsSettingsRecoversOnceTheSwitchingStops)
{
    const auto size = GetParam();
    const Settings slow { { kBand1Enabled, 1 }, { kBand1Type, 1 }, { kBand1Freq, 20 }, { kBand1Gain, 24 },
        { kBand1Q, 0.1 } };
    const Settings fast { { kBand1Freq, 5000 }, { kBand1Gain, -24 }, { kBand1Q, 10 } };
    auto plugin = makePlugin(), reference = makePlugin();
    ASSERT_TRUE (plugin && reference);
    ASSERT_EQ (plugin->prepare (2, kRate, kBlock, size), kResultOk);
    ASSERT_EQ (reference->prepare (2, kRate, kBlock, size), kResultOk);
    ProcessBuffers a (size, 2, 2, kBlock), b (size, 2, 2, kBlock);
    auto slowChanges = changesFor (*plugin, slow), fastChanges = changesFor (*plugin, fast);
    std::mt19937 rng (8);
    // Both instances get the same input; the reference only the first and the last setting.
    const auto step = [&] (int frames, ParameterChanges* changes, ParameterChanges* referenceChanges)
    {
        fillNoise (a, frames, rng, 0.25);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                b.setInput (ch, i, a.input (ch, i));
        EXPECT_EQ (plugin->process (a, frames, changes), kResultOk);
        EXPECT_EQ (reference->process (b, frames, referenceChanges), kResultOk);
    };

    double largest = 0;
    for (int block = 0; block < 4000; ++block)
    {
        step (2, block % 2 ? &fastChanges : &slowChanges, block == 0 ? &slowChanges : nullptr);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 2; ++i)
            {
                ASSERT_TRUE (std::isfinite (a.output (ch, i))) << "block " << block;
                largest = std::max (largest, std::abs (a.output (ch, i)));
            }
    }
    EXPECT_GT (largest, 1e20) << "the switching no longer drives the band unstable: the test shows nothing";

    // The switching stops at the second setting.
    double got[2] {}, expected[2] {};
    for (int at = 0; at < kSettleFrames + kCompareFrames; at += kBlock)
    {
        step (kBlock, at == 0 ? &fastChanges : nullptr, at == 0 ? &fastChanges : nullptr);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
            {
                ASSERT_TRUE (std::isfinite (a.output (ch, i))) << "frame " << at + i;
                if (at >= kSettleFrames)
                {
                    got[ch] += a.output (ch, i) * a.output (ch, i);
                    expected[ch] += b.output (ch, i) * b.output (ch, i);
                }
            }
    }
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (10 * std::log10 (got[ch] / expected[ch]), 0.0, 1.0) << "channel " << ch;
}

INSTANTIATE_TEST_SUITE_P (
    SampleSizes, ChainAutomation, ::testing::Values (vst::kSample32, vst::kSample64), morl3test::CaseName {});
} // namespace
