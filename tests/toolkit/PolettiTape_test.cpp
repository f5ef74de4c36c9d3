// SPDX-License-Identifier: GPL-3.0-or-later
// The tape model: DC-blocker coefficient, first outputs, odd symmetry, decay of DC, bounds and lifecycle.
#include "AllocationCounter.h"
#include "CaseName.h"
#include "Signals.h"
#include "TapeStereo.h"
#include "toolkit/PolettiTape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

// Explicitly instantiating both precisions compiles every member of the model for float and
// double.
template class DSPToolkit::PolettiTape<float>;
template class DSPToolkit::PolettiTape<double>;

using morl3test::processEachSample;
using morl3test::seededNoise;

namespace
{
using Tape = DSPToolkit::PolettiTape<double>;

// First output from rest for an input of +1: each path's e is scaled by c once, then soft-clipped.
double firstOutputForOne (double c)
{
    // The soft clip y/(0.5|y|+1) is odd in y and stays below 2 in magnitude for any finite input.
    const auto clip = [] (double y) { return y / (0.5 * std::abs (y) + 1.0); };
    // For an input of +1, the two paths' e values are 1/(1/6.6+1) = 6.6/7.6 and 1/(1/0.6+1) =
    // 0.6/1.6. Each is scaled once by c, then clipped, and the sum is weighted by 0.5009.
    return 0.5009 * (clip (c * 6.6 / 7.6) + clip (c * 0.6 / 1.6));
}

struct RateCase
{
    double rate, coefficient;
};

void PrintTo (const RateCase& c, std::ostream* os)
{
    *os << c.rate << " Hz";
}

class TapeCoefficient : public ::testing::TestWithParam<RateCase>
{
};
} // namespace

TEST_P (TapeCoefficient, IsTheTwentyHertzPoleForTheRate)
{
    const auto [rate, coefficient] = GetParam();
    // The first check matches the rounded table entry; the second demands the exact pole formula.
    // At 96000 Hz, exp(−2π·20/96000) = exp(−0.001309) ≈ 0.998692.
    EXPECT_NEAR (Tape::dcBlockerCoefficient (rate), coefficient, 1e-6);
    EXPECT_NEAR (Tape::dcBlockerCoefficient (rate), std::exp (-2.0 * std::numbers::pi * 20.0 / rate), 1e-15);
}

INSTANTIATE_TEST_SUITE_P (Rates, TapeCoefficient,
    ::testing::Values (RateCase { 88200.0, 0.998576 }, RateCase { 96000.0, 0.998692 },
        RateCase { 44100.0, 0.997154 }, RateCase { 192000.0, 0.999346 }),
    morl3test::CaseName {});

TEST (PolettiTape, FirstOutputAt88200HzIsTheFigureAndOddInTheInput)
{
    for (const double sign : { 1.0, -1.0 })
    {
        // A fresh tape for each sign, so the negative case does not start from the positive case's
        // state.
        Tape tape;
        tape.prepare (88200.0);
        EXPECT_NEAR (tape.processSample (sign), sign * 0.460985, 1e-6);
    }
    DSPToolkit::PolettiTape<float> single;
    single.prepare (88200.0f);
    EXPECT_NEAR (single.processSample (1.0f), 0.460985, 2e-6);
}

TEST (PolettiTape, UnpreparedModelUsesTheNinetySixKilohertzCoefficient)
{
    Tape tape;
    // With no prepare call, the first output must equal the figure computed with the 96 kHz
    // coefficient.
    EXPECT_NEAR (tape.processSample (1.0), firstOutputForOne (0.998692), 1e-6);
}

TEST (PolettiTape, ConstantInputDecaysGeometricallyToZero)
{
    const double c = Tape::dcBlockerCoefficient (88200.0);
    const auto clip = [] (double y) { return y / (0.5 * std::abs (y) + 1.0); };
    for (const double level : { 1.0, -1.0, 0.3, 50.0 })
    {
        Tape tape;
        tape.prepare (88200.0);
        // With e constant, each path's blocker output is c^(n+1)·e.
        const double k1 = level >= 0 ? 6.6 : -0.6, k2 = level >= 0 ? 0.6 : -6.6;
        const double e1 = level / (level / k1 + 1.0), e2 = level / (level / k2 + 1.0);
        // Frame 0 uses c, and each later frame multiplies by another c, so frame n uses c^(n+1).
        double scale = c;
        for (int n = 0; n < 4; ++n, scale *= c)
            EXPECT_NEAR (tape.processSample (level), 0.5009 * (clip (scale * e1) + clip (scale * e2)), 1e-12)
                << "level " << level << ", frame " << n;
        double last = 1.0;
        // 44100 frames is half a second at 88200 Hz. c^44101 ≈ exp(−2π·20·0.5) ≈ exp(−62.8), far
        // below 1e-9 even at level 50.
        for (int n = 0; n < 44100; ++n)
            last = tape.processSample (level);
        EXPECT_LT (std::abs (last), 1e-9) << "level " << level;
    }
}

