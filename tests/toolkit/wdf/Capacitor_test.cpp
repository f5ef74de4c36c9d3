// SPDX-License-Identifier: GPL-3.0-or-later
// The trapezoidal capacitor: RC step response, memory, and port resistance against rate and capacitance.
#include "AllocationCounter.h"
#include "CaseName.h"
#include "OpenCircuitRoot.h"
#include "toolkit/wdf/Capacitor.h"
#include "toolkit/wdf/ParallelAdaptor.h"
#include "toolkit/wdf/ResistiveVoltageSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace wdf = DSPToolkit::wdf;

// Explicit instantiation compiles every member for float and double, including members no test
// calls.
template class wdf::Capacitor<float>;
template class wdf::Capacitor<double>;
template class wdf::ParallelAdaptor<float, wdf::ResistiveVoltageSource<float>, wdf::Capacitor<float>>;
template class wdf::ParallelAdaptor<double, wdf::ResistiveVoltageSource<double>, wdf::Capacitor<double>>;

namespace
{
// A source behind R charging C; the open terminals are across the capacitor.
template <typename T> struct RCCircuit
{
    RCCircuit (T r, T c, T fs)
        : source (r)
        , cap (c, fs)
    {
    }

    wdf::ResistiveVoltageSource<T> source;
    wdf::Capacitor<T> cap;
    // Members initialise in declaration order, so source and cap exist before node takes
    // references to them, and node exists before root connects to it.
    wdf::ParallelAdaptor<T, wdf::ResistiveVoltageSource<T>, wdf::Capacitor<T>> node { source, cap };
    OpenCircuitRoot<T, decltype (node)> root { node };
};

template <typename T>
std::vector<double> stepResponse (double r, double c, double fs, double volts, int frames)
{
    RCCircuit<T> rc { T (r), T (c), T (fs) };
    rc.source.setVoltage (T (volts));
    std::vector<double> out;
    for (int n = 0; n < frames; ++n)
    {
        // Each frame records the capacitor voltage after that step, starting from an uncharged
        // capacitor.
        rc.root.compute();
        out.push_back (rc.cap.voltage());
    }
    return out;
}

struct RCCase
{
    double fs, r, c;
};

void PrintTo (const RCCase& c, std::ostream* os)
{
    *os << c.fs << " Hz, " << c.r << " ohm, " << c.c << " F";
}

class RCStep : public ::testing::TestWithParam<RCCase>
{
};
} // namespace

TEST_P (RCStep, FollowsTheBilinearRecurrenceExactly)
{
    // Slow reference: bilinear transform of 1 / (1 + sRC), direct form, step from rest at n = 0.
    const auto [fs, r, c] = GetParam();
    // For 48 kHz, 1 kΩ and 1 µF, k = 96, pole = 95/97 ≈ 0.9794 and zero = 1/97 ≈ 0.0103.
    const double k = 2.0 * r * c * fs;
    const double pole = (k - 1.0) / (k + 1.0), zero = 1.0 / (k + 1.0);
    // That is five time constants plus 10 frames, 250 frames for the first case.
    const int frames = static_cast<int> (5.0 * r * c * fs) + 10;
    const auto out = stepResponse<double> (r, c, fs, 1.0, frames);
    double y = 0.0, xPrev = 0.0;
    for (int n = 0; n < frames; ++n)
    {
        // y[n] = pole·y[n−1] + zero·(x[n] + x[n−1]), with the input stepping to 1 at n = 0. The
        // first frame is therefore 1/97.
        y = pole * y + zero * (1.0 + xPrev);
        xPrev = 1.0;
        ASSERT_NEAR (out[size_t (n)], y, 1e-12) << "frame " << n;
    }
}

TEST_P (RCStep, TracksTheAnalyticChargingCurve)
{
    // v(t) = 1 − exp(−t / RC); the trapezoidal rule is within a fraction of one sample's change of it.
    const auto [fs, r, c] = GetParam();
    const double tau = r * c;
    const int frames = static_cast<int> (5.0 * tau * fs);
    const auto out = stepResponse<double> (r, c, fs, 1.0, frames);
    const auto outF = stepResponse<float> (r, c, fs, 1.0, frames);
    // This is roughly the fraction of the full swing covered in one sample at the start, 1/48 ≈
    // 0.021 for the first case.
    const double perSample = 1.0 / (tau * fs);
    for (int n = 0; n < frames; ++n)
    {
        const double analytic = 1.0 - std::exp (-n / (fs * tau));
        ASSERT_NEAR (out[size_t (n)], analytic, 0.5 * perSample + 1e-9) << "frame " << n;
        // The float circuit gets an extra 1e-5 for its rounding.
        ASSERT_NEAR (outF[size_t (n)], analytic, 0.5 * perSample + 1e-5) << "frame " << n;
    }
    // The sample nearest one time constant, index 48 for the first case.
    const auto atTau = static_cast<size_t> (std::lround (tau * fs));
    EXPECT_NEAR (out[atTau], 1.0 - std::exp (-1.0), perSample);
    // After five time constants the analytic curve is about 0.993, within 0.01 of 1.
    EXPECT_NEAR (out.back(), 1.0, 0.01);
}

