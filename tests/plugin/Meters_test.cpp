// SPDX-License-Identifier: GPL-3.0-or-later
// Meters, analyser rings and the new-sample counter, and the chain's input mends, driven block by block.
#include "CaseName.h"
#include "ChainRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace BrisvaleAudio;
using namespace morl3test;

namespace
{
struct MeterSnapshot
{
    float inPeak[2], inRms[2], outPeak[2], outRms[2];
    std::size_t head[2], count[2];
    int newSamples;
    double inEnergy;
    std::int64_t samples;

    static MeterSnapshot of (const MORL3& p)
    {
        MeterSnapshot s {};
        for (int c = 0; c < 2; ++c)
        {
            s.inPeak[c] = p.mShared.inputPeak[c].load();
            s.inRms[c] = p.mShared.inputRMS[c].load();
            s.outPeak[c] = p.mShared.outputPeak[c].load();
            s.outRms[c] = p.mShared.outputRMS[c].load();
            s.head[c] = p.mShared.analyserBuffers[c].head.load();
            s.count[c] = p.mShared.analyserBuffers[c].count.load();
        }
        s.newSamples = p.mShared.analyserNewSamples.load();
        s.inEnergy = p.mShared.autoMatch.inEnergy.load();
        s.samples = p.mShared.autoMatch.samples.load();
        return s;
    }
};
} // namespace

TEST (Meters, ZeroFrameBlockMovesNoMeterRingCounterOrSum)
{
    auto rig = makeRig();
    rig->mShared.autoMatch.ready = false;
    rig->mShared.autoMatch.measuring = true;
    auto x = sine (700, 0.5);
    auto y = x;
    rig->block (x, y, 0, 512);
    const auto before = MeterSnapshot::of (*rig);
    ASSERT_GT (before.inPeak[0], 0.4f);
    ASSERT_EQ (before.samples, 512);

    rig->block (x, y, 512, 0);
    const auto after = MeterSnapshot::of (*rig);
    for (int c = 0; c < 2; ++c)
    {
        // The fall is counted in frames, so a block without frames does not move the peak either.
        EXPECT_EQ (after.inPeak[c], before.inPeak[c]);
        EXPECT_EQ (after.outPeak[c], before.outPeak[c]);
        EXPECT_EQ (after.inRms[c], before.inRms[c]);
        EXPECT_EQ (after.outRms[c], before.outRms[c]);
        EXPECT_EQ (after.head[c], before.head[c]);
        EXPECT_EQ (after.count[c], before.count[c]);
    }
    EXPECT_EQ (after.newSamples, before.newSamples);
    EXPECT_EQ (after.inEnergy, before.inEnergy);
    EXPECT_EQ (after.samples, before.samples);
}

TEST (Meters, MonoOutputMirrorsEveryMeterAndFeedsBothRingsTheSameSamples)
{
    auto rig = makeRig (48000.0, 512, 1, 1);
    rig->set (kCompressorActive, 1.0);
    rig->set (kCompThreshold, -30.0);
    auto x = noise (3000, 7);
    for (auto& v : x[1])
        v = 5.0; // never read: the input is mono
    auto y = rig->run (x, { 512, 100, 7 });
    EXPECT_EQ (rig->mShared.inputPeak[1].load(), rig->mShared.inputPeak[0].load());
    EXPECT_EQ (rig->mShared.inputRMS[1].load(), rig->mShared.inputRMS[0].load());
    EXPECT_EQ (rig->mShared.outputPeak[1].load(), rig->mShared.outputPeak[0].load());
    EXPECT_EQ (rig->mShared.outputRMS[1].load(), rig->mShared.outputRMS[0].load());
    EXPECT_EQ (rig->mShared.compressorGain[1].load(), rig->mShared.compressorGain[0].load());
    EXPECT_LT (rig->mShared.compressorGain[0].load(), 1.0f);
    EXPECT_LT (rig->mShared.inputPeak[0].load(), 0.51f);
    for (std::size_t i = 0; i < 3000; ++i)
        ASSERT_EQ (
            rig->mShared.analyserBuffers[1].data[i].load(), rig->mShared.analyserBuffers[0].data[i].load())
            << i;
    EXPECT_EQ (rig->mShared.analyserBuffers[0].data[2999].load(), static_cast<float> (y[0][2999]));
}

// The peak meter rises at once and falls by e every second, whatever blocks the host sends.
class PeakFall : public ::testing::TestWithParam<std::vector<int>>
{
};