TEST (PolettiTape, NegatedInputGivesExactlyNegatedOutput)
{
    const auto input = seededNoise (4096, 7, 3.0);
    std::vector<double> negated (input.size());
    for (size_t i = 0; i < input.size(); ++i)
        negated[i] = -input[i];
    Tape a, b;
    a.prepare (88200.0);
    b.prepare (88200.0);
    const auto outA = processEachSample (a, input), outB = processEachSample (b, negated);
    // Exact equality: the symmetry must hold bit for bit, not just within a tolerance.
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (outB[i], -outA[i]) << "frame " << i;
}

TEST (PolettiTape, HugeInputsStayBoundedAndTheModelRecovers)
{
    Tape tape;
    tape.prepare (88200.0);
    double peak = 0.0;
    for (int n = 0; n < 20000; ++n)
    {
        // Alternating signs at magnitudes 1e12 to 7e12 drive both clips deep into saturation.
        const double x = (n % 2 == 0 ? 1.0e12 : -1.0e12) * (1 + n % 7);
        const double y = tape.processSample (x);
        ASSERT_TRUE (std::isfinite (y)) << "frame " << n;
        peak = std::max (peak, std::abs (y));
    }
    // Each clip stays below 2 in magnitude, so two paths weighted by 0.5009 stay below 2·0.5009·2.
    EXPECT_LT (peak, 2.0 * 0.5009 * 2.0);
    double last = 1.0;
    // One second of silence at the prepared rate must bring the output back near zero.
    for (int n = 0; n < 88200; ++n)
        last = tape.processSample (0.0);
    EXPECT_LT (std::abs (last), 1e-6);
}

TEST (PolettiTape, ResetReturnsToTheFreshlyPreparedState)
{
    const auto input = seededNoise (2048, 11, 1.5);
    Tape fresh, used;
    fresh.prepare (88200.0);
    used.prepare (88200.0);
    // Running 1000 frames of other noise first gives reset some state to clear.
    processEachSample (used, seededNoise (1000, 3, 2.0));
    used.reset();
    EXPECT_EQ (processEachSample (used, input), processEachSample (fresh, input));

    DSPToolkit::PolettiTape<float> freshF, usedF;
    freshF.prepare (88200.0f);
    usedF.prepare (88200.0f);
    std::vector<float> inputF (input.begin(), input.end());
    processEachSample (usedF, inputF);
    usedF.reset();
    EXPECT_EQ (processEachSample (usedF, inputF), processEachSample (freshF, inputF));
}

TEST (PolettiTape, PrepareAtANewRateClearsTheMemoriesAndTakesTheNewPole)
{
    const auto input = seededNoise (1024, 5, 1.0);
    Tape fresh, used;
    fresh.prepare (48000.0);
    used.prepare (88200.0);
    processEachSample (used, input);
    // Re-preparing must both clear the filter memories and change the coefficient. It is compared
    // with a tape that was only ever prepared at 48000 Hz.
    used.prepare (48000.0);
    EXPECT_EQ (processEachSample (used, input), processEachSample (fresh, input));
}

TEST (PolettiTape, ProcessResetAndPrepareDoNotAllocate)
{
    // The model is created before the counter starts, so the heap allocation for it is not
    // counted.
    auto shaper = std::make_unique<Tape>();
    morl3test::AllocationCounter counter;
    shaper->prepare (96000.0);
    double sum = 0.0;
    for (int n = 0; n < 256; ++n)
        sum += shaper->processSample (std::sin (n * 0.01));
    shaper->reset();
    EXPECT_EQ (counter.stop(), 0);
    EXPECT_TRUE (std::isfinite (sum));
}

// The two-circuit kernel in the plain form's lane types (the AVX2 form: PolettiTapeAvx2_test.cpp).
TEST (PolettiTapeStereo, GivesEachCircuitsOwnSamplesBitForBit)
{
    // Runs the check for the two-lane type and for plain double.
    morl3test::expectTapeStereoIsBothCircuits<DSPToolkit::simd::F64x2>();
    morl3test::expectTapeStereoIsBothCircuits<double>();
}
