// SPDX-License-Identifier: GPL-3.0-or-later
// The BJT drive: bias point and DC offset, silence, cut-off and clamp, the emitter bypass, lifecycle.
#include "AllocationCounter.h"
#include "BJTBranchInputs.h"
#include "CaseName.h"
#include "Signals.h"
#include "toolkit/BJTPreamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

// Explicitly instantiating both the float and double forms compiles every member of the template,
// including members no test below calls, so a member that does not build for either type stops
// this program from building.
template class DSPToolkit::BJTPreamp<float>;
template class DSPToolkit::BJTPreamp<double>;

using morl3test::processEachSample;
using morl3test::seededNoise;

namespace
{
using Bjt = DSPToolkit::BJTPreamp<double>;
// The gain formula below multiplies this by 1e-6 to get farads, so 22.0 stands for 22 µF.
constexpr double kChainCapacitance = 22.0;

// Peak-to-peak output over the last second of a two-second small sine, halved.
double smallSignalAmplitude (double capacitance, double rate, double hz, double amplitude = 0.01)
{
    Bjt bjt (capacitance);
    bjt.prepare (rate);
    // Two seconds of frames, and only the second half is measured: at 48 kHz that is 96000 frames
    // with n from 48000 on, so the emitter memory has a second to settle from the bias point
    // first.
    const int frames = static_cast<int> (2.0 * rate);
    double lo = 1.0, hi = -1.0;
    for (int n = 0; n < frames; ++n)
    {
        const double y = bjt.processSample (amplitude * std::sin (2.0 * std::numbers::pi * hz * n / rate));
        if (n >= frames / 2)
        {
            lo = std::min (lo, y);
            hi = std::max (hi, y);
        }
    }
    // Half the swing: an output between −0.02 and 0.02 gives 0.02.
    return 0.5 * (hi - lo);
}

class BJTAtRate : public ::testing::TestWithParam<double>
{
};
class SmallSignalGain : public ::testing::TestWithParam<double>
{
};
} // namespace

TEST_P (BJTAtRate, SilenceAfterPrepareIsZero)
{
    const double rate = GetParam();
    Bjt bjt (kChainCapacitance);
    bjt.prepare (rate);
    double worst = 0.0;
    // One second of zeros right after prepare must stay within 1e-9 for double and 1e-5 for float,
    // so prepare leaves the circuit at its bias point with the DC offset already taken out.
    for (int n = 0; n < static_cast<int> (rate); ++n)
        worst = std::max (worst, std::abs (bjt.processSample (0.0)));
    EXPECT_LT (worst, 1e-9);

    DSPToolkit::BJTPreamp<float> single { float (kChainCapacitance) };
    single.prepare (float (rate));
    float worstF = 0.0f;
    for (int n = 0; n < static_cast<int> (rate); ++n)
        worstF = std::max (worstF, std::abs (single.processSample (0.0f)));
    EXPECT_LT (worstF, 1e-5f);
}

TEST_P (BJTAtRate, CutOffGivesMinusTheOffsetAndStrongDriveGivesOne)
{
    // Bias collector current about 0.45 mA: the offset is 4700 Ω × I_C / 20, about 0.105.
    const double rate = GetParam();
    Bjt bjt (kChainCapacitance);
    bjt.prepare (rate);
    // An input of −10 cuts the transistor off. The output is then minus the offset: 4700 × 0.45e-3
    // / 20 ≈ 0.106. The next line inverts that back to the current: 0.105 × 20 / 4700 ≈ 0.447 mA.
    const double cutOff = bjt.processSample (-10.0);
    EXPECT_NEAR (cutOff, -0.105, 0.001);
    EXPECT_NEAR (-cutOff * 20.0 / 4700.0, 0.45e-3, 0.005e-3);
    // An exact 1.0 means strong drive reaches the clamp, not merely nears it.
    EXPECT_EQ (bjt.processSample (10.0), 1.0);
    // While cut off, the output must stay put for 1000 frames, so the memories do not drift.
    for (int n = 0; n < 1000; ++n)
        ASSERT_NEAR (bjt.processSample (-10.0), cutOff, 1e-6) << "frame " << n;
}

