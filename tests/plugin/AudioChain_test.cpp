// SPDX-License-Identifier: GPL-3.0-or-later
// The audio chain through the built bundle, as a host drives it: block-split invariance, each stage's
// effect, drive-model switches, and no allocation in steady-state processing.
#include "AllocationCounter.h"
#include "BundleRig.h"
#include "CaseName.h"
#include "VstCaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

using namespace morl3host;
using namespace morl3host::rig;
using Steinberg::kResultOk;

namespace
{
using Signal = std::vector<std::vector<double>>;
using Settings = std::vector<std::pair<vst::ParamID, double>>; // plain values

// Plain → normalised for the parameters these tests set (ranges of the parameter table).
double normalised (vst::ParamID id, double plain)
{
    // One entry per parameter: its plain range, mapped linearly to 0..1 as (plain - lo) / (hi -
    // lo). For example, id 0 spans -24..24, so a plain 6 becomes 30 / 48 = 0.625. Values outside
    // the range are not clamped.
    struct Range
    {
        vst::ParamID id;
        double lo, hi;
    };
    // Ids that are not band parameters are found by a linear search of this table. An id that is
    // in neither place records a failure and yields 0.
    static const Range ranges[] = {
        { 0, -24, 24 },
        { 1, 0, 1 },
        { 2, -72, 0 },
        { 3, 2, 12 },
        { 4, 6, 60 },
        { 5, 1, 200 },
        { 6, 1, 500 },
        { 7, 0, 1 },
        { 72, -64, 0 },
        { 73, 2, 24 },
        { 74, 0, 12 },
        { 75, 0, 100 },
        { 76, 10, 500 },
        { 77, 0, 1 },
        { 78, 0, 1 },
        { 79, 0, 24 },
        { 80, 0, 3 },
        { 81, -24, 12 },
        { 82, 0, 100 },
        { 83, 0, 100 },
        { 84, 0, 1 },
        { 85, -24, 24 },
    };
    // Ids 8..71 are eight bands of eight parameters each, so only the offset (id - 8) % 8 picks
    // the range. For example, id 26 has offset 2 (20..20000), and plain 1000 becomes 980 / 19980,
    // about 0.049.
    if (id >= 8 && id < 72)
    {
        static const Range band[] = { { 0, 0, 1 }, { 1, 0, 4 }, { 2, 20, 20000 }, { 3, -24, 24 },
            { 4, 0.1, 10 }, { 5, 0, 1 }, { 6, 0, 1 }, { 7, 1, 4 } };
        const auto& r = band[(id - 8) % 8];
        return (plain - r.lo) / (r.hi - r.lo);
    }
    for (const auto& r : ranges)
        if (r.id == id)
            return (plain - r.lo) / (r.hi - r.lo);
    // ADD_FAILURE is non-fatal, so the calling test goes on with 0 and reports the missing id
    // alongside its own result.
    ADD_FAILURE() << "no range for " << id;
    return 0;
}

// Id of parameter `offset` within band `b`, matching the layout read back by normalised(). For
// example, band (2, 3) = 8 + 16 + 3 = 27.
constexpr vst::ParamID band (int b, int offset)
{
    return static_cast<vst::ParamID> (8 + 8 * b + offset);
}

/// Every stage on with all eight bands enabled, the drive in the given mode.
Settings everyStage (int driveMode)
{
    // Plain values for every stage except the EQ's bands, with the drive mode (parameter 80, range
    // 0..3) left to the caller. Each case below runs this same set.
    Settings s { { 7, 1 }, { 2, -30 }, { 3, 4 }, { 77, 1 }, { 72, -24 }, { 73, 4 }, { 83, 70 }, { 78, 1 },
        { 79, 12 }, { 80, double (driveMode) }, { 81, -3 }, { 82, 80 }, { 0, 3 } };
    // One band type per band. Every value lies inside the 0..4 range of band offset 1.
    const int types[8] = { 0, 1, 2, 2, 2, 3, 2, 4 };
    for (int b = 0; b < 8; ++b)
    {
        s.push_back ({ band (b, 0), 1 });
        s.push_back ({ band (b, 1), double (types[b]) });
        // Band centres spread 1.3 octaves apart from 40 Hz: band 1 sits at 40 * 2^1.3, about 98.5
        // Hz. Gains alternate between -3 dB and +4 dB, and offset 7 cycles through 1..4.
        s.push_back ({ band (b, 2), 40.0 * std::pow (2.0, b * 1.3) });
        s.push_back ({ band (b, 3), b % 2 ? 4.0 : -3.0 });
        s.push_back ({ band (b, 7), double (1 + b % 4) });
    }
    return s;
}

/// Runs input through a fresh instance in the given block sizes (cycled), settings applied in the first
/// block.
Signal process (const Signal& in, const Settings& settings, const std::vector<int>& sizes,
    vst::SymbolicSampleSizes sampleSize = vst::kSample64, int maxBlock = 512)
{
    // An empty Signal signals that creating or preparing the instance failed. Only the split test
    // checks for it before indexing.
    auto plugin = makePlugin();
    if (!plugin || plugin->prepare (2, 48000.0, maxBlock, sampleSize) != kResultOk)
        return {};
    ProcessBuffers buffers (sampleSize, 2, 2, maxBlock);
    // Every setting goes in at sample offset 0 of one change list. That list is passed only with
    // the first block (k == 0), so later blocks see no parameter changes at all.
    ParameterChanges changes;
    for (auto [id, plain] : settings)
        changes.add (id, 0, normalised (id, plain));
    // The frame count comes from channel 0, and exactly two channels are read and written.
    const int total = static_cast<int> (in[0].size());
    Signal out (2, std::vector<double> (in[0].size()));
    int at = 0;
    // Block sizes are taken in turn and wrap around. The last block shrinks to what remains: 12000
    // frames in 512-frame blocks make 23 full blocks and a final one of 224.
    for (std::size_t k = 0; at < total; ++k)
    {
        const int n = std::min (sizes[k % sizes.size()], total - at);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffers.setInput (c, i, in[c][at + i]);
        // EXPECT rather than ASSERT, so a failing block still has its output copied and the whole
        // signal is returned.
        EXPECT_EQ (plugin->process (buffers, n, k == 0 ? &changes : nullptr), kResultOk);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                out[c][at + i] = buffers.output (c, i);
        at += n;
    }
    return out;
}

// The same seed always gives the same signal. The channels draw one after the other from a single
// generator, so they differ from each other.
Signal noiseSignal (int frames, unsigned seed, double amplitude = 0.5)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-amplitude, amplitude);
    Signal x (2, std::vector<double> (static_cast<std::size_t> (frames)));
    for (auto& ch : x)
        for (auto& v : ch)
            v = dist (rng);
    return x;
}

