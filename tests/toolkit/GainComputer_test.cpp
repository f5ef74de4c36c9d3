// SPDX-License-Identifier: GPL-3.0-or-later
// Expander and compressor gain curves: straight parts, knee, amount and range floor.
#include "CaseName.h"
#include "toolkit/GainComputer.h"

#include <gtest/gtest.h>

#include <string>

// Checks the expander and compressor gain computers, in float and double, against hand-worked gain
// changes in dB, their constructor defaults and the smoothness of their knee. attenuation() builds
// a fresh computer, sets each public field from a Settings and asks for one level. The explicit
// instantiations make all four forms compile in full. GainCurve cases cover the straight parts on
// both sides of the threshold, the knee, the amount scale and the range floor. KneeJoins checks by
// finite differences that value and slope meet at both knee edges.
template class DSPToolkit::ExpanderGainComputer<float>;
template class DSPToolkit::ExpanderGainComputer<double>;
template class DSPToolkit::CompressorGainComputer<float>;
template class DSPToolkit::CompressorGainComputer<double>;

namespace
{
using DSPToolkit::CompressorGainComputer;
using DSPToolkit::ExpanderGainComputer;
using DSPToolkit::GainComputer;

enum class Computer
{
    expander,
    compressor
};

// Fields in brace order are computer, expanderSlope, threshold, ratio, knee, range and amount.
// Levels and threshold are in dB, and range is the deepest cut as a positive number, so 40 floors
// the result at -40.
struct Settings
{
    Computer computer;
    bool expanderSlope;
    double threshold, ratio, knee, range, amount;
};

template <typename T> T attenuation (const Settings& s, const double levelDb)
{
    ExpanderGainComputer<T> expander;
    CompressorGainComputer<T> compressor;
    // Both computers are built so either can be used through a base reference without allocation,
    // but only the chosen one is configured.
    GainComputer<T>& g = s.computer == Computer::expander ? static_cast<GainComputer<T>&> (expander)
                                                          : static_cast<GainComputer<T>&> (compressor);
    g.useExpanderSlope = s.expanderSlope;
    g.threshold = T (s.threshold);
    g.ratio = T (s.ratio);
    g.knee = T (s.knee);
    // halfKnee is a separate field, so it is kept at knee / 2 here alongside knee.
    g.halfKnee = T (s.knee * 0.5);
    g.range = T (s.range);
    g.amount = T (s.amount);
    return g.calculateAttenuation (T (levelDb));
}

void PrintTo (const Settings& s, std::ostream* os)
{
    *os << (s.computer == Computer::expander ? "expander" : "compressor") << " threshold " << s.threshold
        << " ratio " << s.ratio << " knee " << s.knee;
}

// name becomes the gtest case name through the lambda below, so it must be a unique identifier
// made of letters, digits and underscores.
struct CurveCase
{
    const char* name;
    Settings settings;
    double levelDb, expectedDb;
};

void PrintTo (const CurveCase& c, std::ostream* os)
{
    *os << c.name;
}

class GainCurve : public ::testing::TestWithParam<CurveCase>
{
};

TEST_P (GainCurve, GivesTheExpectedGainChange)
{
    const auto& c = GetParam();
    // double must match within 1e-12, while float, with about seven significant digits, is held to
    // 1e-4 dB.
    EXPECT_NEAR (attenuation<double> (c.settings, c.levelDb), c.expectedDb, 1e-12);
    EXPECT_NEAR (attenuation<float> (c.settings, c.levelDb), c.expectedDb, 1e-4);
}

// With the expander slope, ratio 2 cuts (ratio - 1) = 1 dB per dB below threshold: -50 gives -10
// and -72 gives -32, still above the -40 floor.
constexpr Settings kGate { Computer::expander, true, -40, 2, 0, 40, 1 };
// At threshold -20, level -72 would give -52, but range 40 floors it at -40.
constexpr Settings kGateHighThreshold { Computer::expander, true, -20, 2, 0, 40, 1 };
// Knee 6 at threshold 0 spans -3 to 3. Expected values are -(ratio - 1)/2 * (level - 3)^2 / 6,
// which gives -3 at -3 to meet the straight part, and 0 at 3.
constexpr Settings kGateKnee { Computer::expander, true, 0, 2, 6, 72, 1 };
// Without the expander slope the same ratio cuts only 1 - 1/2 dB per dB.
constexpr Settings kGateRatioSlope { Computer::expander, false, -40, 2, 0, 72, 1 };
// Level -10 is 10 dB over -20, so (1/4 - 1) * 10 = -7.5, which amount 0.5 in kCompHalfAmount
// halves to -3.75.
constexpr Settings kComp { Computer::compressor, false, -20, 4, 0, 72, 1 };
// Knee values are (1/4 - 1)/2 * (level + 3)^2 / 6. Level 1.5 gives -0.375 * 20.25 / 6 = -1.265625,
// and level 3 gives -2.25, equal to the straight -0.75 * 3.
constexpr Settings kCompKnee { Computer::compressor, false, 0, 4, 6, 72, 1 };
constexpr Settings kCompHalfAmount { Computer::compressor, false, -20, 4, 0, 72, 0.5 };
// Level 20 is 80 dB over -60, and (1/24 - 1) * 80 is about -76.7, which range 72 floors at -72.
constexpr Settings kCompSteep { Computer::compressor, false, -60, 24, 0, 72, 1 };

INSTANTIATE_TEST_SUITE_P (Curves, GainCurve,
    ::testing::Values (CurveCase { "GateTenBelow", kGate, -50, -10 },
        CurveCase { "GateThirtyBelow", kGate, -70, -30 }, CurveCase { "GateSilence", kGate, -72, -32 },
        CurveCase { "GateAboveThreshold", kGate, -35, 0 }, CurveCase { "GateAtThreshold", kGate, -40, 0 },
        CurveCase { "GateFlooredByRange", kGateHighThreshold, -72, -40 },
        CurveCase { "GateKneeCentre", kGateKnee, 0, -0.75 }, // (-1/2) * 9 / 6
        CurveCase { "GateKneeLowerEdge", kGateKnee, -3, -3 },
        CurveCase { "GateKneeUpperEdge", kGateKnee, 3, 0 },
        CurveCase { "GateWithoutExpanderSlope", kGateRatioSlope, -50, -5 }, // -(1/2 - 1) * -10
        CurveCase { "CompTenAbove", kComp, -10, -7.5 }, CurveCase { "CompBelowThreshold", kComp, -30, 0 },
        CurveCase { "CompAtThreshold", kComp, -20, 0 },
        CurveCase { "CompKneeCentre", kCompKnee, 0, -0.5625 }, // (-0.75/2) * 9 / 6
        CurveCase { "CompKneeInside", kCompKnee, 1.5, -1.265625 },
        CurveCase { "CompKneeUpperEdge", kCompKnee, 3, -2.25 },
        CurveCase { "CompKneeLowerEdge", kCompKnee, -3, 0 },
        CurveCase { "CompAmountScales", kCompHalfAmount, -10, -3.75 },
        CurveCase { "CompFlooredByRange", kCompSteep, 20, -72 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (GainComputer, ConstructorsGiveTheDocumentedDefaults)
{
    const ExpanderGainComputer<double> expander;
    const CompressorGainComputer<double> compressor;
    // Of the fields checked, only the threshold differs: -72 dB for the expander and 0 for the
    // compressor.
    EXPECT_EQ (expander.threshold, -72.0);
    EXPECT_EQ (compressor.threshold, 0.0);
    for (const GainComputer<double>* g : { static_cast<const GainComputer<double>*> (&expander),
             static_cast<const GainComputer<double>*> (&compressor) })
    {
        EXPECT_EQ (g->ratio, 1.0);
        EXPECT_EQ (g->knee, 0.0);
        EXPECT_EQ (g->halfKnee, 0.0);
        EXPECT_EQ (g->amount, 1.0);
        EXPECT_EQ (g->range, 72.0);
        EXPECT_FALSE (g->useExpanderSlope);
        // Ratio 1: no gain change anywhere.
        for (const double level : { -72.0, -10.0, 0.0, 12.0 })
            EXPECT_EQ (g->calculateAttenuation (level), 0.0);
    }
}

class KneeJoins : public ::testing::TestWithParam<Settings>
{
};

TEST_P (KneeJoins, ValueAndSlopeAreContinuousAtBothEdges)
{
    const Settings s = GetParam();
    // eps straddles each edge closely to compare values. h = 1e-4 gives one-sided slopes over h -
    // eps on each side, held to 1e-3.
    const double hk = s.knee * 0.5, eps = 1e-9, h = 1e-4;
    // The edges are threshold ± knee/2, for example -23 and -17 for the first case.
    for (const double edge : { s.threshold - hk, s.threshold + hk })
    {
        const double below = attenuation<double> (s, edge - eps), above = attenuation<double> (s, edge + eps);
        EXPECT_NEAR (below, above, 1e-7) << "value at " << edge;
        const double slopeBelow
            = (attenuation<double> (s, edge - eps) - attenuation<double> (s, edge - h)) / (h - eps);
        const double slopeAbove
            = (attenuation<double> (s, edge + h) - attenuation<double> (s, edge + eps)) / (h - eps);
        EXPECT_NEAR (slopeBelow, slopeAbove, 1e-3) << "slope at " << edge;
    }
}

// The cases mix both computers, knees from 1 to 12 dB and ratios from 1.5 to 24, all with amount
// 1.
INSTANTIATE_TEST_SUITE_P (Knees, KneeJoins,
    ::testing::Values (Settings { Computer::compressor, false, -20, 4, 6, 72, 1 },
        Settings { Computer::compressor, false, -30, 24, 12, 72, 1 },
        Settings { Computer::compressor, false, 0, 1.5, 1, 72, 1 },
        Settings { Computer::expander, true, -40, 2, 6, 72, 1 },
        Settings { Computer::expander, true, -50, 12, 10, 72, 1 }),
    morl3test::CaseName {});

} // namespace