INSTANTIATE_TEST_SUITE_P (Rates, BJTAtRate, ::testing::Values (44100.0, 48000.0, 88200.0, 96000.0, 192000.0),
    morl3test::CaseName {});

TEST (BJTPreamp, OutputStaysBetweenCutOffAndOneForAnyInputSize)
{
    Bjt bjt (kChainCapacitance);
    bjt.prepare (88200.0);
    // Cut-off is measured first, then reset, so the noise runs start from the bias point and not
    // from cut-off.
    const double cutOff = bjt.processSample (-10.0);
    bjt.reset();
    // Amplitudes up to 1e6 must keep every output finite and within [cutOff − 1e-6, 1].
    for (const double amplitude : { 0.1, 1.0, 10.0, 1000.0, 1.0e6 })
    {
        const auto input = seededNoise (4410, 21, amplitude);
        for (const double y : processEachSample (bjt, input))
        {
            ASSERT_TRUE (std::isfinite (y)) << "amplitude " << amplitude;
            ASSERT_GE (y, cutOff - 1e-6) << "amplitude " << amplitude;
            ASSERT_LE (y, 1.0) << "amplitude " << amplitude;
        }
    }
    // Back to the bias point once the drive stops.
    double last = 1.0;
    // One second of silence at 88.2 kHz must bring the output back within 1e-6 of zero.
    for (int n = 0; n < 88200; ++n)
        last = bjt.processSample (0.0);
    EXPECT_LT (std::abs (last), 1e-6);
}

TEST (BJTPreamp, InvertsSmallSignals)
{
    // A common-emitter stage: a small positive step pulls the collector down, which the divisor −20 turns up.
    Bjt bjt (kChainCapacitance);
    bjt.prepare (88200.0);
    EXPECT_GT (bjt.processSample (0.01), 0.0);
    bjt.reset();
    EXPECT_LT (bjt.processSample (-0.01), 0.0);
}

TEST_P (SmallSignalGain, MatchesTheHybridPiModelOfTheStage)
{
    // Gain = 0.3 · β·R_C / (20 · |R_B + r_π + (1 + β)·(R_E ∥ Z_C)|), r_π = β·Vt / I_C at the bias point.
    const double hz = GetParam(), rate = 192000.0;
    Bjt bjt (kChainCapacitance);
    bjt.prepare (rate);
    // The collector current is recovered from the cut-off output by inverting offset = 4700 × I_C
    // / 20.
    const double collectorAmps = -bjt.processSample (-10.0) * 20.0 / 4700.0;
    // With β = 200 and Vt = 0.02585 V, a 0.45 mA bias gives r_π ≈ 5.17 / 0.00045 ≈ 11.5 kΩ.
    const double rPi = 200.0 * 0.02585 / collectorAmps;
    // Z_C = −j / (2π f C). At 10 Hz with 22 µF its magnitude is about 723 Ω, so at low frequencies
    // it barely bypasses the 120 Ω emitter resistor.
    const std::complex<double> zc (0.0, -1.0 / (2.0 * std::numbers::pi * hz * kChainCapacitance * 1e-6));
    const std::complex<double> ze = 120.0 * zc / (120.0 + zc);
    // Here 201 is 1 + β and 3300 is R_B.
    const double expected = 0.3 * 200.0 * 4700.0 / (20.0 * std::abs (3300.0 + rPi + 201.0 * ze));
    // A small amplitude keeps the stage near its linear region, where the hybrid-π model holds; a
    // 3 % tolerance is allowed.
    const double amplitude = 0.003;
    const double measured = smallSignalAmplitude (kChainCapacitance, rate, hz, amplitude) / amplitude;
    EXPECT_NEAR (measured, expected, 0.03 * expected);
}

INSTANTIATE_TEST_SUITE_P (Frequencies, SmallSignalGain,
    ::testing::Values (10.0, 100.0, 300.0, 1000.0, 5000.0), morl3test::CaseName {});