Signal constantSignal (int frames, double value)
{
    return Signal (2, std::vector<double> (static_cast<std::size_t> (frames), value));
}

// The frequency is in Hz at 48 kHz, with the same phase on both channels.
Signal sineSignal (int frames, double amplitude, double hz)
{
    Signal x (2, std::vector<double> (static_cast<std::size_t> (frames)));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            x[c][i] = amplitude * std::sin (2 * std::numbers::pi * hz * i / 48000.0);
    return x;
}

double dbOf (double ratio)
{
    return 20 * std::log10 (std::abs (ratio));
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Block-split invariance

struct SplitCase
{
    int driveMode;
    vst::SymbolicSampleSizes sampleSize;
};

// gtest calls this to name each parameter when it prints a failure.
void PrintTo (const SplitCase& c, std::ostream* os)
{
    *os << "drive mode " << c.driveMode << ", " << ::testing::PrintToString (c.sampleSize);
}

class ChainSplit : public ::testing::TestWithParam<SplitCase>
{
};

// The reference runs in 512-frame blocks; the second run uses 64 random sizes from 1..512. Every
// sample must match exactly, because the comparison of doubles is ASSERT_EQ with no tolerance.
TEST_P (ChainSplit, RandomBlockSizesGiveBitIdenticalOutputWithEveryStageOn)
{
    const auto [mode, size] = GetParam();
    const auto in = noiseSignal (12000, 42);
    const auto whole = process (in, everyStage (mode), { 512 }, size);
    ASSERT_FALSE (whole.empty());
    // The split is seeded by the drive mode. Each mode therefore gets its own reproducible split,
    // and the 32- and 64-bit runs of one mode share it.
    std::mt19937 rng (static_cast<unsigned> (mode));
    std::uniform_int_distribution<int> pick (1, 512);
    std::vector<int> sizes (64);
    for (auto& s : sizes)
        s = pick (rng);
    const auto split = process (in, everyStage (mode), sizes, size);
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < in[0].size(); ++i)
            ASSERT_EQ (split[c][i], whole[c][i]) << "channel " << c << ", frame " << i;
}

