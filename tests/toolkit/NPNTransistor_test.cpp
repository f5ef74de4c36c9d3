// SPDX-License-Identifier: GPL-3.0-or-later
// The transistor root: the Wright omega evaluation and the junction solve seen through real port elements.
#include "CaseName.h"
#include "toolkit/NPNTransistor.h"
#include "toolkit/wdf/ResistiveVoltageSource.h"
#include "toolkit/wdf/Resistor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace wdf = DSPToolkit::wdf;

namespace
{
template <typename T>
using ResistiveStage
    = DSPToolkit::NPNTransistor<T, wdf::ResistiveVoltageSource<T>, wdf::Resistor<T>, wdf::Resistor<T>>;

constexpr double kIs = 1.8e-14, kBeta = 200.0, kVt = 0.02585;

// Newton on w + ln w = g to full precision.
double exactOmega (double g)
{
    double w = g < 1.0 ? std::exp (g) : g - std::log (g);
    for (int i = 0; i < 60; ++i)
        w -= (w + std::log (w) - g) / (1.0 + 1.0 / w);
    return w;
}

// Base source behind R_B, collector and emitter resistors: all resistive, so one step is the DC solution.
template <typename T> struct Stage
{
    Stage (T rb, T rc, T re)
        : base (rb)
        , collector (rc)
        , emitter (re)
    {
    }

    wdf::ResistiveVoltageSource<T> base;
    wdf::Resistor<T> collector, emitter;
    ResistiveStage<T> transistor { base, collector, emitter, T (kIs), T (kBeta), T (kVt) };
};

struct OmegaCase
{
    double g, relativeTolerance;
};

void PrintTo (const OmegaCase& c, std::ostream* os)
{
    *os << "omega of " << c.g;
}

class WrightOmega : public ::testing::TestWithParam<OmegaCase>
{
};

class JunctionSolve : public ::testing::TestWithParam<double>
{
};
} // namespace

template class DSPToolkit::NPNTransistor<float, wdf::ResistiveVoltageSource<float>, wdf::Resistor<float>,
    wdf::Resistor<float>>;
template class DSPToolkit::NPNTransistor<double, wdf::ResistiveVoltageSource<double>, wdf::Resistor<double>,
    wdf::Resistor<double>>;

TEST_P (WrightOmega, SolvesWPlusLogWWithinTheStatedAccuracy)
{
    const auto [g, tolerance] = GetParam();
    const double exact = exactOmega (g);
    EXPECT_NEAR (ResistiveStage<double>::wrightOmega (g), exact, tolerance * exact);
    EXPECT_NEAR (ResistiveStage<float>::wrightOmega (float (g)), exact, (tolerance + 1e-5) * exact);
}

INSTANTIATE_TEST_SUITE_P (Cases, WrightOmega,
    ::testing::Values (OmegaCase { -60.0, 1e-12 }, // w = e^g
        OmegaCase { -10.0, 1e-4 },
        OmegaCase { -3.5, 0.035 }, // the coarsest region, either side of the first branch point
        OmegaCase { -3.2, 0.04 }, OmegaCase { -1.0, 0.006 }, OmegaCase { 0.0, 0.006 }, // Ω = 0.5671…
        OmegaCase { 1.0, 0.002 }, // w = 1
        OmegaCase { 7.99, 0.008 }, OmegaCase { 8.0, 0.008 }, // second branch point
        OmegaCase { 20.0, 0.001 }, OmegaCase { 100.0, 2e-5 }, OmegaCase { 1.0e4, 1e-9 }),
    morl3test::CaseName {});

TEST (WrightOmega, IsContinuousAcrossItsBranchPoints)
{
    for (const double g : { -3.34145955276862, 8.0 })
    {
        const double below = ResistiveStage<double>::wrightOmega (std::nextafter (g, -100.0));
        const double above = ResistiveStage<double>::wrightOmega (g);
        EXPECT_NEAR (below, above, 1e-3 * above) << "g = " << g;
    }
}