TEST (BJTPreamp, EmitterCapacitorBypassesTheEmitterResistorAtHighFrequencies)
{
    const double low = smallSignalAmplitude (kChainCapacitance, 88200.0, 10.0);
    const double high = smallSignalAmplitude (kChainCapacitance, 88200.0, 3000.0);
    // At 10 Hz the whole 120 Ω degenerates the gain. At 3 kHz the capacitor shorts it, and
    // 201·(R_E ∥ Z_C) shrinks from about 23.7 kΩ to a few hundred ohms, so the gain more than
    // doubles.
    EXPECT_GT (high, 2.0 * low);
    // A smaller capacitor moves the corner up: less gain at 200 Hz.
    EXPECT_LT (smallSignalAmplitude (2.2, 88200.0, 200.0), 0.8 * smallSignalAmplitude (22.0, 88200.0, 200.0));
}

TEST (BJTPreamp, FrequencyResponseDoesNotDependOnTheRate)
{
    // The capacitor's port resistance follows the rate, so the emitter corner stays at the same frequency.
    for (const double hz : { 50.0, 150.0, 500.0 })
    {
        // The same three frequencies at 48 and 192 kHz must agree within 2 %.
        const double at48 = smallSignalAmplitude (kChainCapacitance, 48000.0, hz);
        const double at192 = smallSignalAmplitude (kChainCapacitance, 192000.0, hz);
        EXPECT_NEAR (at192, at48, 0.02 * at48) << hz << " Hz";
    }
}

TEST (BJTPreamp, ResetReturnsToTheFreshlyPreparedState)
{
    const auto input = seededNoise (4096, 17, 1.0);
    Bjt fresh (kChainCapacitance), used (kChainCapacitance);
    fresh.prepare (88200.0);
    used.prepare (88200.0);
    // Noise of amplitude 5 drives the used model far from its bias point before the reset.
    processEachSample (used, seededNoise (3000, 2, 5.0));
    used.reset();
    // The vectors are compared with ==, so each sample must equal the fresh model's.
    EXPECT_EQ (processEachSample (used, input), processEachSample (fresh, input));

    DSPToolkit::BJTPreamp<float> freshF (22.0f), usedF (22.0f);
    freshF.prepare (88200.0f);
    usedF.prepare (88200.0f);
    const std::vector<float> inputF (input.begin(), input.end());
    processEachSample (usedF, inputF);
    usedF.reset();
    EXPECT_EQ (processEachSample (usedF, inputF), processEachSample (freshF, inputF));
}

TEST (BJTPreamp, PrepareAtANewRateResettlesAsAFreshModelWould)
{
    const auto input = seededNoise (4096, 9, 0.5);
    Bjt fresh (kChainCapacitance), used (kChainCapacitance);
    fresh.prepare (48000.0);
    used.prepare (88200.0);
    const auto at88 = processEachSample (used, input);
    used.prepare (48000.0);
    const auto at48 = processEachSample (used, input);
    EXPECT_EQ (at48, processEachSample (fresh, input));
    // The output at 48 kHz must differ from the output at 88.2 kHz, which shows that the rate
    // really enters the result and the match with the fresh model is not trivial.
    EXPECT_NE (at48, at88);
}

TEST (BJTPreamp, ConstructorCapacitanceTakesEffectAtPrepare)
{
    const auto input = seededNoise (2048, 4, 0.05);
    // A low amplitude of 0.05 keeps the stage out of clamp, so the different capacitances show in
    // the output.
    Bjt small (4.7), large (kChainCapacitance);
    small.prepare (88200.0);
    large.prepare (88200.0);
    EXPECT_NE (processEachSample (small, input), processEachSample (large, input));
}

TEST (BJTPreamp, ProcessResetAndPrepareDoNotAllocate)
{
    // The model is created before the counter starts and is driven through the IWaveShaper
    // interface. Only prepare, processSample and reset are counted, and the summed outputs must
    // also be finite.
    std::unique_ptr<DSPToolkit::IWaveShaper<double>> shaper = std::make_unique<Bjt> (kChainCapacitance);
    morl3test::AllocationCounter counter;
    shaper->prepare (88200.0);
    double sum = 0.0;
    for (int n = 0; n < 512; ++n)
        sum += shaper->processSample (std::sin (n * 0.02));
    shaper->reset();
    EXPECT_EQ (counter.stop(), 0);
    EXPECT_TRUE (std::isfinite (sum));
}