TEST_P (PeakFall, FallsByTheFramesThatPassedWhateverTheBlockSizes)
{
    auto rig = makeRig (48000.0, 512);
    std::vector<std::vector<double>> x (2, std::vector<double> (24000 + 512, 0.0));
    x[0][511] = 0.8; // the last frame of the first block
    x[1][511] = -0.4;
    auto y = x;
    rig->block (x, y, 0, 512);
    ASSERT_FLOAT_EQ (rig->mShared.inputPeak[0].load(), 0.8f);
    ASSERT_FLOAT_EQ (rig->mShared.inputPeak[1].load(), 0.4f);

    int at = 512;
    for (std::size_t k = 0; at < 512 + 24000; ++k)
    {
        const int n = std::min (GetParam()[k % GetParam().size()], 512 + 24000 - at);
        rig->block (x, y, at, n);
        at += n;
    }
    // 24000 frames at 48 kHz: half a second of a 1 s fall.
    EXPECT_NEAR (rig->mShared.inputPeak[0].load(), 0.8 * std::exp (-0.5), 1e-5);
    EXPECT_NEAR (rig->mShared.inputPeak[1].load(), 0.4 * std::exp (-0.5), 1e-5);
}

INSTANTIATE_TEST_SUITE_P (Splits, PeakFall,
    ::testing::Values (std::vector<int> { 512 }, std::vector<int> { 32 },
        std::vector<int> { 1, 511, 64, 0, 300 }, std::vector<int> { 480, 13 }),
    morl3test::CaseName {});

TEST (Meters, GainReductionMeterSettlesIn200MsWhateverTheBlockSizes)
{
    // Loud steady noise into a hard compressor: the meter approaches the applied gain from 1.
    const auto settleAfter = [] (std::vector<int> sizes)
    {
        auto rig = makeRig (48000.0, 512);
        rig->set (kCompressorActive, 1.0);
        rig->set (kCompThreshold, -40.0);
        rig->set (kCompRatio, 24.0);
        rig->set (kCompAttack, 0.0);
        rig->run (sine (9600, 0.9, 97.0), sizes); // 200 ms
        return rig->mShared.compressorGain[0].load();
    };
    const float big = settleAfter ({ 512 });
    const float small = settleAfter ({ 16 });
    EXPECT_LT (big, 0.6f);
    // A fixed per-block coefficient would let 16-frame blocks settle 32 times faster.
    EXPECT_NEAR (big, small, 0.02f);
}

namespace
{
/// A dynamics stage with settings that reduce a loud sine hard and leave a quiet one alone, or the other
/// way round for the expander.
struct StageCase
{
    const char* name;
    int active;
    std::vector<std::pair<int, double>> settings;
    double untouchedAmplitude, reducedAmplitude;
    std::atomic<float> (SharedState::*meter)[2];
    friend void PrintTo (const StageCase& c, std::ostream* os) { *os << c.name; }
};
class GainMeterStart : public ::testing::TestWithParam<StageCase>
{
protected:
    void SetUp() override
    {
        for (auto [param, value] : GetParam().settings)
            mRig->set (param, value);
    }
    float meter() { return (mRig->mShared.*GetParam().meter)[0].load(); }
    void play (double amplitude, int frames) { mRig->run (sine (frames, amplitude, 97.0), { 512 }); }

    RigPtr mRig = makeRig (48000.0, 512);
};
} // namespace

TEST_P (GainMeterStart, ShowsNoReductionWhenTheStageComesOnAndNothingLeftFromItsLastUse)
{
    const auto& c = GetParam();
    // A fresh instance: switched on over a signal the stage leaves alone, the meter shows no reduction
    // from the first block (it used to start at full scale and fall over two seconds).
    mRig->set (c.active, 1.0);
    play (c.untouchedAmplitude, 512);
    EXPECT_GT (meter(), 0.999f);

    play (c.reducedAmplitude, 48000);
    ASSERT_LT (meter(), 0.5f) << "the stage reduces the loud part";

    // Off for a block, then on again over a signal it leaves alone: the meter starts from no reduction
    // towards what the stage still applies as it lets go, so one block takes it at most 1 - 0.948 (one
    // block of the 200 ms ballistics) below 1; from the reading left over it would stay near 0.1.
    mRig->set (c.active, 0.0);
    play (c.untouchedAmplitude, 512);
    mRig->set (c.active, 1.0);
    play (c.untouchedAmplitude, 512);
    EXPECT_GT (meter(), 0.94f);

    // The reset hook starts it afresh too.
    play (c.reducedAmplitude, 48000);
    ASSERT_LT (meter(), 0.5f);
    mRig->OnReset();
    play (c.untouchedAmplitude, 512);
    EXPECT_GT (meter(), 0.94f);
}

