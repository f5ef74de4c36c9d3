// SPDX-License-Identifier: GPL-3.0-or-later
// Dynamics processor: level measurement, detector wiring, stereo linking, look-ahead and the unused paths.
#include "toolkit/DynamicRangeProcessor.h"

#include "DynamicsCases.h"

#include "AllocationCounter.h"
#include "CaseName.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// Explicit instantiation compiles every member of the processor and its helper types for both
// precisions and both gain computers, whether or not a test below calls it.
template class DSPToolkit::DynamicRangeProcessor<float, DSPToolkit::ExpanderGainComputer>;
template class DSPToolkit::DynamicRangeProcessor<double, DSPToolkit::ExpanderGainComputer>;
template class DSPToolkit::DynamicRangeProcessor<float, DSPToolkit::CompressorGainComputer>;
template class DSPToolkit::DynamicRangeProcessor<double, DSPToolkit::CompressorGainComputer>;
template struct DSPToolkit::LookAheadDelayLine<float>;
template struct DSPToolkit::LookAheadDelayLine<double>;
template struct DSPToolkit::AdaptiveDetectorPair<float>;
template struct DSPToolkit::AdaptiveDetectorPair<double>;

using morl3test::seededNoise;

namespace
{
using namespace morl3test::dynamics;

// Converts dB to linear amplitude as 10^(dB/20); for example, -20 dB gives 0.1 and -72 dB gives
// about 2.5e-4.
double dbToAmp (double db)
{
    return std::pow (10.0, 0.05 * db);
}

// Compares the raw bytes rather than using ==, so that -0.0 differs from 0.0 and a NaN equals
// itself. Bit-for-bit claims need exactly this.
bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

// ---- Steady levels through the whole processor, no detectors --------------------------------------------

struct SteadyCase
{
    // The name doubles as the gtest case name. expectedDb is the static gain the curve must give
    // for a steady side of sideAmplitude.
    const char* name;
    bool expander;
    double threshold, ratio, kneeOrRange, sideAmplitude, expectedDb;
};

void PrintTo (const SteadyCase& c, std::ostream* os)
{
    *os << c.name;
}

class SteadyLevel : public ::testing::TestWithParam<SteadyCase>
{
};

// Each channel is processed three times in place with the same side. With no detectors the gain is
// the same each time, so the sample ends at its start value times that gain cubed. The right side
// is negated to show that only the magnitude is measured.
TEST_P (SteadyLevel, GivesTheStaticGainAndAppliesIt)
{
    const auto& c = GetParam();
    double left = 0.25, right = -0.5;
    std::array<double, 2> gains {};
    if (c.expander)
    {
        Expander e;
        configureGate (e, c.threshold, c.ratio, c.kneeOrRange);
        for (int i = 0; i < 3; ++i)
            e.processSample (0, left, c.sideAmplitude), e.processSample (1, right, -c.sideAmplitude);
        gains = e.lastGainDb;
    }
    else
    {
        Compressor comp;
        configureComp (comp, c.threshold, c.ratio, c.kneeOrRange);
        for (int i = 0; i < 3; ++i)
            comp.processSample (0, left, c.sideAmplitude), comp.processSample (1, right, -c.sideAmplitude);
        gains = comp.lastGainDb;
    }
    EXPECT_NEAR (gains[0], c.expectedDb, 1e-9);
    EXPECT_NEAR (gains[1], c.expectedDb, 1e-9);
    EXPECT_NEAR (left, 0.25 * std::pow (dbToAmp (c.expectedDb), 3), 1e-12);
    EXPECT_NEAR (right, -0.5 * std::pow (dbToAmp (c.expectedDb), 3), 1e-12);
}

// Worked values for the gate at threshold -40 and ratio 2: a level 10 dB below gives -10 dB.
// Silence, a level below -120 dB and NaN all measure -72, 32 dB below, which gives -32. With
// threshold -20, silence is 52 dB below, which range 40 limits to -40. For the compressor at ratio
// 4, 10 dB above gives 10·(1/4 − 1) = -7.5. At the centre of a 6 dB knee, the result -0.5625 fits
// −0.75·3²/12.
INSTANTIATE_TEST_SUITE_P (Levels, SteadyLevel,
    ::testing::Values (SteadyCase { "GateTenBelow", true, -40, 2, 40, dbToAmp (-50), -10 },
        SteadyCase { "GateThirtyBelow", true, -40, 2, 40, dbToAmp (-70), -30 },
        SteadyCase { "GateSilenceMeasuresMinus72", true, -40, 2, 40, 0.0, -32 },
        SteadyCase { "GateBelowFloorMeasuresMinus72", true, -40, 2, 40, dbToAmp (-120), -32 },
        SteadyCase {
            "GateNaNMeasuresMinus72", true, -40, 2, 40, std::numeric_limits<double>::quiet_NaN(), -32 },
        SteadyCase { "GateAbove", true, -40, 2, 40, dbToAmp (-35), 0 },
        SteadyCase { "GateFloorByRange", true, -20, 2, 40, 0.0, -40 },
        SteadyCase { "CompTenAbove", false, -20, 4, 0, dbToAmp (-10), -7.5 },
        SteadyCase { "CompBelow", false, -20, 4, 0, dbToAmp (-30), 0 },
        SteadyCase { "CompKneeCentre", false, -20, 4, 6, dbToAmp (-20), -0.5625 },
        // The knee starts at -73 dB, below the floor: silence measures -72 and is compressed slightly.
        SteadyCase { "CompKneeReachesBelowFloor", false, -70, 4, 6, 0.0, -0.0625 },
        SteadyCase { "CompKneeStartsAboveFloor", false, -68, 4, 6, 0.0, 0.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// The level here is recomputed as the processor measures it, with a floor at -72 dB, so the curve
// is evaluated at exactly that point. The offsets run from -0.01 to +0.01 dB around the start of
// the knee.
TEST (DynamicRangeProcessor, CompressorGainMatchesTheCurveJustBelowAndInsideTheKnee)
{
    // Sides swept across the start of the knee: every one must give the curve's value at its measured level,
    // zero only where the curve is flat. Relative tolerance: inside the knee the gain is tiny but not zero.
    for (const double knee : { 0.0, 6.0 })
        for (const double threshold : { -40.0, -12.5, -69.0 })
        {
            Compressor c;
            configureComp (c, threshold, 4.0, knee);
            const double startDb = threshold - knee * 0.5;
            for (int step = -50; step <= 50; ++step)
            {
                if (step == 0)
                    continue; // at the start itself the rounding of the log decides, either way is right
                const double offsetDb = 0.0002 * step;
                const double side = dbToAmp (startDb + offsetDb);
                double x = 1.0;
                c.processStereoSample (x, x, side, -side);
                const double level = std::max (20.0 * std::log10 (side), -72.0);
                const double expected = c.gainComputer.calculateAttenuation (level);
                // The added 1e-300 keeps the tolerance above zero where the expected value is
                // exactly 0, so only an exact zero passes there.
                EXPECT_NEAR (c.lastGainDb[0], expected, 1e-9 * std::abs (expected) + 1e-300)
                    << "threshold " << threshold << " knee " << knee << " offset " << offsetDb;
                EXPECT_EQ (c.lastGainDb[0] == 0.0, expected == 0.0) << "offset " << offsetDb;
            }
        }
}

// With no detectors, a curve changed between frames must take effect on the very next frame. For a
// side at -20 dB: threshold -40 gives 20·(-0.75) = -15. Threshold -18 with a 6 dB knee puts the
// level 1 dB into the knee, giving -0.75·1/12 = -0.0625. Threshold -30 with the same knee is past
// the knee's end, giving 10·(-0.75) = -7.5.
TEST (DynamicRangeProcessor, CompressorFollowsCurveChangesBetweenFrames)
{
    Compressor c;
    configureComp (c, -10.0, 4.0, 0.0);
    const double side = dbToAmp (-20.0);
    const struct
    {
        double threshold, knee, expectedDb;
    } steps[] = { { -10, 0, 0 }, { -40, 0, -15 }, { -10, 0, 0 }, { -18, 6, -0.0625 }, { -30, 6, -7.5 } };
    for (const auto& step : steps)
    {
        configureComp (c, step.threshold, 4.0, step.knee);
        double l = 1.0, r = 1.0;
        c.processStereoSample (l, r, side, side);
        EXPECT_NEAR (c.lastGainDb[0], step.expectedDb, 1e-9) << "threshold " << step.threshold;
        EXPECT_NEAR (c.lastGainDb[1], step.expectedDb, 1e-9);
    }
}

// ---- The -72 dB boundary of the linear gain --------------------------------------------------------------

struct BoundaryCase
{
    const char* name;
    bool gainIsAttenuation;
    double threshold, ratio, side;
    bool expectSilent;
};

void PrintTo (const BoundaryCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinearGainBoundary : public ::testing::TestWithParam<BoundaryCase>
{
};

TEST_P (LinearGainBoundary, IsZeroOnlyBeyondSeventyTwoDb)
{
    // Compressor slope 1/ratio - 1: ratio 0.5 gives +o (for the attenuation sign), the expander -o below.
    const auto& c = GetParam();
    Compressor comp;
    // Range 100 is set so that the range never limits these gains and only the -72 dB boundary is
    // tested.
    comp.gainComputer.range = 100.0;
    comp.gainComputer.threshold = c.threshold;
    comp.gainComputer.ratio = c.ratio;
    comp.gainIsAttenuation = c.gainIsAttenuation;
    double x = 0.5;
    comp.processSample (0, x, c.side);
    if (c.expectSilent)
        EXPECT_EQ (x, 0.0) << comp.lastGainDb[0];
    else
        EXPECT_NEAR (x, 0.5 * dbToAmp (-72.0), 1e-9) << comp.lastGainDb[0];
}

INSTANTIATE_TEST_SUITE_P (Boundary, LinearGainBoundary,
    ::testing::Values (
        // Ratio 0.5 -> slope +1; level 0 dB, threshold -72 -> +72 dB, read as attenuation.
        BoundaryCase { "AttenuationAtSeventyTwo", true, -72, 0.5, 1.0, false },
        BoundaryCase { "AttenuationBeyondSeventyTwo", true, -72.001, 0.5, 1.0, true },
        // Ratio 2 -> slope -0.5; level 0 dB, threshold -144 -> -72 dB.
        BoundaryCase { "GainAtMinusSeventyTwo", false, -144, 2, 1.0, false },
        BoundaryCase { "GainBeyondMinusSeventyTwo", false, -144.002, 2, 1.0, true }),
    [] (const auto& info) { return std::string (info.param.name); });

// Threshold -100 lies below the -72 dB floor of the measured level, so every level is above it and
// the gain is 0 dB throughout. The special values (signed zeros, a denormal, huge numbers,
// infinity, NaN) are planted at frames 25, 75, and so on, and must come out with their bits
// unchanged.
TEST (DynamicRangeProcessor, ExpanderWithThresholdMinus100LeavesEverySampleBitIdentical)
{
    Expander e;
    configureGate (e, -100.0, 12.0, 90.0);
    e.setPreDetectorsType (0);
    for (auto& d : e.preDetectors)
        setTimes (*d, 20.0, 3.0);
    auto input = burstyNoise (6000, 11);
    const double specials[] = { 0.0, -0.0, 1e-310, -1e-300, 1e300, std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::max(), std::numeric_limits<double>::quiet_NaN() };
    for (std::size_t i = 0; i < std::size (specials); ++i)
        input[100 * i + 50] = specials[i];
    // The noise is read as interleaved pairs, each a left and right frame that also serves as its
    // own side.
    for (std::size_t i = 0; i + 1 < input.size(); i += 2)
    {
        double l = input[i], r = input[i + 1];
        e.processStereoSample (l, r, l, r);
        ASSERT_TRUE (sameBits (l, input[i])) << "frame " << i / 2;
        ASSERT_TRUE (sameBits (r, input[i + 1])) << "frame " << i / 2;
    }
}

TEST (DynamicRangeProcessor, AnInfiniteSideDoesNotLeaveTheDetectorsStuck)
{
    // Closing time 0 ms: an unbounded level would turn the pre-detector's memory into -inf, then NaN.
    Expander e;
    // Range 60 bounds the gate at -60 dB. The four silent frames at the end must reach exactly
    // that, which shows the detectors left the infinite level behind.
    configureGate (e, -40.0, 4.0, 60.0);
    e.setPreDetectorsType (0);
    for (auto& d : e.preDetectors)
        setTimes (*d, 0.0, 5.0);
    double l = 0.5, r = 0.5;
    e.processStereoSample (l, r, l, r);
    for (int i = 0; i < 2; ++i) // held, then released towards the infinite level
    {
        l = std::numeric_limits<double>::infinity(), r = 0.5;
        e.processStereoSample (l, r, l, r);
        EXPECT_EQ (r, 0.5);
    }
    for (int i = 0; i < 4; ++i)
    {
        l = r = 0.0;
        e.processStereoSample (l, r, l, r);
    }
    EXPECT_EQ (e.lastGainDb[0], -60.0);
    EXPECT_EQ (e.lastGainDb[1], -60.0);
}

// ---- Detector wiring: the negations decide which time acts when ----------------------------------------

TEST (DynamicRangeProcessor, ExpanderPreDetectorAttackClosesAndReleaseOpens)
{
    // Attack coefficient 0 (instant), release very slow: the gate must shut at once and reopen slowly.
    Expander e;
    configureGate (e, -40.0, 4.0, 60.0);
    e.setPreDetectorsType (0);
    // Attack coefficient 0 follows the input at once; release 0.999 moves only a thousandth of the
    // way per sample. Side 0.5 (about -6 dB) is above -40 and gives 0 dB. Silence measures -72, 32
    // dB below, which at ratio 4 gives -96 and is limited by range 60 to -60.
    e.preDetectors[0]->attackCoef = 0.0;
    e.preDetectors[0]->releaseCoef = 0.999;
    double x = 1.0;
    for (int i = 0; i < 10; ++i)
        e.processSample (0, x = 1.0, 0.5);
    EXPECT_EQ (e.lastGainDb[0], 0.0);
    e.processSample (0, x = 1.0, 0.0);
    EXPECT_EQ (e.lastGainDb[0], -60.0) << "closing must follow the attack time";
    for (int i = 0; i < 5; ++i)
        e.processSample (0, x = 1.0, 0.5);
    EXPECT_LT (e.lastGainDb[0], -50.0) << "opening must follow the release time";
}

TEST (DynamicRangeProcessor, CompressorPostDetectorAttackGrowsAndReleaseRecovers)
{
    Compressor c;
    configureComp (c, -20.0, 4.0, 0.0);
    c.setPostDetectorsType (0);
    // Side 0 dB is 20 dB above the threshold of -20, so at ratio 4 it gives 20·(-0.75) = -15 dB,
    // reached in one frame because the attack is instant.
    c.postDetectors[0]->attackCoef = 0.0;
    c.postDetectors[0]->releaseCoef = 0.999;
    double x = 1.0;
    for (int i = 0; i < 10; ++i)
        c.processSample (0, x = 1.0, dbToAmp (-40));
    EXPECT_EQ (c.lastGainDb[0], 0.0);
    c.processSample (0, x = 1.0, dbToAmp (0));
    EXPECT_NEAR (c.lastGainDb[0], -15.0, 1e-9) << "attenuation must grow with the attack time";
    for (int i = 0; i < 5; ++i)
        c.processSample (0, x = 1.0, dbToAmp (-40));
    EXPECT_LT (c.lastGainDb[0], -14.0) << "recovery must follow the release time";
    EXPECT_NEAR (x, dbToAmp (c.lastGainDb[0]), 1e-12);
}

TEST (DynamicRangeProcessor, LastGainIsThePostDetectorOutput)
{
    Compressor c;
    configureComp (c, -30.0, 3.0, 4.0);
    c.setPostDetectorsType (0);
    setTimes (*c.postDetectors[1], 1.0, 10.0);
    // The reference detector is built with the same type, 0, that setPostDetectorsType passes, so
    // the two must stay in step sample by sample.
    auto reference = DSPToolkit::LevelDetector<double>::build ({ 0 }); // built like the processor's own
    setTimes (*reference, 1.0, 10.0);
    DSPToolkit::CompressorGainComputer<double> curve = c.gainComputer;
    for (const double side : burstyNoise (2000, 5))
    {
        double x = 0.3;
        c.processSample (1, x, side);
        const double level = std::max (20.0 * std::log10 (std::abs (side)), -72.0);
        // The post-detector is fed the negated curve output, and its result is negated back. The
        // expected value mirrors that wiring.
        const double expected = -reference->processSample (-curve.calculateAttenuation (level));
        ASSERT_NEAR (c.lastGainDb[1], expected, 1e-12);
        ASSERT_NEAR (x, 0.3 * dbToAmp (expected), 1e-12);
    }
    // Only channel 1 was processed, so channel 0 still reports 0 dB.
    EXPECT_EQ (c.lastGainDb[0], 0.0);
}

TEST (DynamicRangeProcessor, WithoutDetectorsGainFollowsLevelInstantly)
{
    Compressor c;
    configureComp (c, -20.0, 4.0, 0.0);
    double x = 1.0;
    c.processSample (0, x, dbToAmp (-40));
    EXPECT_EQ (c.lastGainDb[0], 0.0);
    c.processSample (0, x = 1.0, dbToAmp (-10));
    EXPECT_NEAR (c.lastGainDb[0], -7.5, 1e-9);
    c.processSample (0, x = 1.0, dbToAmp (-40));
    EXPECT_EQ (c.lastGainDb[0], 0.0);
}

TEST (DynamicRangeProcessor, DetectorTypeSettersInstallFreshDetectors)
{
    // Detectors are absent until a type setter installs them.
    Expander e;
    EXPECT_EQ (e.preDetectors[0], nullptr);
    EXPECT_EQ (e.postDetectors[1], nullptr);
    e.setPreDetectorsType (3);
    setTimes (*e.preDetectors[0], 5.0, 5.0);
    double l = 0.1, r = 0.1;
    e.processStereoSample (l, r, l, r);
    // Setting the type again must replace the used detectors with fresh ones: no state yet, zero
    // coefficients, a separate object per channel, and the post-detectors left unset.
    e.setPreDetectorsType (0);
    for (const auto& d : e.preDetectors)
    {
        ASSERT_NE (d, nullptr);
        EXPECT_FALSE (d->state.has_value());
        EXPECT_EQ (d->attackCoef, 0.0);
        EXPECT_EQ (d->releaseCoef, 0.0);
    }
    EXPECT_NE (e.preDetectors[0], e.preDetectors[1]);
    EXPECT_EQ (e.postDetectors[0], nullptr);
}

// ---- Stereo linking ---------------------------------------------------------------------------------------

struct LinkCase
{
    int mode;
    // The side magnitudes each channel must be driven by, for sides 0.5 and -0.8.
    double expectedLeftSide, expectedRightSide;
};

void PrintTo (const LinkCase& c, std::ostream* os)
{
    *os << "link mode " << c.mode;
}

class StereoLink : public ::testing::TestWithParam<LinkCase>
{
};

TEST_P (StereoLink, DrivesBothChannelsWithTheLinkedSide)
{
    const auto& c = GetParam();
    Compressor linked;
    configureComp (linked, -40.0, 4.0, 0.0);
    linked.stereoLinkMode = c.mode;
    double l = 1.0, r = 1.0;
    linked.processStereoSample (l, r, 0.5, -0.8);
    const double level0 = 20.0 * std::log10 (c.expectedLeftSide),
                 level1 = 20.0 * std::log10 (c.expectedRightSide);
    EXPECT_NEAR (linked.lastGainDb[0], linked.gainComputer.calculateAttenuation (level0), 1e-12);
    EXPECT_NEAR (linked.lastGainDb[1], linked.gainComputer.calculateAttenuation (level1), 1e-12);
    EXPECT_NEAR (l, dbToAmp (linked.lastGainDb[0]), 1e-12);
    EXPECT_NEAR (r, dbToAmp (linked.lastGainDb[1]), 1e-12);
}

// For sides 0.5 and -0.8: the larger magnitude is 0.8, the mean of the magnitudes is 0.65, and the
// magnitude of the mean is |−0.3|/2 = 0.15.
INSTANTIATE_TEST_SUITE_P (Modes, StereoLink,
    ::testing::Values (LinkCase { 1, 0.8, 0.8 }, // max of the magnitudes
        LinkCase { 0, 0.5, 0.8 }, // unlinked
        LinkCase { 2, 0.65, 0.65 }, // mean of the magnitudes
        LinkCase { 3, 0.15, 0.15 }, // magnitude of the mean
        LinkCase { 9, 0.8, 0.8 }),
    morl3test::CaseName {}); // unknown modes act as mode 1

TEST (DynamicRangeProcessor, LinkedFrameMatchesTwoChannelCallsAndToleratesAliasedSides)
{
    for (const int mode : { 1, 2, 3 })
    {
        Compressor a, b, c;
        for (Compressor* p : { &a, &b, &c })
        {
            configureComp (*p, -24.0, 6.0, 6.0);
            p->stereoLinkMode = mode;
            p->setPreDetectorsType (2);
            p->setPostDetectorsType (0);
            for (int ch = 0; ch < 2; ++ch)
            {
                setTimes (*p->preDetectors[ch], 0.5, 30.0);
                setTimes (*p->postDetectors[ch], 2.0, 60.0 + 40.0 * ch); // channels differ after linking
            }
        }
        const auto left = burstyNoise (3000, 21), right = seededNoise (3000, 22, 0.7);
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            double la = left[i], ra = right[i];
            // Passing the samples as their own sides must give the same bits as passing copies,
            // even though the samples are overwritten in place.
            a.processStereoSample (la, ra, la, ra); // sides alias the samples

            double lb = left[i], rb = right[i];
            const double sl = lb, sr = rb;
            b.processStereoSample (lb, rb, sl, sr);

            // The linked side is worked out here by hand for each mode, so that two single-channel
            // calls with it must reproduce the stereo frame.
            const double v = mode == 3 ? std::abs (left[i] + right[i]) * 0.5
                : mode == 2            ? (std::abs (left[i]) + std::abs (right[i])) * 0.5
                                       : std::max (std::abs (left[i]), std::abs (right[i]));
            double lc = left[i], rc = right[i];
            c.processSample (0, lc, v);
            c.processSample (1, rc, v);

            ASSERT_TRUE (sameBits (la, lb) && sameBits (ra, rb)) << "mode " << mode << " frame " << i;
            ASSERT_TRUE (sameBits (lb, lc) && sameBits (rb, rc)) << "mode " << mode << " frame " << i;
        }
        // The post-detectors release at different speeds after linking, so the channels' gains
        // must have come apart by the end.
        EXPECT_NE (c.lastGainDb[0], c.lastGainDb[1]);
    }
}

// ---- Options the plug-in leaves off
// ------------------------------------------------------------------------

TEST (DynamicRangeProcessor, LookAheadDelaysTheProcessedSignal)
{
    Compressor c;
    c.lookAhead = 1;
    // A delay of 3 frames gives outputs of 0, 0, 0 before the input 1, 2, 3… comes out.
    c.delayLines[0].delay = 3;
    std::vector<double> out;
    for (int i = 1; i <= 8; ++i)
    {
        double x = i;
        c.processSample (0, x, 0.0);
        out.push_back (x);
    }
    EXPECT_EQ (out, (std::vector<double> { 0, 0, 0, 1, 2, 3, 4, 5 }));
}

TEST (DynamicRangeProcessor, LookAheadLongerThanTheLineIsLimitedToItsCapacity)
{
    Compressor c;
    c.lookAhead = 1;
    const std::size_t capacity = c.delayLines[1].capacity;
    // The delay is set 500 beyond the capacity, so it must be limited to the line rather than read
    // outside it.
    c.delayLines[1].delay = capacity + 500;
    std::vector<double> out;
    for (std::size_t i = 1; i <= capacity + 3; ++i)
    {
        double x = double (i);
        c.processSample (1, x, 0.0);
        out.push_back (x);
    }
    // Limited to capacity - 1: the first sample comes out after capacity pushes, then the signal follows.
    EXPECT_EQ (out[capacity - 2], 0.0);
    EXPECT_EQ (out[capacity - 1], 1.0);
    EXPECT_EQ (out[capacity + 2], 4.0);
}

TEST (DynamicRangeProcessor, FeedbackDetectsTheSideTimesTheLastGain)
{
    Compressor c;
    configureComp (c, -20.0, 2.0, 0.0);
    c.feedback = true;
    // Ratio 2 gives a slope of -0.5 above -20 dB. The detector input is the side times the last
    // gain: 0 dB gives -10, then -10 gives -5, then -5 gives -7.5, then -7.5 gives -6.25.
    const double expected[] = { -10.0, -5.0, -7.5, -6.25 };
    for (const double g : expected)
    {
        double x = 1.0;
        c.processSample (0, x, 1.0);
        EXPECT_NEAR (c.lastGainDb[0], g, 1e-9);
    }
    // Below -72 dB of last gain the detector input is silence.
    c.lastGainDb[0] = -72.5;
    double x = 1.0;
    c.processSample (0, x, 1.0);
    EXPECT_EQ (c.lastGainDb[0], 0.0);
}

TEST (DynamicRangeProcessor, AdaptivePairKeepsGainWithinRangeWhenPeakFallsBelowRms)
{
    // Peak release 0 makes the peak the current |x|; after a loud burst the rms stays high while the peak is
    // tiny or 0, which must not push the blend outside the two detectors' outputs.
    Compressor c;
    configureComp (c, -30.0, 8.0, 0.0);
    for (auto& pair : c.adaptivePairs)
    {
        // Each channel gets its own pair. The fast first detector and slow second one make the rms
        // and the peak part ways after a burst.
        pair = std::make_unique<DSPToolkit::AdaptiveDetectorPair<double>>();
        pair->peakRelease = 0.0;
        pair->rmsCoefficient = 0.999;
        setTimes (*pair->first, 0.1, 5.0);
        setTimes (*pair->second, 10.0, 500.0);
    }
    auto side = burstyNoise (4000, 9);
    // From sample 2000, every third side is zeroed, so the peak drops to 0 while the rms stays
    // high.
    for (std::size_t i = 2000; i < side.size(); i += 3)
        side[i] = 0.0;
    for (const double s : side)
    {
        double l = 0.5, r = 0.5;
        c.processStereoSample (l, r, s, s);
        ASSERT_TRUE (std::isfinite (c.lastGainDb[0]));
        ASSERT_LE (c.lastGainDb[0], 0.0);
        ASSERT_GE (c.lastGainDb[0], -72.0);
        ASSERT_TRUE (std::isfinite (l));
    }
}

TEST (DynamicRangeProcessor, ProcessingFramesAndSettingTimesDoNotAllocate)
{
    Expander e;
    configureGate (e, -50.0, 4.0, 60.0);
    e.setPreDetectorsType (0);
    Compressor c;
    configureComp (c, -20.0, 4.0, 6.0);
    c.setPostDetectorsType (0);
    const auto input = burstyNoise (4096, 1);
    // Setup runs before the counter starts. Only the frame processing and the time changes made
    // every 256 frames are counted.
    morl3test::AllocationCounter counter;
    for (std::size_t i = 0; i + 1 < input.size(); i += 2)
    {
        if (i % 512 == 0)
            for (int ch = 0; ch < 2; ++ch)
            {
                setTimes (*e.preDetectors[ch], 50.0, 5.0);
                setTimes (*c.postDetectors[ch], 5.0, 80.0);
            }
        double l = input[i], r = input[i + 1];
        e.processStereoSample (l, r, l, r);
        c.processStereoSample (l, r, l, r);
    }
    const auto allocations = counter.stop();
    EXPECT_EQ (allocations, 0);
}

// ---- The linked kernel: the same frames as processStereoSample, bit for bit -----------------------------

class LinkedKernel : public testing::TestWithParam<KernelCase>
{
};

template <typename Processor>
void expectKernelMatches (Processor& reference, Processor& kernelled, const KernelCase& c)
{
    // The four buffers are two copies of one stereo signal, one for each processor.
    auto [left, right, l2, r2] = startTwoRuns (reference, kernelled, 9000, 21);
    std::size_t at = 1;
    int blocks = 0;
    // The block lengths include 1 and 3 frames and long blocks. End is cut to the signal's length,
    // so the last block may be shorter than listed.
    for (const std::size_t n : { 64u, 1u, 777u, 3000u, 5000u })
    {
        const std::size_t end = std::min (left.size(), at + n);
        for (std::size_t i = at; i < end; ++i)
            reference.processStereoSample (left[i], right[i], left[i], right[i]);
        ASSERT_TRUE (kernelled.template processLinkedBlock<double> (
            l2.data() + at, r2.data() + at, static_cast<int> (end - at)));
        at = end;
        ++blocks;
        // The gains must match bit for bit after every block, not only at the end, so a block
        // boundary cannot hide a difference.
        ASSERT_TRUE (sameBits (reference.lastGainDb[0], kernelled.lastGainDb[0])) << c.name;
        ASSERT_TRUE (sameBits (reference.lastGainDb[1], kernelled.lastGainDb[1])) << c.name;
    }
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_TRUE (sameBits (left[i], l2[i])) << c.name << " left " << i;
        ASSERT_TRUE (sameBits (right[i], r2[i])) << c.name << " right " << i;
    }
    // Handed back: frame by frame again, the two stay together.
    for (double x : { 0.5, 1e-4, 0.0, 0.9 })
    {
        double a = x, b = -x, a2 = x, b2 = -x;
        reference.processStereoSample (a, b, a, b);
        kernelled.processStereoSample (a2, b2, a2, b2);
        EXPECT_TRUE (sameBits (a, a2) && sameBits (b, b2));
    }
}

TEST_P (LinkedKernel, GivesTheSameBitsHoweverTheFramesAreSplitIntoCalls)
{
    withTwoProcessors (GetParam(),
        [] (auto& whole, auto& split) { expectSplitsGiveTheSameBits<double> (whole, split, GetParam()); });
}

TEST_P (LinkedKernel, GivesTheFramesOfProcessStereoSample)
{
    const auto& c = GetParam();
    if (c.compressor)
    {
        Compressor reference, kernelled;
        for (Compressor* p : { &reference, &kernelled })
        {
            configureComp (*p, c.threshold, 4.0, c.kneeOrRange);
            setUp (*p, c, false);
        }
        expectKernelMatches (reference, kernelled, c);
    }
    else
    {
        Expander reference, kernelled;
        for (Expander* p : { &reference, &kernelled })
        {
            configureGate (*p, c.threshold, 3.0, c.kneeOrRange);
            setUp (*p, c, true);
        }
        expectKernelMatches (reference, kernelled, c);
    }
}

INSTANTIATE_TEST_SUITE_P (SetUps, LinkedKernel, testing::ValuesIn (kKernelCases), kernelCaseName);

TEST (DynamicRangeProcessor, LinkedKernelRefusesTheSetUpsItDoesNotCover)
{
    // Each check starts from a covered setup and runs one frame so the post-detectors have their
    // first sample. Then it applies one change and returns true only if the block call refuses and
    // leaves both samples untouched.
    const auto refuses = [] (auto&& change)
    {
        Compressor c;
        configureComp (c, -20.0, 4.0, 6.0);
        c.setPostDetectorsType (0);
        double l = 0.5, r = 0.5;
        c.processStereoSample (l, r, l, r);
        change (c);
        double l2 = 0.25, r2 = -0.5;
        return !c.processLinkedBlock<double> (&l2, &r2, 1) && l2 == 0.25 && r2 == -0.5;
    };
    EXPECT_FALSE (refuses ([] (Compressor&) {})); // the plug-in's set-up is covered
    EXPECT_TRUE (refuses ([] (Compressor& c) { c.stereoLinkMode = 0; }));
    EXPECT_TRUE (refuses ([] (Compressor& c) { c.feedback = true; }));
    EXPECT_TRUE (refuses ([] (Compressor& c) { c.lookAhead = 10; }));
    EXPECT_TRUE (refuses ([] (Compressor& c)
        { c.adaptivePairs[0] = std::make_unique<DSPToolkit::AdaptiveDetectorPair<double>>(); }));
    EXPECT_TRUE (refuses ([] (Compressor& c) { c.postDetectors[1].reset(); }));
    EXPECT_TRUE (
        refuses ([] (Compressor& c) { c.setPostDetectorsType (2); })); // other kind, and no first sample
    // After reset the detector has no first sample again, so the kernel must refuse until a frame
    // has gone through processStereoSample.
    EXPECT_TRUE (refuses ([] (Compressor& c) { c.postDetectors[0]->reset(); })); // waits for its first sample
}

} // namespace