// The two-lane form must be both circuits, bit for bit, through all three branches of the junction solve
// (e^g alone, guess and step, the logarithm) and with non-finite inputs, and hand the memories back.
TEST (BJTPreampStereo, GivesEachCircuitsOwnSamplesBitForBit)
{
    // The right circuits get 10 µF against 22 µF on the left, so swapped lanes or coefficients
    // change the bits.
    Bjt refL (kChainCapacitance), refR (10.0), left (kChainCapacitance), right (10.0);
    for (Bjt* b : { &refL, &refR, &left, &right })
        b->prepare (96000.0);
    auto [inL, inR] = morl3test::bjtBranchInputs();
    inL.push_back (std::numeric_limits<double>::infinity());
    inR.push_back (-std::numeric_limits<double>::infinity());
    // Comparing with memcmp makes the sign of zero and the bits of NaN count.
    const auto same = [] (double x, double y) { return std::memcmp (&x, &y, sizeof x) == 0; };
    std::size_t at = 0;
    // Blocks of 1, 333, 2000 and 1200 frames, then the rest, each through a new BJTPreampStereo.
    // begin() and end() pass the memories in and back out, so the circuits must carry on across
    // the block boundaries.
    for (const std::size_t n : { 1u, 333u, 2000u, 1200u, 100000u })
    {
        DSPToolkit::BJTPreampStereo both;
        both.begin (left, right);
        const std::size_t end = std::min (inL.size(), at + n);
        for (; at < end; ++at)
        {
            double out[2];
            DSPToolkit::simd::store (out, both.process (DSPToolkit::simd::F64x2::of (inL[at], inR[at])));
            ASSERT_TRUE (same (out[0], refL.processSample (inL[at]))) << "left, sample " << at;
            ASSERT_TRUE (same (out[1], refR.processSample (inR[at]))) << "right, sample " << at;
        }
        both.end();
    }
    // A reset clears the non-finite memory; handed back, the circuits go on like the references.
    for (Bjt* b : { &refL, &refR, &left, &right })
        b->reset();
    for (const double x : { 0.0, 0.3, -0.2, 1.5 })
    {
        EXPECT_TRUE (same (left.processSample (x), refL.processSample (x)));
        EXPECT_TRUE (same (right.processSample (x), refR.processSample (x)));
    }
    DSPToolkit::BJTPreampStereo both;
    both.begin (left, right);
    double out[2];
    // The references take 0.25 on both sides, so this test expects each lane to process 0.25.
    DSPToolkit::simd::store (out, both.process (0.25));
    both.end();
    EXPECT_TRUE (same (out[0], refL.processSample (0.25)));
    EXPECT_TRUE (same (out[1], refR.processSample (0.25)));
    // After end(), the left circuit carries on alone with the memory the two-lane form handed
    // back.
    EXPECT_TRUE (same (left.processSample (0.1), refL.processSample (0.1)));
}

// The two-lane form clamps its output as std::clamp does, on each lane (the four-lane form:
// BJTPreampAvx2_test.cpp).
TEST (BJTPreampStereo, ClampIsStdClampOnEachLane)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each value is clamped on one lane and its negation on the other. With the memcmp below, −0.0
    // must stay −0.0, and NaN must come through as std::clamp returns it, not as a bound.
    for (const double v : { -2.0, -1.0, -0.5, -0.0, 0.0, 0.5, 1.0, 3.0, nan, inf })
    {
        double out[2];
        DSPToolkit::simd::store (out,
            DSPToolkit::simd::clamp (DSPToolkit::simd::F64x2::of (v, -v), DSPToolkit::simd::F64x2 (-1.0),
                DSPToolkit::simd::F64x2 (1.0)));
        const double expected[2] = { std::clamp (v, -1.0, 1.0), std::clamp (-v, -1.0, 1.0) };
        EXPECT_EQ (std::memcmp (out, expected, sizeof out), 0) << v;
    }
}