INSTANTIATE_TEST_SUITE_P (Stages, GainMeterStart,
    ::testing::Values (StageCase { "Compressor", kCompressorActive,
                           { { kCompThreshold, -40.0 }, { kCompRatio, 24.0 }, { kCompAttack, 0.0 } }, 0.001,
                           0.9, &SharedState::compressorGain },
        StageCase { "Expander", kExpanderActive,
            { { kExpThreshold, -30.0 }, { kExpRatio, 8.0 }, { kExpRange, 60.0 }, { kExpAttack, 1.0 } }, 0.9,
            0.001, &SharedState::expanderGain }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Meters, RmsMeterOfASteadySineReadsItsRms)
{
    auto rig = makeRig();
    rig->run (sine (96000, 0.5, 64.0), { 512 });
    EXPECT_NEAR (rig->mShared.inputRMS[0].load(), 0.5 / std::sqrt (2.0), 1e-3);
    EXPECT_NEAR (rig->mShared.outputRMS[1].load(), 0.5 / std::sqrt (2.0), 2e-3);
    EXPECT_EQ (rig->mShared.expanderGain[0].load(), 1.0f); // stage off
    EXPECT_EQ (rig->mShared.compressorGain[1].load(), 1.0f);
}

TEST (Meters, RmsMeterOfAnOutputBeyondSinglePrecisionStaysFiniteAndFalls)
{
    // +240 dB for a steady input: every band a low shelf at +24 dB up to 20 kHz, input and output at +24 dB.
    auto rig = makeRig();
    rig->set (kInputGain, 24.0);
    rig->set (kOutputGain, 24.0);
    for (int b = 0; b < kNumBands; ++b)
    {
        rig->set (bandParamIndex (b, kBandEnabled), 1.0);
        rig->set (bandParamIndex (b, kBandType), 1.0);
        rig->set (bandParamIndex (b, kBandFreq), 20000.0);
        rig->set (bandParamIndex (b, kBandGain), 24.0);
    }
    const int frames = 512 * 100;
    auto x = noise (frames, 4, 1e-6);
    for (int c = 0; c < 2; ++c)
        std::fill (x[c].begin() + 2048, x[c].begin() + 2560, 1e300); // enters at the input limit
    std::vector<std::vector<double>> y (2, std::vector<double> (frames));
    float afterHit = 0;
    for (int at = 0; at < frames; at += 512)
    {
        rig->block (x, y, at, 512);
        for (int c = 0; c < 2; ++c)
            ASSERT_TRUE (std::isfinite (rig->mShared.outputRMS[c].load())) << "frame " << at;
        if (at == 2048)
        {
            ASSERT_GT (rig->mShared.outputPeak[0].load(), 1e18f)
                << "no longer beyond single-precision squares";
        }
        else if (at == 2560)
            afterHit = rig->mShared.outputRMS[0].load();
    }
    EXPECT_LT (rig->mShared.outputRMS[0].load(), 0.2f * afterHit);
}

TEST (AnalyserRings, After5000FramesHoldTheNewest4096OldestAtHead)
{
    auto rig = makeRig();
    auto x = noise (5000, 3);
    auto y = rig->run (x, { 512, 77, 300 });
    for (int r = 0; r < 2; ++r)
    {
        const auto& ring = rig->mShared.analyserBuffers[r];
        ASSERT_EQ (ring.count.load(), 4096u);
        ASSERT_EQ (ring.head.load(), 5000u - 4096u);
        for (std::size_t k = 0; k < 4096; ++k)
            ASSERT_EQ (ring.data[(ring.head.load() + k) % 4096].load(), static_cast<float> (y[r][904 + k]))
                << k;
    }
    EXPECT_EQ (rig->mShared.analyserNewSamples.load(), 5000);
}

TEST (AnalyserRings, NewSampleCounterSaturatesInsteadOfWrapping)
{
    auto rig = makeRig();
    rig->mShared.analyserNewSamples = INT_MAX - 100;
    rig->run (noise (1024, 5), { 512 });
    EXPECT_EQ (rig->mShared.analyserNewSamples.load(), INT_MAX);
}

TEST (AnalyserRings, ResetEmptiesRingsAndCounterButKeepsMeasurements)
{
    auto rig = makeRig();
    rig->mShared.autoMatch.measuring = true;
    rig->run (noise (2048, 5), { 512 });
    rig->OnReset();
    EXPECT_EQ (rig->mShared.analyserBuffers[0].count.load(), 0u);
    EXPECT_EQ (rig->mShared.analyserBuffers[1].data[100].load(), 0.0f);
    EXPECT_EQ (rig->mShared.analyserNewSamples.load(), 0);
    EXPECT_EQ (rig->mShared.autoMatch.samples.load(), 2048);
    EXPECT_TRUE (rig->mShared.autoMatch.measuring.load());
}

TEST (ChainInput, MissingSecondInputOfAStereoOutputIsACopyOfTheFirst)
{
    auto rig = makeRig (48000.0, 512, 1, 2);
    rig->set (kDriveActive, 1.0);
    auto x = noise (2048, 11);
    for (auto& v : x[1])
        v = std::numeric_limits<double>::quiet_NaN(); // what the host left there
    const auto y = rig->run (x, { 512 });
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (y[1][i], y[0][i]) << i;
}

TEST (ChainInput, NonFiniteSampleEntersAsSilenceAndLeavesNoTrace)
{
    const auto everyStage = [] (ChainRig& rig)
    {
        rig.set (kExpanderActive, 1.0);
        rig.set (kExpThreshold, -40.0);
        rig.set (kBand1Enabled, 1.0);
        rig.set (kBand1Gain, 6.0);
        rig.set (kCompressorActive, 1.0);
        rig.set (kCompThreshold, -20.0);
        rig.set (kDriveActive, 1.0);
        rig.set (kDriveMode, 3.0);
        rig.set (kDriveAmount, 6.0);
    };
    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity() })
    {
        auto rig = makeRig(), reference = makeRig();
        everyStage (*rig);
        everyStage (*reference);
        auto x = noise (4096, 2);
        auto clean = x;
        x[0][1000] = bad;
        x[1][1001] = bad;
        clean[0][1000] = clean[1][1001] = 0.0;
        const auto y = rig->run (x, { 512 }), expected = reference->run (clean, { 512 });
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4096; ++i)
                ASSERT_EQ (y[c][i], expected[c][i]) << "channel " << c << ", frame " << i;
        EXPECT_TRUE (std::isfinite (rig->mShared.outputPeak[0].load()));
    }
}

