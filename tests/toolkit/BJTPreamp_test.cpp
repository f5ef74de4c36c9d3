// SPDX-License-Identifier: GPL-3.0-or-later
// The BJT drive: bias point and DC offset, silence, cut-off and clamp, the emitter bypass, lifecycle.
#include "AllocationCounter.h"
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

template class DSPToolkit::BJTPreamp<float>;
template class DSPToolkit::BJTPreamp<double>;

using morl3test::seededNoise;
using morl3test::processEachSample;

namespace
{
using Bjt = DSPToolkit::BJTPreamp<double>;
constexpr double kChainCapacitance = 22.0;

// Peak-to-peak output over the last second of a two-second small sine, halved.
double smallSignalAmplitude (double capacitance, double rate, double hz, double amplitude = 0.01)
{
    Bjt bjt (capacitance);
    bjt.prepare (rate);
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
    return 0.5 * (hi - lo);
}

class BJTAtRate : public ::testing::TestWithParam<double> {};
class SmallSignalGain : public ::testing::TestWithParam<double> {};
} // namespace

TEST_P (BJTAtRate, SilenceAfterPrepareIsZero)
{
    const double rate = GetParam();
    Bjt bjt (kChainCapacitance);
    bjt.prepare (rate);
    double worst = 0.0;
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
    const double cutOff = bjt.processSample (-10.0);
    EXPECT_NEAR (cutOff, -0.105, 0.001);
    EXPECT_NEAR (-cutOff * 20.0 / 4700.0, 0.45e-3, 0.005e-3);
    EXPECT_EQ (bjt.processSample (10.0), 1.0);
    for (int n = 0; n < 1000; ++n)
        ASSERT_NEAR (bjt.processSample (-10.0), cutOff, 1e-6) << "frame " << n;
}

INSTANTIATE_TEST_SUITE_P (Rates, BJTAtRate, ::testing::Values (44100.0, 48000.0, 88200.0, 96000.0, 192000.0),
    morl3test::CaseName {});

TEST (BJTPreamp, OutputStaysBetweenCutOffAndOneForAnyInputSize)
{
    Bjt bjt (kChainCapacitance);
    bjt.prepare (88200.0);
    const double cutOff = bjt.processSample (-10.0);
    bjt.reset();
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
    const double collectorAmps = -bjt.processSample (-10.0) * 20.0 / 4700.0;
    const double rPi = 200.0 * 0.02585 / collectorAmps;
    const std::complex<double> zc (0.0, -1.0 / (2.0 * std::numbers::pi * hz * kChainCapacitance * 1e-6));
    const std::complex<double> ze = 120.0 * zc / (120.0 + zc);
    const double expected = 0.3 * 200.0 * 4700.0 / (20.0 * std::abs (3300.0 + rPi + 201.0 * ze));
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
    EXPECT_GT (high, 2.0 * low);
    // A smaller capacitor moves the corner up: less gain at 200 Hz.
    EXPECT_LT (smallSignalAmplitude (2.2, 88200.0, 200.0), 0.8 * smallSignalAmplitude (22.0, 88200.0, 200.0));
}