// Four drive modes times two sample sizes, eight cases in all.
INSTANTIATE_TEST_SUITE_P (ModelsAndSampleSizes, ChainSplit,
    ::testing::Values (SplitCase { 0, vst::kSample32 }, SplitCase { 1, vst::kSample32 },
        SplitCase { 2, vst::kSample32 }, SplitCase { 3, vst::kSample32 }, SplitCase { 0, vst::kSample64 },
        SplitCase { 1, vst::kSample64 }, SplitCase { 2, vst::kSample64 }, SplitCase { 3, vst::kSample64 }),
    morl3test::CaseName {});

// ---------------------------------------------------------------------------------------------------------
// Linear gain stages: the neutral chain scaled exactly

struct GainCase
{
    const char* name;
    Settings settings;
    // The linear multiplier the output must show against the neutral chain.
    double factor;
};

void PrintTo (const GainCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChainGain : public ::testing::TestWithParam<GainCase>
{
};

// The neutral chain is a fresh instance with no settings. Whatever it does on its own
// (oversampling, delay) cancels out, leaving only the stage's gain to within 1e-12.
TEST_P (ChainGain, ScalesTheNeutralChainsOutput)
{
    const auto in = noiseSignal (4096, 9, 0.2);
    const auto neutral = process (in, {}, { 512 });
    const auto scaled = process (in, GetParam().settings, { 512 });
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < in[0].size(); ++i)
            ASSERT_NEAR (scaled[c][i], GetParam().factor * neutral[c][i], 1e-12) << i;
}