TEST (ChainInput, HugeFiniteSampleEntersAtTheInputLimit)
{
    auto rig = makeRig(), reference = makeRig();
    for (auto* r : { &*rig, &*reference })
    {
        r->set (kInputGain, 24.0);
        r->set (kBand1Enabled, 1.0);
        r->set (kBand1Gain, 24.0);
    }
    auto x = noise (2036, 5);
    auto limited = x;
    // Blocks of 509 frames: frame 100 lies in the part taken four samples at a time, frame 508 in the rest.
    for (int at : { 100, 508, 609, 1017 })
    {
        const double sign = at % 2 ? -1.0 : 1.0;
        x[0][at] = sign * std::numeric_limits<double>::max();
        x[1][at] = -sign * 1e7;
        limited[0][at] = sign * 1e6;
        limited[1][at] = -sign * 1e6;
    }
    const auto y = rig->run (x, { 509 }), expected = reference->run (limited, { 509 });
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2036; ++i)
            ASSERT_EQ (y[c][i], expected[c][i]) << "channel " << c << ", frame " << i;
}

TEST (ChainInput, WithoutAnInputTheConnectedOutputsAreSilencedAndNothingElse)
{
    auto rig = makeRig (48000.0, 512, 0, 1);
    auto x = noise (512, 1);
    std::vector<std::vector<double>> y (2, std::vector<double> (512, 0.25));
    rig->block (x, y, 0, 512);
    for (int i = 0; i < 512; ++i)
    {
        ASSERT_EQ (y[0][i], 0.0);
        ASSERT_EQ (y[1][i], 0.25) << "an unconnected channel was written";
    }
    EXPECT_EQ (rig->mShared.inputPeak[0].load(), 0.0f);
    EXPECT_EQ (rig->mShared.analyserNewSamples.load(), 0);
}