TEST_P (JunctionSolve, PortCurrentsObeyTheTransistorLaws)
{
    const double vs = GetParam();
    Stage<double> s (3300.0, 4700.0, 120.0);
    s.base.setVoltage (vs);
    s.transistor.compute();

    // Currents into the port elements: out of the source into the base, out of the collector resistor,
    // out of the emitter into its resistor.
    // A current is a difference of two waves, so its rounding scales with the waves over the resistance.
    const double ib = -s.base.current(), ic = -s.collector.current(), ie = s.emitter.current();
    const double waveRounding = 1e-15 * std::max (1.0, std::abs (vs)) / 120.0;
    EXPECT_NEAR (ib, s.transistor.baseCurrent(), 1e-9 * std::abs (ib) + waveRounding);
    EXPECT_NEAR (ic, kBeta * ib, 1e-9 * std::abs (ic) + waveRounding);
    EXPECT_NEAR (ie, (1.0 + kBeta) * ib, 1e-9 * std::abs (ie) + waveRounding);
    EXPECT_NEAR (s.base.voltage(), vs - 3300.0 * ib, 1e-9);
    EXPECT_NEAR (s.emitter.voltage(), 120.0 * ie, 1e-9);
    EXPECT_NEAR (s.collector.voltage(), -4700.0 * ic, 1e-9);

    // The junction sits on the diode law, to the solver's accuracy (a few per cent of current, ~1.5 mV).
    if (ib > 1e-12)
    {
        const double vbe = s.base.voltage() - s.emitter.voltage();
        EXPECT_NEAR (vbe, kVt * std::log1p (kBeta * ib / kIs), 1.5e-3) << "source " << vs << " V";
    }
}

INSTANTIATE_TEST_SUITE_P (BaseVolts, JunctionSolve,
    ::testing::Values (-2.0, 0.0, 0.3, 0.5, 0.6, 0.68, 0.75, 1.0, 3.68), morl3test::CaseName {});

TEST (NPNTransistor, CutOffLeavesOnlyTheReverseSaturationCurrent)
{
    Stage<double> s (3300.0, 4700.0, 120.0);
    s.base.setVoltage (-5.0);
    s.transistor.compute();
    EXPECT_NEAR (s.transistor.baseCurrent(), -kIs / kBeta, 1e-3 * kIs / kBeta);
}

TEST (NPNTransistor, APortResistanceChangeGivesTheSameSolveAsAFreshTree)
{
    Stage<double> changed (3300.0, 4700.0, 120.0), fresh (1000.0, 2200.0, 470.0);
    changed.base.setResistanceValue (1000.0);
    changed.collector.setResistanceValue (2200.0);
    changed.emitter.setResistanceValue (470.0);
    for (const double vs : { 0.6, 0.9, 2.0 })
    {
        changed.base.setVoltage (vs);
        fresh.base.setVoltage (vs);
        changed.transistor.compute();
        fresh.transistor.compute();
        EXPECT_EQ (changed.transistor.baseCurrent(), fresh.transistor.baseCurrent()) << vs << " V";
        EXPECT_EQ (changed.collector.voltage(), fresh.collector.voltage()) << vs << " V";
    }
}

TEST (NPNTransistor, SinglePrecisionAgreesWithDouble)
{
    Stage<double> d (3300.0, 4700.0, 120.0);
    Stage<float> f (3300.0f, 4700.0f, 120.0f);
    for (const double vs : { 0.5, 0.68, 0.8, 3.68 })
    {
        d.base.setVoltage (vs);
        f.base.setVoltage (float (vs));
        d.transistor.compute();
        f.transistor.compute();
        const double vc = d.collector.voltage();
        EXPECT_NEAR (f.collector.voltage(), vc, 1e-4 * std::abs (vc) + 1e-6);
    }
}
