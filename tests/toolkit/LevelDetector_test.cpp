// SPDX-License-Identifier: GPL-3.0-or-later
// Level detectors: per-kind update rules and the hold, time constants, the factory and reset.
#include "toolkit/LevelDetector.h"

#include "AllocationCounter.h"
#include "CaseName.h"
#include "Signals.h"
#include "SmootherPairCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// Checks the level detector kinds made by LevelDetector::build, in double and float. Hand-worked
// sequences pin down each kind's update and hold. ReferenceDetector restates the rules in plain
// code and is matched bit for bit over 20000 random samples, together with the public hold fields.
// Further tests cover capture of the first sample, the millisecond setters, unknown kinds falling
// back to kind 0, reset, the hold counter's limit, a subclass overriding the update hooks,
// allocation, and the BranchedSmoother register copy handed out by saveBranched and taken back by
// restoreBranched.
template class DSPToolkit::LevelDetector<float>;
template class DSPToolkit::LevelDetector<double>;
template class DSPToolkit::DigitalBranchedDetector<float>;
template class DSPToolkit::DigitalBranchedDetector<double>;
template class DSPToolkit::DigitalDecoupledDetector<float>;
template class DSPToolkit::DigitalDecoupledDetector<double>;
template class DSPToolkit::VariableMuDetector<float>;
template class DSPToolkit::VariableMuDetector<double>;
template class DSPToolkit::AnalogBranchedDetector<float>;
template class DSPToolkit::AnalogBranchedDetector<double>;
template class DSPToolkit::AnalogDecoupledDetector<float>;
template class DSPToolkit::AnalogDecoupledDetector<double>;

using morl3test::seededNoise;

