// SPDX-License-Identifier: GPL-3.0-or-later
// Resistive circuits through the parallel adaptor: divider voltages, branch currents and impedance changes.
#include "CaseName.h"
#include "OpenCircuitRoot.h"
#include "toolkit/wdf/ParallelAdaptor.h"
#include "toolkit/wdf/ResistiveVoltageSource.h"
#include "toolkit/wdf/Resistor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace wdf = DSPToolkit::wdf;

template class wdf::ResistiveOnePort<float>;
template class wdf::ResistiveOnePort<double>;
template class wdf::Resistor<float>;
template class wdf::Resistor<double>;
template class wdf::ResistiveVoltageSource<float>;
template class wdf::ResistiveVoltageSource<double>;
template class wdf::ParallelAdaptor<float, wdf::ResistiveVoltageSource<float>, wdf::Resistor<float>>;
template class wdf::ParallelAdaptor<double, wdf::ResistiveVoltageSource<double>, wdf::Resistor<double>>;

namespace
{
// A source Vs behind R1, loaded by R2: the open terminals see Vs·R2 / (R1 + R2).
template <typename T> struct Divider
{
    Divider (T r1, T r2)
        : source (r1)
        , load (r2)
    {
    }

    wdf::ResistiveVoltageSource<T> source;
    wdf::Resistor<T> load;
    wdf::ParallelAdaptor<T, wdf::ResistiveVoltageSource<T>, wdf::Resistor<T>> node { source, load };
    OpenCircuitRoot<T, decltype (node)> root { node };
};

struct DividerCase
{
    double volts, r1, r2;
};

void PrintTo (const DividerCase& c, std::ostream* os)
{
    *os << c.volts << " V over " << c.r1 << " and " << c.r2 << " ohm";
}

class ResistorDivider : public ::testing::TestWithParam<DividerCase>
{
};

template <typename T> void checkDivider (const DividerCase& c, double tolerance)
{
    Divider<T> d (T (c.r1), T (c.r2));
    d.source.setVoltage (T (c.volts));
    const double out = d.root.compute();
    const double expectVolts = c.volts * c.r2 / (c.r1 + c.r2);
    const double expectAmps = c.volts / (c.r1 + c.r2);
    const double scale = std::max (1.0, std::abs (c.volts));
    EXPECT_NEAR (out, expectVolts, tolerance * scale);
    EXPECT_NEAR (d.load.voltage(), expectVolts, tolerance * scale);
    EXPECT_NEAR (d.node.voltage(), expectVolts, tolerance * scale);
    // The loop current flows out of the source's port and into the load's. A current is a difference of
    // two waves of the size of the voltages, so its rounding scales with volts over the port resistance.
    const double ampsTolerance = tolerance * scale / std::min (c.r1, c.r2);
    EXPECT_NEAR (d.load.current(), expectAmps, ampsTolerance);
    EXPECT_NEAR (d.source.current(), -expectAmps, ampsTolerance);
    EXPECT_NEAR (d.node.current(), 0.0, ampsTolerance);
}
} // namespace

TEST_P (ResistorDivider, OpenTerminalsSeeTheDividedVoltageAndOneLoopCurrent)
{
    checkDivider<double> (GetParam(), 1e-12);
    checkDivider<float> (GetParam(), 1e-5);
}

INSTANTIATE_TEST_SUITE_P (Cases, ResistorDivider,
    ::testing::Values (DividerCase { 1.0, 1000.0, 1000.0 }, // halves
        DividerCase { 10.0, 9000.0, 1000.0 }, // one tenth
        DividerCase { -2.5, 100.0, 300.0 }, // negative source
        DividerCase { 0.68, 3300.0, 120.0 }, // strongly unequal
        DividerCase { 1.0, 0.5, 1.0e6 }, // nearly unloaded
        DividerCase { 0.0, 470.0, 47.0 }),
    morl3test::CaseName {}); // no source, no current

TEST (ParallelAdaptor, PortResistanceIsTheParallelCombination)
{
    Divider<double> d (3300.0, 120.0);
    EXPECT_NEAR (d.node.portResistance(), 3300.0 * 120.0 / 3420.0, 1e-12);
    EXPECT_DOUBLE_EQ (d.root.seenResistance(), d.node.portResistance());
}

TEST (ParallelAdaptor, ReflectedWaveDoesNotDependOnTheIncidentWave)
{
    // Adapted towards the parent: what goes up is fixed by the children alone.
    Divider<double> d (220.0, 680.0);
    d.source.setVoltage (1.5);
    const double up = d.node.reflected();
    d.node.incident (123.0);
    EXPECT_DOUBLE_EQ (d.node.reflected(), up);
}

TEST (ParallelAdaptor, ResistanceChangeBelowReachesTheRootAndTheNewDivider)
{
    Divider<double> d (1000.0, 1000.0);
    const int before = d.root.impedanceUpdates();
    d.load.setResistanceValue (3000.0);
    EXPECT_EQ (d.root.impedanceUpdates(), before + 1);
    EXPECT_NEAR (d.root.seenResistance(), 750.0, 1e-12);
    d.source.setVoltage (4.0);
    EXPECT_NEAR (d.root.compute(), 3.0, 1e-12);

    d.source.setResistanceValue (3000.0);
    EXPECT_EQ (d.root.impedanceUpdates(), before + 2);
    EXPECT_NEAR (d.root.compute(), 2.0, 1e-12);
}

TEST (ParallelAdaptor, SettingAnUnchangedResistanceDoesNotPropagate)
{
    Divider<double> d (1000.0, 2000.0);
    const int before = d.root.impedanceUpdates();
    d.load.setResistanceValue (2000.0);
    d.source.setResistanceValue (1000.0);
    EXPECT_EQ (d.root.impedanceUpdates(), before);
}