// The factors are dB over 20 as powers of ten: +6 dB gives 10^0.3 (about 1.995), -9.5 dB gives
// 10^-0.475, and polarity with -12 dB gives -10^-0.6 (about -0.251). A 24 dB drive at mix 0 must
// still give exactly 1. The expander cases never set parameter 7, the one everyStage sets to 1.
INSTANTIATE_TEST_SUITE_P (Stages, ChainGain,
    ::testing::Values (GainCase { "InputGain", { { 0, 6 } }, std::pow (10.0, 0.3) },
        GainCase { "PolarityInverts", { { 1, 1 } }, -1.0 },
        GainCase { "PolarityWithInputGain", { { 1, 1 }, { 0, -12 } }, -std::pow (10.0, -0.6) },
        GainCase { "OutputGain", { { 85, -9.5 } }, std::pow (10.0, -0.475) },
        GainCase { "DriveMixZeroPassesTheDriveInput", { { 78, 1 }, { 79, 24 }, { 82, 0 } }, 1.0 },
        GainCase { "CompressorMixZeroPassesTheDry", { { 77, 1 }, { 72, -64 }, { 83, 0 } }, 1.0 },
        GainCase { "ExpanderOffNeverAttenuates", { { 2, 0 }, { 3, 12 } }, 1.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ChainNeutral, IsTheOversamplerRoundTripWithAboutThreeSamplesOfDelay)
{
    // Only frames 4096..8191 are analysed, so start-up of the filters does not enter the
    // measurement.
    const auto in = sineSignal (8192, 0.5, 200.0);
    const auto out = process (in, {}, { 512 });
    // Delay by cross-correlation peak, refined by the phase at 200 Hz.
    std::complex<double> a {}, b {};
    // A single-bin DFT at 200 Hz: a and b are the complex 200 Hz components of input and output.
    for (int i = 4096; i < 8192; ++i)
    {
        const auto w = std::polar (1.0, -2 * std::numbers::pi * 200.0 * i / 48000.0);
        a += in[0][i] * w;
        b += out[0][i] * w;
    }
    // The phase of b / a divided by the radians per sample gives the delay in samples. At 2π·200 /
    // 48000, about 0.02618 rad per sample, a 2.96-sample delay is a phase of about -0.0775 rad.
    const double delay = -std::arg (b / a) / (2 * std::numbers::pi * 200.0 / 48000.0);
    EXPECT_NEAR (delay, 2.96, 0.05);
    // A magnitude of b / a near 1 means the neutral chain has unity gain at 200 Hz.
    EXPECT_NEAR (std::abs (b / a), 1.0, 1e-3);
}

// ---------------------------------------------------------------------------------------------------------
// Dynamics on steady levels (DC passes the half-band filters unchanged)

struct LevelCase
{
    const char* name;
    Settings settings;
    double inputDb, expectGainDb;
};

void PrintTo (const LevelCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChainDynamics : public ::testing::TestWithParam<LevelCase>
{
};

// The input is 96000 frames (2 s) of a constant level, and only the last sample is checked, after
// the detectors have settled. For example, -20 dB gives x = 0.1.
TEST_P (ChainDynamics, SteadyLevelGetsTheCurvesGain)
{
    const auto& c = GetParam();
    const double x = std::pow (10.0, c.inputDb / 20);
    const auto out = process (constantSignal (96000, x), c.settings, { 512 });
    EXPECT_NEAR (dbOf (out[0].back() / x), c.expectGainDb, 0.05);
    EXPECT_NEAR (dbOf (out[1].back() / x), c.expectGainDb, 0.05);
}

// Expected gains, traced. Expander 1:4: -35 dB is 5 dB under, so the output drops 20 dB under the
// threshold, a gain of -15. At -50 dB the gain would be -60, but the range caps it at -40.
// Compressor 2:1 at -20: an input of -10 dB is 10 dB over, the output 5 dB over, so the gain is
// -5. At half mix, 0.5 * (1 + 10^(-15/20)). In the knee, -0.375 = -(1 - 1/4) / 2: o = -3 gives
// -0.375 * 9 / 12 = -0.28125. A 3 dB knee at o = 0 gives -0.375 * 2.25 / 3, the same value.
INSTANTIATE_TEST_SUITE_P (Curves, ChainDynamics,
    ::testing::Values (
        // Expander 1:4 below -30 dB, range 40 dB.
        LevelCase { "ExpanderAboveThreshold", { { 7, 1 }, { 2, -30 }, { 3, 4 }, { 4, 40 } }, -20, 0 },
        LevelCase { "ExpanderBelowThreshold", { { 7, 1 }, { 2, -30 }, { 3, 4 }, { 4, 40 } }, -35, -15 },
        LevelCase { "ExpanderStopsAtItsRange", { { 7, 1 }, { 2, -30 }, { 3, 4 }, { 4, 40 } }, -50, -40 },
        // Compressor, hard knee.
        LevelCase { "CompressorBelowThreshold", { { 77, 1 }, { 72, -20 }, { 73, 2 }, { 74, 0 } }, -25, 0 },
        LevelCase { "CompressorRatio2", { { 77, 1 }, { 72, -20 }, { 73, 2 }, { 74, 0 } }, -10, -5 },
        LevelCase { "CompressorRatio4", { { 77, 1 }, { 72, -30 }, { 73, 4 }, { 74, 0 } }, -10, -15 },
        LevelCase { "CompressorHalfMix", { { 77, 1 }, { 72, -30 }, { 73, 4 }, { 74, 0 }, { 83, 50 } }, -10,
            20 * std::log10 (0.5 * (1 + std::pow (10.0, -0.75))) },
        // Compressor 4:1 above -20 dB with a 12 dB knee: inside it, -0.375 x (o + 6)^2 / 12 dB at o dB over
        // the threshold; outside it, the hard knee's gain.
        LevelCase { "CompressorBelowTheKnee", { { 77, 1 }, { 72, -20 }, { 73, 4 }, { 74, 12 } }, -27, 0 },
        LevelCase {
            "CompressorLowInTheKnee", { { 77, 1 }, { 72, -20 }, { 73, 4 }, { 74, 12 } }, -23, -0.28125 },
        LevelCase {
            "CompressorAtTheKneesMiddle", { { 77, 1 }, { 72, -20 }, { 73, 4 }, { 74, 12 } }, -20, -1.125 },
        LevelCase {
            "CompressorHighInTheKnee", { { 77, 1 }, { 72, -20 }, { 73, 4 }, { 74, 12 } }, -17, -2.53125 },
        LevelCase { "CompressorAboveTheKnee", { { 77, 1 }, { 72, -20 }, { 73, 4 }, { 74, 12 } }, -10, -7.5 },
        LevelCase {
            "CompressorInANarrowKnee", { { 77, 1 }, { 72, -20 }, { 73, 4 }, { 74, 3 } }, -20, -0.28125 }),
    [] (const auto& info) { return std::string (info.param.name); });

// The expander's level detector on a step of a steady level: the gain in dB, linear in the level below the
// threshold, moves 1 - 1/e of the way in the stage's time. "Exp Release" sets how fast it closes, "Exp
// Attack" how fast it opens again.
struct GateTimeCase
{
    double attackMs, releaseMs;
};

void PrintTo (const GateTimeCase& c, std::ostream* os)
{
    *os << "attack " << c.attackMs << " ms, release " << c.releaseMs << " ms";
}

class ChainExpanderTimes : public ::testing::TestWithParam<GateTimeCase>
{
};

TEST_P (ChainExpanderTimes, ClosesInItsReleaseTimeAndReopensInItsAttackTime)
{
    const auto [attackMs, releaseMs] = GetParam();
    // 1:2 below -30 dB: -35 dB gets -5 dB of gain, -55 dB gets -25 dB (within the 40 dB range).
    const double loud = std::pow (10.0, -35.0 / 20), quiet = std::pow (10.0, -55.0 / 20);
    // Levels: loud up to 1 s, quiet from 1 s to 2 s, loud again until 3.5 s. The 1.5 s last span
    // is ten times the longest time in the cases, 150 ms.
    constexpr int kStep = 48000, kBack = 96000,
                  kFrames = 168000; // each level holds for ten times its time or more
    Signal in = constantSignal (kFrames, loud);
    for (auto& channel : in)
        std::fill (channel.begin() + kStep, channel.begin() + kBack, quiet);
    // Expander on, 1:2 below -30 dB, range 40 dB, with the case's attack and release in ms.
    const auto out = process (
        in, { { 7, 1 }, { 2, -30 }, { 3, 2 }, { 4, 40 }, { 5, attackMs }, { 6, releaseMs } }, { 512 });
    ASSERT_EQ (out.size(), 2u);
    for (int c = 0; c < 2; ++c)
    {
        // Gain in dB of frame i on this channel, as output over input.
        const auto gainDb = [&] (int i) { return dbOf (out[c][i] / in[c][i]); };
        // The last frame of each span must have reached that level's steady gain.
        EXPECT_NEAR (gainDb (kStep - 1), -5, 0.01);
        EXPECT_NEAR (gainDb (kBack - 1), -25, 0.01);
        EXPECT_NEAR (gainDb (kFrames - 1), -5, 0.01);
        /// Milliseconds from `from` until the gain first passes `targetDb`. The half-band filters ring on a
        /// step for about 3 ms, by up to a few dB, so the first 5 ms are not searched.
        const auto msUntil = [&] (int from, double targetDb, bool falling)
        {
            // The search starts 240 frames (5 ms at 48 frames per ms) after the step. It returns
            // -1 if the target is never crossed, which then fails the EXPECT_NEAR below.
            for (int i = from + 240; i < kFrames; ++i)
                if (falling ? gainDb (i) <= targetDb : gainDb (i) >= targetDb)
                    return (i - from) / 48.0;
            return -1.0;
        };
        // After one time constant, 1/e of the 20 dB step remains, about 7.36 dB. The closing
        // target is thus about -17.64 dB and the opening target about -12.36 dB.
        const double reach = 20.0 / std::numbers::e;
        // The tolerance is 1 % plus 0.1 ms: ±1.1 ms for a 100 ms release.
        EXPECT_NEAR (msUntil (kStep, -25 + reach, true), releaseMs, 0.01 * releaseMs + 0.1) << "closing";
        EXPECT_NEAR (msUntil (kBack, -5 - reach, false), attackMs, 0.01 * attackMs + 0.1) << "opening";
    }
}

// One case has attack shorter than release and the other the reverse. Swapping the two roles would
// fail one of them.
INSTANTIATE_TEST_SUITE_P (Times, ChainExpanderTimes,
    ::testing::Values (GateTimeCase { 20, 100 }, GateTimeCase { 150, 40 }), morl3test::CaseName {});

// ---------------------------------------------------------------------------------------------------------
// Drive: the static curves on steady levels, and clamping

struct DriveCase
{
    const char* name;
    int mode;
    double driveDb, makeupDb, x, expected;
};

void PrintTo (const DriveCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChainDrive : public ::testing::TestWithParam<DriveCase>
{
};

double tube (double x)
{
    // The input is clamped to [-1, 1], then a degree-7 polynomial is evaluated by Horner's method
    // from the leading coefficient, and the result is negated.
    x = std::clamp (x, -1.0, 1.0);
    double p = -0.1766179305;
    for (double k : { 0.0263902105, 0.318702621, -0.0428941688, 0.0439067048, -0.1745916383, -0.9950715112,
             0.0006074756 })
        p = p * x + k;
    return -p;
}
double jfet (double x)
{
    // Piecewise curve: x^2 + x on [-0.5, 0] meets the constant -0.25 at -0.5 with zero slope, and
    // x / (1 + x) bends the positive side. For example, jfet (0.4) = 0.4 / 1.4, about 0.2857.
    return x < -0.5 ? -0.25 : x <= 0 ? x * x + x : x / (1 + x);
}

TEST_P (ChainDrive, SteadyLevelFollowsTheModelsCurve)
{
    const auto& c = GetParam();
    // Drive on (parameter 78 at 1), with the case's mode, drive and makeup. After 8000 frames of a
    // constant level, the last sample must match the curve to 1e-9.
    const auto out = process (constantSignal (8000, c.x),
        { { 78, 1 }, { 80, double (c.mode) }, { 79, c.driveDb }, { 81, c.makeupDb } }, { 512 });
    EXPECT_NEAR (out[0].back(), c.expected, 1e-9);
}

// The drive and makeup gains enter as 10^(dB/20): 6 dB scales the input by 10^0.3 before the
// curve, and -6 dB makeup scales the result by 10^-0.3. With 24 dB drive on 0.9 and +12 makeup,
// the output must be exactly 1.0.
INSTANTIATE_TEST_SUITE_P (Models, ChainDrive,
    ::testing::Values (DriveCase { "TubeUnity", 0, 0, 0, 0.3, tube (0.3) },
        DriveCase { "TubeDriven", 0, 6, 0, 0.3, tube (0.3 * std::pow (10.0, 0.3)) },
        DriveCase {
            "TubeNegative", 0, 12, -6, -0.2, tube (-0.2 * std::pow (10.0, 0.6)) * std::pow (10.0, -0.3) },
        DriveCase { "JfetUnity", 2, 0, 0, 0.4, jfet (0.4) },
        DriveCase { "JfetDrivenNegative", 2, 3, 0, -0.3, jfet (-0.3 * std::pow (10.0, 0.15)) },
        DriveCase { "MakeupIsClampedToOne", 2, 24, 12, 0.9, 1.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ChainDrive, EveryModelShapesAndSwitchingBackStartsTheModelFresh)
{
    // TAPE, then TUBE for a block, then TAPE again, against a chain whose drive starts as TAPE at that
    // block: once the downsampler forgets the different past, both agree.
    const auto in = sineSignal (512 * 12, 0.5, 300.0);
    // Two instances fed the same input block by block: one switches drive models, and the other is
    // the reference.
    auto plugin = makePlugin(), reference = makePlugin();
    ASSERT_TRUE (plugin && reference);
    ASSERT_EQ (plugin->prepare (2, 48000.0, 512, vst::kSample64), kResultOk);
    ASSERT_EQ (reference->prepare (2, 48000.0, 512, vst::kSample64), kResultOk);
    ProcessBuffers a (vst::kSample64, 2, 2, 512), b (vst::kSample64, 2, 2, 512);
    double worst = 0;
    for (int block = 0; block < 12; ++block)
    {
        ParameterChanges ca, cb;
        // Mode 1 for blocks 0..3, mode 0 for block 4 only, then mode 1 again from block 5.
        const double modeA = block < 4 ? 1 : block < 5 ? 0 : 1;
        ca.add (78, 0, 1.0);
        ca.add (79, 0, normalised (79, 12));
        ca.add (80, 0, normalised (80, modeA));
        // The reference's drive is off until block 5 and then on in mode 1. From block 5 on, both
        // instances therefore differ only by what happened before.
        cb.add (78, 0, block >= 5 ? 1.0 : 0.0);
        cb.add (79, 0, normalised (79, 12));
        cb.add (80, 0, normalised (80, 1));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
            {
                a.setInput (c, i, in[c][block * 512 + i]);
                b.setInput (c, i, in[c][block * 512 + i]);
            }
        ASSERT_EQ (plugin->process (a, 512, &ca), kResultOk);
        ASSERT_EQ (reference->process (b, 512, &cb), kResultOk);
        // Only blocks 9..11 of channel 0 are compared, which leaves four blocks for the differing
        // past to die out.
        if (block >= 9)
            for (int i = 0; i < 512; ++i)
                worst = std::max (worst, std::abs (a.output (0, i) - b.output (0, i)));
    }
    EXPECT_LT (worst, 1e-9);

    // Each model changes the signal, and differently from the others.
    std::vector<double> lastSample;
    for (int mode = 0; mode < 4; ++mode)
    {
        // Each of the four models at 12 dB drive on the same sine.
        const auto out = process (in, { { 78, 1 }, { 80, double (mode) }, { 79, 12 } }, { 512 });
        const double driven = out[0][3000];
        // Output frame 3000 is compared with input frame 2997, three frames earlier, matching the
        // neutral chain's delay of about three samples.
        EXPECT_GT (std::abs (driven - in[0][2997]), 1e-3) << mode;
        // Each model's value must differ from those of all models before it.
        for (double other : lastSample)
            EXPECT_NE (driven, other) << mode;
        lastSample.push_back (driven);
    }
}

// ---------------------------------------------------------------------------------------------------------
// EQ measured from an impulse

struct EQCase
{
    const char* name;
    Settings settings;
    double hz, expectDb, toleranceDb;
};

void PrintTo (const EQCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChainEQ : public ::testing::TestWithParam<EQCase>
{
};

TEST_P (ChainEQ, ImpulseResponseHasTheBandsMagnitude)
{
    const auto& c = GetParam();
    // A unit impulse on both channels, long enough (16384 frames) for the band responses to decay.
    Signal impulse (2, std::vector<double> (16384, 0.0));
    impulse[0][0] = impulse[1][0] = 1.0;
    const auto reference = process (impulse, {}, { 512 });
    const auto out = process (impulse, c.settings, { 512 });
    std::complex<double> h {}, r {};
    // Single-bin DFTs at the case's frequency. Dividing by the neutral chain's response r removes
    // the oversampler's own response, leaving the EQ's magnitude.
    for (int i = 0; i < 16384; ++i)
    {
        const auto w = std::polar (1.0, -2 * std::numbers::pi * c.hz * i / 48000.0);
        h += out[0][i] * w;
        r += reference[0][i] * w;
    }
    EXPECT_NEAR (dbOf (std::abs (h / r)), c.expectDb, c.toleranceDb);
}

// HighPassCorner expects -3.01 dB, half power at the corner. MutedBandIsFlat and EQOffIgnoresSolo
// expect exactly flat to 1e-9. For the band-pass with Q 1 at f/f0 = 1/4: 0.25 / sqrt((1 -
// 0.0625)^2 + 0.0625), about 0.258, or -11.79 dB; adding the band's -6 dB gives -17.79.
INSTANTIATE_TEST_SUITE_P (Bands, ChainEQ,
    ::testing::Values (
        EQCase { "BellCentre",
            { { band (0, 0), 1 }, { band (0, 1), 2 }, { band (0, 2), 1000 }, { band (0, 3), 12 } }, 1000, 12,
            0.01 },
        EQCase { "BellFarBelow",
            { { band (0, 0), 1 }, { band (0, 1), 2 }, { band (0, 2), 1000 }, { band (0, 3), 12 },
                { band (0, 4), 4 } },
            30, 0, 0.05 },
        EQCase { "LowShelfBelow",
            { { band (2, 0), 1 }, { band (2, 1), 1 }, { band (2, 2), 200 }, { band (2, 3), -6 } }, 20, -6,
            0.1 },
        EQCase { "HighPassCorner",
            { { band (1, 0), 1 }, { band (1, 1), 0 }, { band (1, 2), 500 }, { band (1, 7), 2 } }, 500, -3.01,
            0.02 },
        EQCase { "MutedBandIsFlat", { { band (0, 0), 1 }, { band (0, 5), 1 }, { band (0, 3), 12 } }, 1000, 0,
            1e-9 },
        EQCase { "EQOffIgnoresSolo",
            { { 84, 0 }, { band (0, 0), 1 }, { band (0, 6), 1 }, { band (0, 3), 12 } }, 1000, 0, 1e-9 },
        // Bands 3 and 6 soloed: band 3's band-pass alone, at its gain: unity at its centre.
        EQCase { "LowestSoloAloneAtItsGain",
            { { band (2, 0), 1 }, { band (2, 6), 1 }, { band (2, 2), 2000 }, { band (2, 3), -6 },
                { band (5, 0), 1 }, { band (5, 6), 1 }, { band (5, 2), 300 }, { band (5, 3), 6 } },
            2000, -6, 0.01 },
        // Two octaves below its centre the band-pass (Q 1) is 11.8 dB down; band 3 heard as a bell would
        // be nearly flat there, and band 6 (at 300 Hz, +6 dB) would lift it.
        EQCase { "LowestSoloIsABandPassOffCentre",
            { { band (2, 0), 1 }, { band (2, 6), 1 }, { band (2, 2), 2000 }, { band (2, 3), -6 },
                { band (5, 0), 1 }, { band (5, 6), 1 }, { band (5, 2), 300 }, { band (5, 3), 6 } },
            500, -17.79, 0.05 }),
    [] (const auto& info) { return std::string (info.param.name); });

// ---------------------------------------------------------------------------------------------------------
// Latency and bypass with every stage on

TEST (ChainBypass, PassesTheInputDelayedByTwoSamplesWithEveryStageOn)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->prepare (2, 48000.0, 256, vst::kSample64), kResultOk);
    // The reported latency must be two samples, the same two samples the bypassed output is
    // delayed by below.
    EXPECT_EQ (plugin->processor()->getLatencySamples(), 2u);
    ProcessBuffers buffers (vst::kSample64, 2, 2, 256);
    std::mt19937 rng (5);
    // The last two inputs of each block, which the next block must output first.
    std::vector<double> previous (2, 0.0), beforePrevious (2, 0.0);
    for (int block = 0; block < 4; ++block)
    {
        ParameterChanges changes;
        if (block == 0)
        {
            // Every stage is on, and bypass is set at frame 0 of the first block. Frames from 2
            // onward of that block are already checked, so bypass must take hold from its first
            // frame.
            for (auto [id, plain] : everyStage (3))
                changes.add (id, 0, normalised (id, plain));
            changes.add (kBypass, 0, 1.0);
        }
        // Fresh noise for each block from one seeded generator.
        fillNoise (buffers, 256, rng);
        ASSERT_EQ (plugin->process (buffers, 256, &changes), kResultOk);
        for (int c = 0; c < 2; ++c)
        {
            if (block > 0)
            {
                // The first two outputs continue the delay line across the block boundary.
                EXPECT_EQ (buffers.output (c, 0), beforePrevious[c]);
                EXPECT_EQ (buffers.output (c, 1), previous[c]);
            }
            // Exact equality, so the bypassed path must neither scale nor filter the input.
            for (int i = 2; i < 256; ++i)
                ASSERT_EQ (buffers.output (c, i), buffers.input (c, i - 2));
            beforePrevious[c] = buffers.input (c, 254);
            previous[c] = buffers.input (c, 255);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Real-time safety

class ChainAllocation : public ::testing::TestWithParam<vst::SymbolicSampleSizes>
{
};

TEST_P (ChainAllocation, ThousandsOfBlocksWithParameterChangesAndModeSwitchesAllocateNothing)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->prepare (2, 48000.0, 512, GetParam()), kResultOk);
    ProcessBuffers buffers (GetParam(), 2, 2, 512);
    std::mt19937 rng (17);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::uniform_int_distribution<int> frames (0, 512);
    // Built before counting: the changes of every block.
    std::vector<ParameterChanges> changes (64);
    for (auto& block : changes)
    {
        // Each of ids 0..85 has a 30 % chance of a random normalised value.
        for (vst::ParamID id = 0; id < 86; ++id)
            if (unit (rng) < 0.3)
                block.add (id, 0, unit (rng));
        // The drive is on in about 80 % of blocks. The mode is k / 3 for k in 0..3, the normalised
        // form of each plain mode in the 0..3 range.
        block.add (78, 0, unit (rng) < 0.8 ? 1.0 : 0.0); // drive on and off
        block.add (80, 0, double (int (unit (rng) * 4)) / 3.0);
    }
    fillNoise (buffers, 512, rng);
    // The first block is processed before counting, so allocations made on first use are not
    // counted.
    ASSERT_EQ (plugin->process (buffers, 512, &changes[0]), kResultOk);

    morl3test::AllocationCounter counter;
    for (int block = 0; block < 4000; ++block)
        plugin->process (buffers, frames (rng), &changes[static_cast<std::size_t> (block) % changes.size()]);
    const long allocations = counter.stop();
    EXPECT_EQ (allocations, 0);
    // All 512 frames of each channel must be finite after the run.
    EXPECT_TRUE (outputsFinite (buffers, 512));
}

INSTANTIATE_TEST_SUITE_P (
    SampleSizes, ChainAllocation, ::testing::Values (vst::kSample32, vst::kSample64), morl3test::CaseName {});

TEST (ChainAllocation, RestartingAtTheSameSetupAllocatesNothing)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->prepare (2, 48000.0, 512), kResultOk);
    ProcessBuffers buffers (vst::kSample32, 2, 2, 512);
    ParameterChanges changes;
    for (auto [id, plain] : everyStage (3))
        changes.add (id, 0, normalised (id, plain));
    // One 100-frame block with every stage on, so the restart below happens from a used state.
    ASSERT_EQ (plugin->process (buffers, 100, &changes), kResultOk);
    // The count covers the processing restart and the next full block processed with no parameter
    // changes.
    morl3test::AllocationCounter counter;
    plugin->setProcessing (false);
    plugin->setProcessing (true);
    plugin->process (buffers, 512);
    EXPECT_EQ (counter.stop(), 0);
}