namespace
{
using DSPToolkit::LevelDetector;
using DSPToolkit::LevelDetectorType;

template <typename T>
std::unique_ptr<LevelDetector<T>> makeDetector (
    int kind, double attackCoef, double releaseCoef, int holdLength = 1)
{
    // The coefficient fields and holdLength are set directly after build, so the sequence tests
    // use exact per-sample coefficients rather than times in ms.
    auto detector = LevelDetector<T>::build ({ kind });
    detector->attackCoef = T (attackCoef);
    detector->releaseCoef = T (releaseCoef);
    detector->holdLength = holdLength;
    return detector;
}

template <typename T> std::vector<double> run (LevelDetector<T>& detector, const std::vector<double>& inputs)
{
    std::vector<double> outputs;
    // Each sample goes through T and back, so the float detector's outputs land in the same double
    // vector as the double detector's.
    for (const double x : inputs)
        outputs.push_back (double (detector.processSample (T (x))));
    return outputs;
}

struct SequenceCase
{
    const char* name;
    int kind;
    double attackCoef, releaseCoef;
    int holdLength;
    std::vector<double> inputs, expected;
};

void PrintTo (const SequenceCase& c, std::ostream* os)
{
    *os << c.name;
}

class DetectorSequence : public ::testing::TestWithParam<SequenceCase>
{
};

TEST_P (DetectorSequence, ProducesTheExpectedOutputsInDoubleAndFloat)
{
    const auto& c = GetParam();
    auto d = makeDetector<double> (c.kind, c.attackCoef, c.releaseCoef, c.holdLength);
    auto f = makeDetector<float> (c.kind, c.attackCoef, c.releaseCoef, c.holdLength);
    const auto outD = run (*d, c.inputs), outF = run (*f, c.inputs);
    ASSERT_EQ (outD.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i)
    {
        EXPECT_NEAR (outD[i], c.expected[i], 1e-12) << "double, sample " << i;
        EXPECT_NEAR (outF[i], c.expected[i], 1e-4) << "float, sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Kinds, DetectorSequence,
    ::testing::Values (
        // The fall is held for one sample; release begins with the next.
        SequenceCase {
            "BranchedHoldsThenReleases", 0, 0.0, 0.5, 1, { 10, 10, 4, 4, 4 }, { 10, 10, 10, 7, 5.5 } },
        // The branch memory starts from 0, not from the captured first sample.
        SequenceCase { "BranchedAttackStartsFromZero", 0, 0.5, 0.0, 1, { 10, 10, 10 }, { 10, 5, 7.5 } },
        SequenceCase {
            "BranchedLongerHold", 0, 0.0, 0.5, 3, { 8, 8, 2, 2, 2, 2, 2 }, { 8, 8, 8, 8, 8, 5, 3.5 } },
        // A rise during a hold is an attack update and still counts towards the hold.
        SequenceCase {
            "BranchedRiseDuringHoldCounts", 0, 0.0, 0.5, 3, { 8, 8, 2, 9, 2, 2 }, { 8, 8, 8, 9, 9, 5.5 } },
        // A rise after the release re-arms the hold.
        SequenceCase {
            "BranchedRiseRearmsHold", 0, 0.0, 0.5, 1, { 10, 10, 4, 4, 8, 4, 4 }, { 10, 10, 10, 7, 8, 8, 6 } },
        SequenceCase { "DigitalDecoupled", 1, 0.5, 0.5, 1, { 4, 8, 8, 2, 2 }, { 4, 6, 7, 7, 6 } },
        // Release coefficient 0.9 * (1 - 0.5 * s/72): 0.675 at s = 36, then 0.748125 at s = 24.3.
        SequenceCase {
            "VariableMuFasterNearTop", 2, 0.5, 0.9, 1, { 36, 0, 0, 0 }, { 36, 36, 24.3, 18.1794375 } },
        SequenceCase { "VariableMuHalfAtOrAbove72", 2, 0.5, 0.9, 1, { 100, 0, 0 }, { 100, 100, 45 } },
        // Below 0 the depth is limited to 0, so the coefficient stays 0.9 instead of growing past 1.
        SequenceCase {
            "VariableMuNegativeStaysStable", 2, 0.5, 0.9, 1, { -72, -100, -100 }, { -72, -72, -74.8 } },
        SequenceCase { "VariableMuAttack", 2, 0.5, 0.9, 1, { 0, 10, 10 }, { 0, 5, 7.5 } },
        // The release decays by r whatever the input; a value above the decayed state is an attack again.
        SequenceCase { "AnalogBranchedDecaysByR", 3, 0.0, 0.5, 1, { 1, 1, 0.3, 0.3, 0.3, 0.3 },
            { 1, 1, 1, 0.5, 0.25, 0.3 } },
        SequenceCase {
            "AnalogDecoupled", 4, 0.5, 0.9, 1, { 0, 2, 2, 2, 1, 1 }, { 0, 1, 1.5, 1.75, 1.75, 1.775 } }),
    [] (const auto& info) { return std::string (info.param.name); });

// The rules written out plainly, one kind at a time, as a slow reference for long random sequences.
struct ReferenceDetector
{
    int kind;
    double a, r;
    int holdLength;
    // has marks that the first sample was seen; holding, holdDone and holdCount mirror the
    // detector's public hold fields so that they can be compared.
    bool has = false, holding = false, holdDone = false;
    long holdCount = 0;
    // s is the output state, p the peak used by kinds 1 and 4, and m the branch memory of the
    // default kind.
    double s = 0, p = 0, m = 0;

    void update (bool attackPhase, double x)
    {
        // Kinds 1 and 4 ignore attackPhase, so the hold only decides whether their update runs at
        // all; default covers kind 0 and any unknown kind.
        switch (kind)
        {
        case 1:
            // The peak is smoothed with r but never falls below x itself, and the state then
            // follows the peak with a.
            p = std::max (r * p + (1 - r) * x, x);
            s = a * s + (1 - a) * p;
            break;
        case 2:
            if (attackPhase)
                s = a * s + (1 - a) * x;
            else
            {
                // s / 72 is held between 0 and 1, so the factor runs from r down to r / 2.
                const double rr = r * (1 - 0.5 * std::min (1.0, std::max (0.0, s / 72)));
                s = rr * s + (1 - rr) * x;
            }
            break;
        case 3:
            s = attackPhase ? a * s + (1 - a) * x : r * s;
            break;
        case 4:
            // The peak decays by r each sample and jumps to x whenever x is higher.
            p = std::max (r * p, x);
            s = a * s + (1 - a) * p;
            break;
        default:
            m = attackPhase ? a * m + (1 - a) * x : r * m + (1 - r) * x;
            s = m;
        }
    }
    double process (double x)
    {
        // The first sample becomes the state unchanged, with no update and no hold step.
        if (!has)
        {
            has = true;
            return s = x;
        }
        // Ties count as rises. During a hold a rise advances the count, clamped at holdLength;
        // outside a hold it clears holdDone and the count.
        if (x >= s)
        {
            if (holding)
            {
                holdCount = std::min<long> (holdCount + 1, holdLength);
                holdDone = holdDone || holdCount >= holdLength;
            }
            else
                holdDone = false, holdCount = 0;
            update (true, x);
        }
        else if (holdDone)
        {
            // Once a hold has run its length, every fall releases at once; holding is cleared, but
            // holdDone stays set until a rise outside a hold.
            holding = false;
            update (false, x);
        }
        else
        {
            // A fall before the hold is done starts or continues the hold and leaves s as it was.
            holding = true;
            holdCount = std::min<long> (holdCount + 1, holdLength);
            holdDone = holdDone || holdCount >= holdLength;
        }
        return s;
    }
};

struct RandomCase
{
    int kind, holdLength;
    double attackCoef, releaseCoef;
};

void PrintTo (const RandomCase& c, std::ostream* os)
{
    *os << "kind " << c.kind << ", hold " << c.holdLength << ", attack " << c.attackCoef << ", release "
        << c.releaseCoef;
}

class DetectorAgainstReference : public ::testing::TestWithParam<RandomCase>
{
};

TEST_P (DetectorAgainstReference, MatchesBitForBitOverALongRandomSequence)
{
    const auto& c = GetParam();
    auto detector = makeDetector<double> (c.kind, c.attackCoef, c.releaseCoef, c.holdLength);
    ReferenceDetector reference { c.kind, c.attackCoef, c.releaseCoef, c.holdLength };
    std::mt19937 rng (unsigned (c.kind * 31 + c.holdLength));
    // Coarse values are multiples of 8 from 0 to 72, because the integer division truncates toward
    // zero: -4 becomes 0 and 76 becomes 72.
    std::uniform_int_distribution<int> coarse (-4, 76);
    std::uniform_real_distribution<double> fine (-20.0, 80.0);
    for (int i = 0; i < 20000; ++i)
    {
        // Whole numbers in runs make ties (x == state) and steady stretches common.
        const double x = (i / 500) % 2 ? double (coarse (rng) / 8 * 8) : fine (rng);
        const double expected = reference.process (x), actual = detector->processSample (x);
        // ASSERT_EQ on doubles is exact, so any difference in rounding between the reference and
        // the detector fails.
        ASSERT_EQ (actual, expected) << "sample " << i;
        ASSERT_EQ (detector->holding, reference.holding) << "sample " << i;
        ASSERT_EQ (detector->holdDone, reference.holdDone) << "sample " << i;
        ASSERT_EQ (detector->holdCount, reference.holdCount) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Kinds, DetectorAgainstReference,
    ::testing::Values (RandomCase { 0, 1, 0.9, 0.99 }, RandomCase { 0, 5, 0.0, 0.5 },
        RandomCase { 0, 1, 0.5, 0.0 }, RandomCase { 1, 1, 0.9, 0.99 }, RandomCase { 1, 3, 0.2, 0.7 },
        RandomCase { 2, 1, 0.9, 0.99 }, RandomCase { 2, 2, 0.3, 0.95 }, RandomCase { 3, 1, 0.9, 0.99 },
        RandomCase { 3, 4, 0.0, 0.9 }, RandomCase { 4, 1, 0.9, 0.99 }, RandomCase { 4, 2, 0.6, 0.8 }),
    morl3test::CaseName {});

TEST (LevelDetector, FirstInputIsReturnedUnchangedByEveryKind)
{
    for (int kind = 0; kind <= 4; ++kind)
    {
        auto detector = makeDetector<double> (kind, 0.9, 0.9);
        EXPECT_EQ (detector->processSample (5.0), 5.0) << "kind " << kind;
        // state is an optional, and after one sample it holds exactly the input for all five
        // kinds.
        EXPECT_EQ (detector->state.value(), 5.0);
    }
}

TEST (LevelDetector, AnalogDecoupledPeakEqualsConstantInputAndOutputConvergesWithAttack)
{
    // With release 0.5 the peak max(0.5 * 3, 3) stays at 3, while the output moves toward it with
    // attack 0.9: 0.3, then 0.57.
    auto detector = makeDetector<double> (4, 0.9, 0.5);
    detector->processSample (0.0);
    double expected = 0.0;
    for (int i = 0; i < 50; ++i)
    {
        expected = 0.9 * expected + 0.1 * 3.0;
        EXPECT_NEAR (detector->processSample (3.0), expected, 1e-12);
        EXPECT_EQ (detector->peak, 3.0);
    }
}

struct CoefficientCase
{
    double sampleRate, ms, expected;
};

void PrintTo (const CoefficientCase& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz, " << c.ms << " ms";
}

class MsToCoefficient : public ::testing::TestWithParam<CoefficientCase>
{
};

TEST_P (MsToCoefficient, GivesTheOnePoleFactor)
{
    const auto& c = GetParam();
    auto detector = LevelDetector<double>::build ({ 0 });
    // Both coefficients start at 0.5 so the check shows that the setters overwrote them; zero,
    // negative and NaN times all give 0.
    detector->attackCoef = detector->releaseCoef = 0.5;
    detector->setAttackInMs (c.sampleRate, c.ms);
    detector->setReleaseInMs (c.sampleRate, c.ms);
    EXPECT_NEAR (detector->attackCoef, c.expected, 1e-6);
    EXPECT_NEAR (detector->releaseCoef, c.expected, 1e-6);
    // The float setter is checked on kind 2, a different kind from the double one.
    auto f = LevelDetector<float>::build ({ 2 });
    f->setAttackInMs (float (c.sampleRate), float (c.ms));
    EXPECT_NEAR (f->attackCoef, c.expected, 1e-5);
}

INSTANTIATE_TEST_SUITE_P (Times, MsToCoefficient,
    ::testing::Values (CoefficientCase { 96000, 10, 0.998959 }, // exp(-1000 / 960000)
        CoefficientCase { 48000, 1, std::exp (-1000.0 / 48000.0) },
        CoefficientCase { 88200, 250, std::exp (-1000.0 / (250.0 * 88200.0)) },
        CoefficientCase { 96000, 0, 0 }, CoefficientCase { 96000, -5, 0 },
        CoefficientCase { 96000, std::numeric_limits<double>::quiet_NaN(), 0 }),
    morl3test::CaseName {});

TEST (LevelDetector, AttackTimeIsReachingOneMinusOneOverEOfAStep)
{
    // 1 ms at 48 kHz is 48 samples: after 48 attack updates from 0 the branch stands at 1 - 1/e.
    auto detector = LevelDetector<double>::build ({ 0 });
    detector->setAttackInMs (48000.0, 1.0);
    detector->processSample (0.0);
    double y = 0.0;
    for (int i = 0; i < 48; ++i)
        y = detector->processSample (1.0);
    EXPECT_NEAR (y, 1.0 - std::exp (-1.0), 1e-12);
}

TEST (LevelDetector, BuildWithAnUnknownKindBehavesAsKindZero)
{
    const auto input = seededNoise (400, 7, -20.0, 80.0);
    std::vector<std::vector<double>> byKind;
    for (int kind = 0; kind <= 4; ++kind)
    {
        auto detector = makeDetector<double> (kind, 0.7, 0.95);
        byKind.push_back (run (*detector, input));
    }
    // Kinds 1 to 4 must first differ from kind 0 on this input, or matching kind 0 below would
    // prove nothing.
    for (int kind = 1; kind <= 4; ++kind)
        ASSERT_NE (byKind[kind], byKind[0]) << "kind " << kind << " must be told apart from kind 0";
    // Unknown kinds both above and below the range must give kind 0's outputs exactly.
    for (const int unknown : { 7, -1, 5, 1000 })
    {
        auto detector = makeDetector<double> (unknown, 0.7, 0.95);
        EXPECT_EQ (run (*detector, input), byKind[0]) << "kind " << unknown;
    }
}

TEST (LevelDetector, ResetEmptiesStateAndBranchButKeepsCoefficientsAndHold)
{
    auto detector = makeDetector<double> (0, 0.5, 0.25);
    run (*detector, { 10, 10, 10, 2 }); // ends inside a hold
    ASSERT_TRUE (detector->holding);
    detector->reset();
    EXPECT_FALSE (detector->state.has_value());
    EXPECT_EQ (detector->peak, 0.0);
    EXPECT_EQ (detector->attackCoef, 0.5);
    EXPECT_EQ (detector->releaseCoef, 0.25);
    EXPECT_TRUE (detector->holding);
    // Captured unchanged, then the attack starts from a cleared branch memory.
    EXPECT_EQ (run (*detector, { 6, 6 }), (std::vector<double> { 6, 3 }));

    auto decoupled = makeDetector<double> (4, 0.5, 0.9);
    run (*decoupled, { 0, 8, 8 });
    decoupled->reset();
    EXPECT_EQ (decoupled->peak, 0.0);
    // The decoupled kind also captures its first sample after reset: 1 comes back, with no trace
    // of the old peak of 8.
    EXPECT_EQ (decoupled->processSample (1.0), 1.0);
}

TEST (LevelDetector, HoldCountStopsAtHoldLengthDuringLongSteadyInput)
{
    // A dip starts a hold; a steady input afterwards keeps the hold "running" without a new fall.
    for (const int holdLength : { 1, 4 })
    {
        auto detector = makeDetector<double> (0, 0.0, 0.5, holdLength);
        // 71 starts a hold, and the 200000 steady samples at 72 count as rises during it, so only
        // the clamp keeps holdCount at holdLength. The later fall to 70 releases from branch
        // memory 72: 0.5 * 72 + 0.5 * 70 = 71.
        run (*detector, { 72, 72, 71 });
        for (int i = 0; i < 200000; ++i)
            detector->processSample (72.0);
        EXPECT_TRUE (detector->holding);
        EXPECT_EQ (detector->holdCount, holdLength);
        EXPECT_TRUE (detector->holdDone);
        // A later fall is released at once, as after a short hold.
        EXPECT_EQ (detector->processSample (70.0), 71.0);
    }
}

// A kind defined outside the toolkit: its updates must still run (through the virtual functions).
class DoublingDetector final : public LevelDetector<double>
{
protected:
    // An attack doubles the input and a release negates it, so each output shows which hook ran.
    void updateAttackPhase (const double x) noexcept override { state = 2.0 * x; }
    void updateReleasePhase (const double x) noexcept override { state = -x; }
};

TEST (LevelDetector, KindDefinedElsewhereRunsItsOwnUpdates)
{
    DoublingDetector detector;
    // Trace: 1 is captured, 3 rises to 6, the first 2 is held at 6, and the second 2 releases to
    // -2.
    EXPECT_EQ (run (detector, { 1, 3, 2, 2 }), (std::vector<double> { 1, 6, 6, -2 }));
}

TEST (LevelDetector, ProcessingAndSettingTimesDoNotAllocate)
{
    std::vector<std::unique_ptr<LevelDetector<double>>> detectors;
    for (int kind = 0; kind <= 4; ++kind)
        detectors.push_back (LevelDetector<double>::build ({ kind }));
    const auto input = seededNoise (256, 3, -20.0, 80.0);
    // The detectors are built before counting starts, so only the setters, processSample and reset
    // run inside it; the finite sum keeps the outputs in use.
    morl3test::AllocationCounter counter;
    double sum = 0.0;
    for (auto& d : detectors)
    {
        d->setAttackInMs (96000.0, 5.0);
        d->setReleaseInMs (96000.0, 50.0);
        for (const double x : input)
            sum += d->processSample (x);
        d->reset();
    }
    const auto allocations = counter.stop();
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (std::isfinite (sum));
}

// The register copy of a kind-0 detector must be the detector, bit for bit, through every phase and hold
// length, and hand its state back so that the detector carries on as if it had run itself.
TEST (LevelDetector, BranchedSmootherMatchesProcessSampleBitForBit)
{
    for (const int holdLength : { 1, 2, 5, 40 })
    {
        SCOPED_TRACE (holdLength);
        auto reference = makeDetector<double> (0, 0.9, 0.99, holdLength);
        auto copied = makeDetector<double> (0, 0.9, 0.99, holdLength);
        LevelDetector<double>::BranchedSmoother smoother {};
        // saveBranched reports false until the detector has had its first sample.
        EXPECT_FALSE (copied->saveBranched (smoother)); // no first sample yet
        auto input = seededNoise (6000, 7, -80.0, 0.0);
        for (std::size_t i = 0; i < input.size(); ++i)
            if ((i / 500) % 2 == 1)
                input[i] = -70.0 + 1e-3 * static_cast<double> (i % 7); // slow falls through the hold
        reference->processSample (input[0]);
        copied->processSample (input[0]);
        // Chunks of 997 samples start at 1. Before each chunk the copy is taken afresh from copied
        // and afterwards handed back, so save and restore round-trip many times at arbitrary
        // points in and out of holds.
        for (std::size_t start = 1; start < input.size(); start += 997)
        {
            ASSERT_TRUE (copied->saveBranched (smoother));
            const std::size_t end = std::min (input.size(), start + 997);
            for (std::size_t i = start; i < end; ++i)
            {
                const double expected = reference->processSample (input[i]);
                const double got = smoother.process (input[i]);
                // memcmp compares the bytes, which is stricter than == on doubles.
                ASSERT_EQ (std::memcmp (&expected, &got, sizeof (double)), 0) << "sample " << i;
            }
            copied->restoreBranched (smoother);
        }
        // Handed back: the detector itself goes on exactly like the reference.
        for (const double x : { 0.0, -30.0, -30.5, -31.0, -10.0 })
            EXPECT_EQ (copied->processSample (x), reference->processSample (x));
        EXPECT_EQ (copied->holdCount, reference->holdCount);
        EXPECT_EQ (copied->holding, reference->holding);
        EXPECT_EQ (copied->holdDone, reference->holdDone);
    }
}

// The two-lane pair (the plain form's) rounds as each smoother does: bit for bit.
TEST (LevelDetector, BranchedSmootherPairFollowsEachSmootherBitForBit)
{
    morl3test::expectPairFollowsEachSmoother<DSPToolkit::simd::F64x2> (0.0);
}

TEST (LevelDetector, OnlyTheDigitalBranchedKindHasARegisterCopy)
{
    LevelDetector<double>::BranchedSmoother smoother {};
    for (const int kind : { 1, 2, 3, 4 })
    {
        auto detector = makeDetector<double> (kind, 0.9, 0.99);
        // Each kind gets a first sample beforehand, so false here comes from the kind and not from
        // a missing first sample.
        detector->processSample (-20.0);
        EXPECT_FALSE (detector->saveBranched (smoother)) << kind;
    }
}

} // namespace