TEST (BJTPreamp, FrequencyResponseDoesNotDependOnTheRate)
{
    // The capacitor's port resistance follows the rate, so the emitter corner stays at the same frequency.
    for (const double hz : { 50.0, 150.0, 500.0 })
    {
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
    processEachSample (used, seededNoise (3000, 2, 5.0));
    used.reset();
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
    EXPECT_NE (at48, at88);
}

TEST (BJTPreamp, ConstructorCapacitanceTakesEffectAtPrepare)
{
    const auto input = seededNoise (2048, 4, 0.05);
    Bjt small (4.7), large (kChainCapacitance);
    small.prepare (88200.0);
    large.prepare (88200.0);
    EXPECT_NE (processEachSample (small, input), processEachSample (large, input));
}

TEST (BJTPreamp, ProcessResetAndPrepareDoNotAllocate)
{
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

namespace
{
/// Two channels of noise from quiet to far beyond full scale, 700 frames at each level: every branch of the
/// junction solve runs.
std::pair<std::vector<double>, std::vector<double>> branchInputs()
{
    std::vector<double> inL, inR;
    for (const double amplitude : { 0.01, 0.5, 4.0, 40.0, 4000.0 })
    {
        const auto a = seededNoise (700, 3, amplitude), b = seededNoise (700, 4, amplitude * 0.7);
        inL.insert (inL.end(), a.begin(), a.end());
        inR.insert (inR.end(), b.begin(), b.end());
    }
    return { inL, inR };
}
} // namespace

// The two-lane form must be both circuits, bit for bit, through all three branches of the junction solve
// (e^g alone, guess and step, the logarithm) and with non-finite inputs, and hand the memories back.
TEST (BJTPreampStereo, GivesEachCircuitsOwnSamplesBitForBit)
{
    Bjt refL (kChainCapacitance), refR (10.0), left (kChainCapacitance), right (10.0);
    for (Bjt* b : { &refL, &refR, &left, &right })
        b->prepare (96000.0);
    auto [inL, inR] = branchInputs();
    inL.push_back (std::numeric_limits<double>::infinity());
    inR.push_back (-std::numeric_limits<double>::infinity());
    const auto same = [] (double x, double y) { return std::memcmp (&x, &y, sizeof x) == 0; };
    std::size_t at = 0;
    for (const std::size_t n : { 1u, 333u, 2000u, 1200u, 100000u })
    {
        DSPToolkit::BJTPreampStereo both;
        both.begin (left, right);
        const std::size_t end = std::min (inL.size(), at + n);
        for (; at < end; ++at)
        {
            double out[2];
            _mm_storeu_pd (out, both.process (_mm_set_pd (inR[at], inL[at])));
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
    _mm_storeu_pd (out, both.process (_mm_set_pd (0.25, 0.25)));
    both.end();
    EXPECT_TRUE (same (out[0], refL.processSample (0.25)));
    EXPECT_TRUE (same (out[1], refR.processSample (0.25)));
    EXPECT_TRUE (same (left.processSample (0.1), refL.processSample (0.1)));
}

namespace
{
/// Frames first … end − 1 through a fresh BJTPreampStereoAvx2 on the two circuits, which get their memories back.
[[gnu::target ("avx2,fma")]] void runAvx2 (Bjt& left, Bjt& right, const std::vector<double>& inL,
    const std::vector<double>& inR, std::size_t first, std::size_t end, std::vector<double>& outL,
    std::vector<double>& outR)
{
    DSPToolkit::BJTPreampStereoAvx2 both;
    both.begin (left, right);
    for (std::size_t i = first; i < end; ++i)
    {
        const __m128d y = both.process (_mm_set_pd (inR[i], inL[i]));
        _mm_storel_pd (&outL[i], y);
        _mm_storeh_pd (&outR[i], y);
    }
    both.end();
}

/// The same through processTwo() two frames at a time, an odd last frame through process().
[[gnu::target ("avx2,fma")]] void runAvx2Pairs (Bjt& left, Bjt& right, const std::vector<double>& inL,
    const std::vector<double>& inR, std::size_t first, std::size_t end, std::vector<double>& outL,
    std::vector<double>& outR)
{
    DSPToolkit::BJTPreampStereoAvx2 both;
    both.begin (left, right);
    std::size_t i = first;
    for (; i + 2 <= end; i += 2)
    {
        double y[4];
        _mm256_storeu_pd (y, both.processTwo (_mm256_set_pd (inR[i + 1], inL[i + 1], inR[i], inL[i])));
        outL[i] = y[0], outR[i] = y[1], outL[i + 1] = y[2], outR[i + 1] = y[3];
    }
    if (i < end)
    {
        const __m128d y = both.process (_mm_set_pd (inR[i], inL[i]));
        _mm_storel_pd (&outL[i], y);
        _mm_storeh_pd (&outR[i], y);
    }
    both.end();
}
} // namespace

// The form built for AVX2 guesses each step's branch and exponent from the last one; that guess lives in
// the circuits, so neither pairing frames nor where a block ends may change a bit, and a reset clears it.
TEST (BJTPreampStereoAvx2, PairsAndBlockEndsChangeNoBit)
{
    if (!DSPToolkit::avx2::available())
        GTEST_SKIP() << "no AVX2 and FMA here";
    auto [inL, inR] = branchInputs();
    std::vector<double> wholeL (inL.size()), wholeR (inL.size()), splitL (inL.size()), splitR (inL.size());
    Bjt refL (kChainCapacitance), refR (10.0), left (kChainCapacitance), right (10.0);
    for (Bjt* b : { &refL, &refR, &left, &right })
        b->prepare (96000.0);
    runAvx2 (refL, refR, inL, inR, 0, inL.size(), wholeL, wholeR);
    std::size_t at = 0;
    for (const std::size_t n : { 1u, 333u, 2000u, 1201u, 7u, 100000u })
    {
        const std::size_t end = std::min (inL.size(), at + n);
        runAvx2Pairs (left, right, inL, inR, at, end, splitL, splitR);
        at = end;
    }
    ASSERT_EQ (at, inL.size());
    const auto sameBits = [] (const std::vector<double>& a, const std::vector<double>& b)
    { return std::memcmp (a.data(), b.data(), a.size() * sizeof (double)) == 0; };
    EXPECT_TRUE (sameBits (splitL, wholeL));
    EXPECT_TRUE (sameBits (splitR, wholeR));
    // Reset after all that, the circuits run like freshly prepared ones.
    left.reset();
    right.reset();
    Bjt freshL (kChainCapacitance), freshR (10.0);
    freshL.prepare (96000.0);
    freshR.prepare (96000.0);
    const std::size_t n = std::min<std::size_t> (5000, inL.size());
    runAvx2Pairs (left, right, inL, inR, 0, n, splitL, splitR);
    runAvx2Pairs (freshL, freshR, inL, inR, 0, n, wholeL, wholeR);
    EXPECT_EQ (std::memcmp (splitL.data(), wholeL.data(), n * sizeof (double)), 0);
    EXPECT_EQ (std::memcmp (splitR.data(), wholeR.data(), n * sizeof (double)), 0);
}

// The form built for AVX2: both circuits within rounding of their own samples, through the same three
// branches of the junction solve, and the memories handed back.
TEST (BJTPreampStereoAvx2, GivesEachCircuitsOwnSamplesWithinRounding)
{
    if (!DSPToolkit::avx2::available())
        GTEST_SKIP() << "no AVX2 and FMA here";
    Bjt refL (kChainCapacitance), refR (10.0), left (kChainCapacitance), right (10.0);
    for (Bjt* b : { &refL, &refR, &left, &right })
        b->prepare (96000.0);
    auto [inL, inR] = branchInputs();
    const auto close = [] (double x, double reference)
    { return std::isnan (reference) ? std::isnan (x) : std::abs (x - reference) <= 1e-13; };
    // The last frame is non-finite on both sides: the memory turns non-finite as in the circuit.
    inL.push_back (std::numeric_limits<double>::infinity());
    inR.push_back (-std::numeric_limits<double>::infinity());
    std::vector<double> outL (inL.size()), outR (inR.size());
    std::size_t at = 0;
    for (const std::size_t n : { 1u, 333u, 2000u, 100000u })
    {
        const std::size_t end = std::min (inL.size(), at + n);
        runAvx2 (left, right, inL, inR, at, end, outL, outR);
        for (; at < end; ++at)
        {
            ASSERT_TRUE (close (outL[at], refL.processSample (inL[at]))) << "left, sample " << at;
            ASSERT_TRUE (close (outR[at], refR.processSample (inR[at]))) << "right, sample " << at;
        }
    }
    // A reset mends both; handed back, the circuits go on like the references.
    for (Bjt* b : { &refL, &refR, &left, &right })
        b->reset();
    runAvx2 (left, right, { 0.25 }, { -0.25 }, 0, 1, outL, outR);
    EXPECT_TRUE (close (outL[0], refL.processSample (0.25)));
    EXPECT_TRUE (close (outR[0], refR.processSample (-0.25)));
    EXPECT_TRUE (close (left.processSample (0.1), refL.processSample (0.1)));
}

namespace
{
/// BJTPreampStereoAvx2::clampToOne() of (v, −v, v, −v); the two halves must agree.
[[gnu::target ("avx2,fma")]] std::array<double, 2> clampToOneAvx2 (double v)
{
    double out[4];
    _mm256_storeu_pd (out, DSPToolkit::BJTPreampStereoAvx2::clampToOne (_mm256_set_pd (-v, v, -v, v)));
    EXPECT_EQ (std::memcmp (out, out + 2, 2 * sizeof (double)), 0);
    return { out[0], out[1] };
}
} // namespace

TEST (BJTPreampStereo, ClampIsStdClampOnEachLane)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double v : { -2.0, -1.0, -0.5, -0.0, 0.0, 0.5, 1.0, 3.0, nan, inf })
    {
        double out[2];
        _mm_storeu_pd (out, DSPToolkit::BJTPreampStereo::clamp (_mm_set_pd (-v, v), _mm_set1_pd (-1.0),
                                _mm_set1_pd (1.0)));
        const double expected[2] = { std::clamp (v, -1.0, 1.0), std::clamp (-v, -1.0, 1.0) };
        EXPECT_EQ (std::memcmp (out, expected, sizeof out), 0) << v;
        if (DSPToolkit::avx2::available())
        {
            EXPECT_EQ (std::memcmp (clampToOneAvx2 (v).data(), expected, sizeof out), 0) << v << ", four lanes";
        }
    }
}