INSTANTIATE_TEST_SUITE_P (Cases, RCStep,
    ::testing::Values (RCCase { 48000.0, 1000.0, 1.0e-6 }, // 1 ms at 48 kHz
        RCCase { 96000.0, 10000.0, 1.0e-6 }, // 10 ms
        RCCase { 44100.0, 120.0, 22.0e-6 }, // 2.64 ms, the emitter bypass values
        RCCase { 192000.0, 3300.0, 0.1e-6 }),
    morl3test::CaseName {}); // 0.33 ms at a high rate

TEST (Capacitor, PortResistanceFollowsRateAndCapacitanceAndReachesTheRoot)
{
    RCCircuit<double> rc (1000.0, 1.0e-6, 48000.0);
    // 1/(2·C·fs) = 1/(2·1e-6·48000) ≈ 10.42 Ω.
    EXPECT_NEAR (rc.cap.portResistance(), 1.0 / (2.0 * 1.0e-6 * 48000.0), 1e-9);

    const int before = rc.root.impedanceUpdates();
    // A rate change recomputes the port resistance and must reach the root exactly once.
    rc.cap.prepare (96000.0);
    const double r96 = 1.0 / (2.0 * 1.0e-6 * 96000.0);
    EXPECT_NEAR (rc.cap.portResistance(), r96, 1e-9);
    // The root sees the source's 1000 Ω in parallel with r96 ≈ 5.21 Ω, about 5.18 Ω.
    EXPECT_NEAR (rc.root.seenResistance(), 1000.0 * r96 / (1000.0 + r96), 1e-9);
    EXPECT_EQ (rc.root.impedanceUpdates(), before + 1);

    rc.cap.setCapacitanceValue (2.0e-6);
    // Doubling the capacitance halves the port resistance.
    EXPECT_NEAR (rc.cap.portResistance(), r96 / 2.0, 1e-9);
    EXPECT_EQ (rc.root.impedanceUpdates(), before + 2);
    // Setting the same value again must not propagate.
    rc.cap.setCapacitanceValue (2.0e-6);
    EXPECT_EQ (rc.root.impedanceUpdates(), before + 2);
}

TEST (Capacitor, ChargeSurvivesARateChangeAndResetDischarges)
{
    RCCircuit<double> rc (1000.0, 1.0e-6, 48000.0);
    rc.source.setVoltage (1.0);
    // 2000 steps at 48 kHz is about 42 time constants, so the capacitor is fully charged.
    for (int n = 0; n < 2000; ++n)
        rc.root.compute();
    rc.source.setVoltage (0.0);
    rc.cap.prepare (96000.0);
    rc.root.compute();
    // With the source now at 0 and the rate doubled, one step later the voltage is still above
    // 0.9. This shows that prepare() keeps the stored charge.
    EXPECT_GT (rc.cap.voltage(), 0.9);

    rc.cap.reset();
    EXPECT_EQ (rc.cap.voltage(), 0.0);
    // With the memory cleared and the source at 0, a further step must give exactly 0.
    rc.root.compute();
    EXPECT_EQ (rc.cap.voltage(), 0.0);
}

TEST (Capacitor, StepsAndSettingsDoNotAllocate)
{
    RCCircuit<double> rc (1000.0, 1.0e-6, 48000.0);
    // The circuit is built before the counter starts, so only the steps and setters are counted.
    morl3test::AllocationCounter counter;
    rc.source.setVoltage (1.0);
    for (int n = 0; n < 64; ++n)
        rc.root.compute();
    rc.cap.prepare (44100.0);
    rc.cap.setCapacitanceValue (4.7e-6);
    rc.cap.reset();
    EXPECT_EQ (counter.stop(), 0);
}
