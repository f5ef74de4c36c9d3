// SPDX-License-Identifier: GPL-3.0-or-later
// EQ band: magnitude responses measured from impulse responses, memory handling across settings
// changes, bypass and solo, channel limits, the guard against frequencies at or above Nyquist, and the
// forms of all bands at once against band after band.
#include "toolkit/EQBand.h"
#include "toolkit/simd/Cpu.h"

#include "AllocationCounter.h"
#include "CaseName.h"
#include "FilterFormsAvx2.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <numeric>
#include <random>
#include <string>
#include <vector>

// Explicitly instantiating both precisions compiles every member of the class template for float
// and double, including members that no test below calls.
template class DSPToolkit::EQBand<float>;
template class DSPToolkit::EQBand<double>;

using DSPToolkit::EQBand;
using DSPToolkit::EQBandSettings;
using DSPToolkit::EQBandType;
using morl3test::seededNoise;

// Found by gtest through the enum's namespace, so it stays out of the unnamed one below.
namespace DSPToolkit
{
// Kept static in the enum's namespace so it stays local to this test file. Any value outside the
// six names, such as the kind cast from 9 further down, prints as "unknown type" instead of
// reading past the table.
static void PrintTo (EQBandType t, std::ostream* os)
{
    // A kind's printed name is kNames at the kind's integer value, so the list is read in the
    // enum's integer order.
    constexpr const char* kNames[] { "low pass", "high pass", "all pass", "low shelf", "high shelf", "peak" };
    // If the underlying value were negative, the cast to size_t would wrap it to a huge index, and
    // the bounds check on the next line would catch that too.
    const auto i = static_cast<std::size_t> (t);
    *os << (i < std::size (kNames) ? kNames[i] : "unknown type");
}
} // namespace DSPToolkit

namespace
{
using Signal = std::vector<double>;

// Defaults are Q 0.707, 0 dB gain, one section and active. Fields of EQBandSettings not set here
// keep whatever default the struct gives them.
EQBandSettings makeSettings (
    EQBandType type, double freq, double q = 0.707, double gain = 0.0, int slope = 1, bool bypass = false)
{
    EQBandSettings s;
    s.type = type;
    s.freq = freq;
    s.q = q;
    s.gain = gain;
    s.slope = slope;
    s.bypass = bypass;
    return s;
}

// Copies the half-open range [from, to). The caller must keep from <= to <= x.size(). The tests
// use it to cut the second block's frames out of a run over two joined blocks.
Signal slice (const Signal& x, std::size_t from, std::size_t to)
{
    return Signal (x.begin() + long (from), x.begin() + long (to));
}

// a is taken by value, so the result grows in that copy and the caller's first signal stays
// untouched.
Signal concat (Signal a, const Signal& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

/// Filters a mono signal in place through process() (or processSolo()).
Signal run (EQBand<double>& band, Signal x, bool solo = false)
{
    // One channel pointer into the local copy x, so run filters the copy in place and the caller's
    // signal is never changed.
    double* channels[] { x.data() };
    if (solo)
        band.processSolo (channels, 1, int (x.size()));
    else
        band.process (channels, 1, int (x.size()));
    return x;
}

// A fresh band filters a unit impulse. The 16384 frames are where the response is cut off, and
// that cut is part of the error the magnitude tolerances allow for.
Signal impulseResponse (
    const EQBandSettings& settings, double rate, bool solo = false, std::size_t length = 16384)
{
    EQBand<double> band;
    band.setSampleRate (rate);
    band.initialise (settings);
    Signal impulse (length, 0.0);
    impulse[0] = 1.0;
    return run (band, impulse, solo);
}

// Evaluates the DTFT of h at one frequency, the sum of h[n]·e^(−jωn), and returns 20·log10 of its
// size. A lone 1 at n = 0 gives 0 dB everywhere. At 48000 Hz a probe at 12000 Hz gives ω = π/2.
double magnitudeDb (const Signal& h, double freq, double rate)
{
    const double w = 2.0 * std::numbers::pi * freq / rate;
    std::complex<double> sum {};
    for (std::size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar (1.0, -w * double (n));
    return 20.0 * std::log10 (std::abs (sum));
}

/// Digital (bilinear, prewarped) Butterworth of order 2 * sections.
double butterworthDb (bool highPass, int sections, double corner, double freq, double rate)
{
    // Prewarped frequency ratio. At f = corner it is exactly 1, so the result is −10·log10 2 ≈
    // −3.0103 dB whatever the section count, which is the value every pass case expects at its
    // corner.
    const double ratio
        = std::tan (std::numbers::pi * freq / rate) / std::tan (std::numbers::pi * corner / rate);
    // The high pass mirrors the low pass by inverting the ratio, so an octave below a high-pass
    // corner reads like an octave above a low-pass one.
    const double r = highPass ? 1.0 / ratio : ratio;
    // |H|² = 1 / (1 + r^(4·sections)), since order 2·sections puts r to twice the order. With one
    // section and r = 2 this gives −10·log10 17 ≈ −12.3 dB.
    return -10.0 * std::log10 (1.0 + std::pow (r, 4.0 * sections));
}

// Every response and Butterworth case runs at each of these three rates.
const std::array<double, 3> kRates { 44100.0, 48000.0, 96000.0 };
} // namespace

// --- Magnitude responses -----------------------------------------------------------------------------

struct ResponseCase
{
    // One expected magnitude. The band's impulse response, taken through processSolo when solo is
    // set, must read expectDb within toleranceDb at probeHz.
    const char* name;
    EQBandSettings settings;
    bool solo;
    double probeHz, expectDb, toleranceDb;
};

// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo (const ResponseCase& c, std::ostream* os)
{
    *os << c.name;
}

// The parameter pairs a case with a rate, so each row of kResponseCases runs three times.
class EQBandResponse : public ::testing::TestWithParam<std::tuple<ResponseCase, double>>
{
};

TEST_P (EQBandResponse, MagnitudeMeasuredFromTheImpulseResponse)
{
    const auto& [c, rate] = GetParam();
    const Signal h = impulseResponse (c.settings, rate, c.solo);
    EXPECT_NEAR (magnitudeDb (h, c.probeHz, rate), c.expectDb, c.toleranceDb);
}

using T = EQBandType;
const ResponseCase kResponseCases[] {
    { "PeakPlus6AtCentre", makeSettings (T::kPeak, 1000, 1.0, 6), false, 1000, 6.0, 0.001 },
    { "PeakMinus9NarrowAtCentre", makeSettings (T::kPeak, 2500, 4.0, -9), false, 2500, -9.0, 0.001 },
    { "PeakFlatFarBelow", makeSettings (T::kPeak, 4000, 2.0, 6), false, 30, 0.0, 0.01 },
    { "PeakOfZeroGainIsFlatLow", makeSettings (T::kPeak, 1000, 1.0, 0), false, 137, 0.0, 1e-9 },
    { "PeakOfZeroGainIsFlatHigh", makeSettings (T::kPeak, 1000, 1.0, 0), false, 15000, 0.0, 1e-9 },
    { "LowShelfFullCutTowardsDc", makeSettings (T::kLowShelf, 200, 0.707, -12), false, 5, -12.0, 0.01 },
    { "LowShelfHalfCutAtCorner", makeSettings (T::kLowShelf, 200, 0.707, -12), false, 200, -6.0, 0.001 },
    { "LowShelfFlatTowardsNyquist", makeSettings (T::kLowShelf, 200, 0.707, -12), false, 20000, 0.0, 0.01 },
    { "HighShelfFlatTowardsDc", makeSettings (T::kHighShelf, 2000, 0.707, -12), false, 20, 0.0, 0.01 },
    { "HighShelfHalfCutAtCorner", makeSettings (T::kHighShelf, 2000, 0.707, -12), false, 2000, -6.0, 0.001 },
    { "HighShelfFullCutTowardsNyquist", makeSettings (T::kHighShelf, 2000, 0.707, -12), false, 21000, -12.0,
        0.05 },
    { "HighShelfBoostAtCorner", makeSettings (T::kHighShelf, 5000, 1.5, 8), false, 5000, 4.0, 0.001 },
    { "LowPass1SectionAtCorner", makeSettings (T::kLowPass, 1000, 0.707, 0, 1), false, 1000, -3.0103, 0.001 },
    { "LowPass2SectionsAtCorner", makeSettings (T::kLowPass, 1000, 0.707, 0, 2), false, 1000, -3.0103,
        0.001 },
    { "LowPass3SectionsAtCorner", makeSettings (T::kLowPass, 1000, 0.707, 0, 3), false, 1000, -3.0103,
        0.001 },
    { "LowPass4SectionsAtCorner", makeSettings (T::kLowPass, 1000, 0.707, 0, 4), false, 1000, -3.0103,
        0.001 },
    { "LowPassNearNyquistAtCorner", makeSettings (T::kLowPass, 20000, 0.707, 0, 2), false, 20000, -3.0103,
        0.001 },
    { "HighPass1SectionAtCorner", makeSettings (T::kHighPass, 300, 0.707, 0, 1), false, 300, -3.0103, 0.001 },
    { "HighPass2SectionsAtCorner", makeSettings (T::kHighPass, 300, 0.707, 0, 2), false, 300, -3.0103,
        0.001 },
    { "HighPass3SectionsAtCorner", makeSettings (T::kHighPass, 300, 0.707, 0, 3), false, 300, -3.0103,
        0.001 },
    { "HighPass4SectionsAtCorner", makeSettings (T::kHighPass, 300, 0.707, 0, 4), false, 300, -3.0103,
        0.001 },
    { "AllPassUnityBelow", makeSettings (T::kAllPass, 1000, 2.0), false, 100, 0.0, 1e-9 },
    { "AllPassUnityAtCentre", makeSettings (T::kAllPass, 1000, 2.0), false, 1000, 0.0, 1e-9 },
    { "AllPassUnityAbove", makeSettings (T::kAllPass, 1000, 2.0), false, 12000, 0.0, 1e-9 },
    { "SoloPeakIsTheBandGain", makeSettings (T::kPeak, 1000, 1.0, -6), true, 1000, -6.0, 0.001 },
    { "SoloPeakIgnoresKindAndBypass", makeSettings (T::kLowPass, 3000, 2.0, -6, 4, true), true, 3000, -6.0,
        0.001 },
    { "SoloOfZeroGainPeaksAtZeroDb", makeSettings (T::kHighShelf, 500, 0.5, 0), true, 500, 0.0, 0.001 },
    { "SoloRejectsFarBelow", makeSettings (T::kPeak, 4000, 2.0, 0), true, 40, -46.0, 1.0 },
};

// Names join the case name and the integer rate, such as PeakPlus6AtCentreAt44100, so every
// combination gets its own name.
INSTANTIATE_TEST_SUITE_P (Kinds, EQBandResponse,
    ::testing::Combine (::testing::ValuesIn (kResponseCases), ::testing::ValuesIn (kRates)),
    [] (const auto& info)
    {
        return std::string (std::get<0> (info.param).name) + "At"
            + std::to_string (int (std::get<1> (info.param)));
    });

// Each parameter is a pass kind, a section count and a rate.
class EQBandButterworth : public ::testing::TestWithParam<std::tuple<EQBandType, int, double>>
{
};

TEST_P (EQBandButterworth, CascadeFollowsTheButterworthCurveAndItsSlope)
{
    const auto [type, slope, rate] = GetParam();
    const bool highPass = type == EQBandType::kHighPass;
    const double corner = 2000.0;
    // Q and gain are given their plain values here, and the test just below shows the pass types
    // ignore both.
    const Signal h = impulseResponse (makeSettings (type, corner, 0.707, 0, slope), rate);

    // Probes run from three octaves below the corner to three above, on both sides of it.
    for (double factor : { 0.125, 0.25, 0.5, 0.8, 1.25, 2.0, 4.0, 8.0 })
    {
        const double f = corner * factor;
        // A 0.01 dB match to the exact digital Butterworth curve also checks each section's Q,
        // because a wrong Q bends the curve near the corner.
        EXPECT_NEAR (magnitudeDb (h, f, rate), butterworthDb (highPass, slope, corner, f, rate), 0.01)
            << "at " << f << " Hz";
    }
    // Far into the stop band each section adds 12 dB per octave. The low pass is measured from a low corner,
    // where the bilinear transform does not yet steepen it towards Nyquist.
    const double slopeCorner = highPass ? corner : rate / 400.0;
    const Signal hs
        = highPass ? h : impulseResponse (makeSettings (type, slopeCorner, 0.707, 0, slope), rate);
    const double near = highPass ? slopeCorner / 8 : slopeCorner * 8, far = highPass ? near / 2 : near * 2;
    // One octave deeper into the stop band each section adds 20·log10 4 ≈ 12.04 dB. Four sections
    // must therefore drop 48.16 dB, within 0.4 dB.
    EXPECT_NEAR (magnitudeDb (hs, near, rate) - magnitudeDb (hs, far, rate), 12.04 * slope, 0.1 * slope);
}

// Two kinds, four slopes and three rates give 24 cases.
INSTANTIATE_TEST_SUITE_P (Slopes, EQBandButterworth,
    ::testing::Combine (::testing::Values (EQBandType::kLowPass, EQBandType::kHighPass),
        ::testing::Values (1, 2, 3, 4), ::testing::ValuesIn (kRates)),
    morl3test::CaseName {});

// A Q of 7.5 and −18 dB must give the very same samples as 0.707 and 0 dB. EXPECT_EQ on vectors
// compares each element exactly.
TEST (EQBand, LowAndHighPassIgnoreQAndGain)
{
    const Signal x = seededNoise (2048, 3);
    for (auto type : { EQBandType::kLowPass, EQBandType::kHighPass })
        for (int slope : { 1, 3 })
        {
            EQBand<double> plain, other;
            plain.setSampleRate (96000);
            other.setSampleRate (96000);
            plain.initialise (makeSettings (type, 700, 0.707, 0, slope));
            other.initialise (makeSettings (type, 700, 7.5, -18, slope));
            EXPECT_EQ (run (plain, x), run (other, x)) << "type " << int (type) << ", slope " << slope;
        }
}

TEST (EQBand, SlopeIsClampedToOneToFourSections)
{
    const Signal x = seededNoise (2048, 4);
    // Each call builds a fresh band, so no memory passes from one compared output to the other.
    auto output = [&] (EQBandType type, int slope)
    {
        EQBand<double> band;
        band.setSampleRate (48000);
        band.initialise (makeSettings (type, 900, 0.707, 0, slope));
        return run (band, x);
    };
    for (auto type : { EQBandType::kLowPass, EQBandType::kHighPass })
    {
        // A slope of 0 or below must run like one section, and one above 4 like four. sectionsOf
        // below clamps the same way.
        EXPECT_EQ (output (type, 0), output (type, 1));
        EXPECT_EQ (output (type, -3), output (type, 1));
        EXPECT_EQ (output (type, 5), output (type, 4));
        EXPECT_EQ (output (type, 1000), output (type, 4));
    }
}

// --- Sample-exact against a direct-form reference ----------------------------------------------------

namespace
{
/// Cookbook coefficients {b0, b1, b2, a1, a2} (already divided by a0) of kinds 2-5 and of the solo band-pass.
std::array<double, 5> referenceCoefficients (
    EQBandType type, bool solo, double freq, double q, double gainDb, double rate)
{
    // Cookbook quantities. A = 10^(gain/40) is the square root of the linear gain, so −12 dB gives
    // A ≈ 0.501.
    const double w = 2.0 * std::numbers::pi * freq / rate, cw = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * q), A = std::pow (10.0, gainDb / 40.0);
    // beta is the shelves' 2√A·alpha term.
    const double beta = 2.0 * std::sqrt (A) * alpha;
    double b0 = 0, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    // The solo reference is the band-pass with 0 dB peak gain (b0 = alpha, b2 = −alpha). The
    // band's gain is applied afterwards through referenceBiquad's outputGain.
    if (solo)
        b0 = alpha, b1 = 0, b2 = -alpha, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
    else if (type == EQBandType::kAllPass)
        b0 = 1 - alpha, b1 = -2 * cw, b2 = 1 + alpha, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
    else if (type == EQBandType::kLowShelf)
    {
        b0 = A * ((A + 1) - (A - 1) * cw + beta);
        b1 = 2 * A * ((A - 1) - (A + 1) * cw);
        b2 = A * ((A + 1) - (A - 1) * cw - beta);
        a0 = (A + 1) + (A - 1) * cw + beta;
        a1 = -2 * ((A - 1) + (A + 1) * cw);
        a2 = (A + 1) + (A - 1) * cw - beta;
    }
    else if (type == EQBandType::kHighShelf)
    {
        b0 = A * ((A + 1) + (A - 1) * cw + beta);
        b1 = -2 * A * ((A - 1) + (A + 1) * cw);
        b2 = A * ((A + 1) + (A - 1) * cw - beta);
        a0 = (A + 1) - (A - 1) * cw + beta;
        a1 = 2 * ((A - 1) - (A + 1) * cw);
        a2 = (A + 1) - (A - 1) * cw - beta;
    }
    else // kPeak
        b0 = 1 + alpha * A, b1 = -2 * cw, b2 = 1 - alpha * A, a0 = 1 + alpha / A, a1 = -2 * cw,
        a2 = 1 - alpha / A;
    // Dividing by a0 drops it from the result. The order b0, b1, b2, a1, a2 is the order in which
    // referenceBiquad indexes k[0]..k[4].
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

/// Direct form I in double, output scaled afterwards (the memories keep the unscaled output).
Signal referenceBiquad (const std::array<double, 5>& k, const Signal& x, double outputGain = 1.0)
{
    Signal y (x.size());
    // All four memories start at zero, matching a band that has just been initialised.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        // The feedback terms are subtracted, so a1 and a2 keep the sign they have in the
        // denominator 1 + a1·z⁻¹ + a2·z⁻².
        const double out = k[0] * x[n] + k[1] * x1 + k[2] * x2 - k[3] * y1 - k[4] * y2;
        x2 = x1, x1 = x[n], y2 = y1, y1 = out;
        y[n] = out * outputGain;
    }
    return y;
}

// One band's kind, frequency, Q, gain in dB and sample rate, run through both process and
// processSolo.
struct ReferenceCase
{
    EQBandType type;
    double freq, q, gainDb, rate;
};

// Prints a case such as "peak, 1000 Hz, Q 1, 6 dB at 96000 Hz". PrintToString reaches the
// DSPToolkit::PrintTo above for the kind.
void PrintTo (const ReferenceCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString (c.type) << ", " << c.freq << " Hz, Q " << c.q << ", " << c.gainDb
        << " dB at " << c.rate << " Hz";
}

} // namespace

class EQBandAgainstReference : public ::testing::TestWithParam<ReferenceCase>
{
};

// Magnitudes at 0 Hz, the corner and Nyquist do not depend on Q for the shelves, so the shape is checked
// here.
TEST_P (EQBandAgainstReference, ProcessAndSoloMatchTheCookbookBiquadSampleForSample)
{
    const auto& c = GetParam();
    const Signal x = seededNoise (4000, 30);
    for (bool solo : { false, true })
    {
        // A fresh band for each path, so what the normal path hears can't reach the solo memories.
        EQBand<double> band;
        band.setSampleRate (c.rate);
        band.initialise (makeSettings (c.type, c.freq, c.q, c.gainDb));
        const Signal got = run (band, x, solo);
        const auto coefficients = referenceCoefficients (c.type, solo, c.freq, c.q, c.gainDb, c.rate);
        // Solo output is scaled by the band gain as a linear factor, so −18 dB gives about 0.126.
        const Signal expected
            = referenceBiquad (coefficients, x, solo ? std::pow (10.0, c.gainDb / 20.0) : 1.0);
        // The tolerance is relative, 1e-9 times (1 + |expected|), so large and near-zero samples
        // are held alike.
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (got[i], expected[i], 1e-9 * (1.0 + std::abs (expected[i])))
                << (solo ? "solo" : "process") << ", frame " << i;
    }
}

// These rates differ from kRates. The shelf shapes depend on Q only between the fixed points the
// magnitude cases probe, so a match sample for sample tests that shape.
INSTANTIATE_TEST_SUITE_P (Kinds, EQBandAgainstReference,
    ::testing::Values (ReferenceCase { EQBandType::kLowShelf, 200, 0.707, -12, 88200 },
        ReferenceCase { EQBandType::kLowShelf, 1500, 3.0, 9, 96000 },
        ReferenceCase { EQBandType::kHighShelf, 2000, 0.707, -12, 88200 },
        ReferenceCase { EQBandType::kHighShelf, 8000, 0.3, 15, 192000 },
        ReferenceCase { EQBandType::kPeak, 1000, 1.0, 6, 96000 },
        ReferenceCase { EQBandType::kPeak, 12000, 8.0, -18, 88200 },
        ReferenceCase { EQBandType::kAllPass, 700, 0.5, 0, 96000 },
        ReferenceCase { EQBandType::kAllPass, 5000, 4.0, -6, 88200 }),
    [] (const auto& info)
    {
        // Names carry the kind's integer value and the frequency truncated to an integer, such as
        // Kind3At200Hz. They stay unique only while the two cases of a kind differ in whole hertz.
        return "Kind" + std::to_string (int (info.param.type)) + "At" + std::to_string (int (info.param.freq))
            + "Hz";
    });

// --- Bit-identical pass-through ----------------------------------------------------------------------

TEST (EQBand, DefaultBandPassesAudioBitIdentical)
{
    // A default-constructed band, never given a rate or settings, must return its input bit for
    // bit, and so must the float band.
    const Signal x = seededNoise (1000, 5);
    EQBand<double> band;
    EXPECT_EQ (run (band, x), x);

    EQBand<float> floatBand;
    std::vector<float> xf (x.begin(), x.end()), copy = xf;
    float* channels[] { xf.data() };
    floatBand.process (channels, 1, int (xf.size()));
    EXPECT_EQ (xf, copy);
}

TEST (EQBand, BypassedBandIsBitIdenticalAndFreezesItsMemories)
{
    const Signal a = seededNoise (500, 6), b = seededNoise (700, 7), c = seededNoise (500, 8);
    for (auto type : { EQBandType::kPeak, EQBandType::kLowPass, EQBandType::kLowShelf })
    {
        // A 9 dB gain and three sections, so the low pass runs a cascade while the peak and shelf
        // run one biquad.
        const auto active = makeSettings (type, 1200, 2.0, 9, 3);
        auto bypassed = active;
        bypassed.bypass = true;

        EQBand<double> band;
        band.setSampleRate (48000);
        band.initialise (active);
        run (band, a);
        band.initialise (bypassed);
        // The bypassed block must come out bit for bit unchanged.
        EXPECT_EQ (run (band, b), b) << "type " << int (type);
        band.initialise (active);
        const Signal resumed = run (band, c);

        EQBand<double> reference; // never saw the bypassed block
        reference.setSampleRate (48000);
        reference.initialise (active);
        // The reference hears a and c back to back. A match on the c part means the bypassed block
        // left every memory as it was after a.
        const Signal expected = slice (run (reference, concat (a, c)), a.size(), a.size() + c.size());
        EXPECT_EQ (resumed, expected) << "type " << int (type);
    }
}

// --- Memories ----------------------------------------------------------------------------------------

TEST (EQBand, OutputDoesNotDependOnBlockSplitsWithInitialiseBeforeEveryBlock)
{
    // Calling setSampleRate and initialise again with unchanged values before each block must keep
    // the memories. Otherwise the pieced output would differ from the single run.
    const Signal x = seededNoise (6000, 9);
    const auto settings = makeSettings (EQBandType::kHighPass, 150, 0.707, 0, 4);
    const auto solo = makeSettings (EQBandType::kPeak, 800, 3.0, -4);

    // The four-section high pass tests the cascade through process, and the peak tests the
    // band-pass through processSolo.
    for (const auto& [s, isSolo] : { std::pair { settings, false }, std::pair { solo, true } })
    {
        EQBand<double> whole;
        whole.setSampleRate (88200);
        whole.initialise (s);
        const Signal expected = run (whole, x, isSolo);

        // A fixed seed keeps the block lengths the same on every run. Lengths of 0 are allowed, so
        // empty blocks are also tested.
        std::mt19937 rng (42);
        for (int trial = 0; trial < 6; ++trial)
        {
            EQBand<double> band;
            band.setSampleRate (88200);
            Signal out;
            for (std::size_t pos = 0; pos < x.size();)
            {
                // Capped at what is left, so the last block ends exactly at frame 6000. Blocks of
                // 0–900 frames give about thirteen blocks per trial.
                const std::size_t n = std::min<std::size_t> (
                    x.size() - pos, std::uniform_int_distribution<std::size_t> (0, 900) (rng));
                band.setSampleRate (88200);
                band.initialise (s);
                out = concat (out, run (band, slice (x, pos, pos + n), isSolo));
                pos += n;
            }
            EXPECT_EQ (out, expected) << (isSolo ? "solo" : "cascade") << ", trial " << trial;
        }
    }
}

TEST (EQBand, KindChangeLeavesEachFilterWithItsOwnMemories)
{
    // Peak -> low pass -> peak: the single biquads sit out the middle block and resume where they were;
    // the cascade starts its first run from zero.
    const Signal a = seededNoise (400, 10), b = seededNoise (400, 11), c = seededNoise (400, 12);
    const auto peak = makeSettings (EQBandType::kPeak, 1000, 1.0, 10);
    const auto lowPass = makeSettings (EQBandType::kLowPass, 3000, 0.707, 0, 2);

    EQBand<double> band;
    band.setSampleRate (48000);
    band.initialise (peak);
    run (band, a);
    band.initialise (lowPass);
    // The middle block must match a fresh low pass, so the cascade starts from zero and not from
    // the peak's memories.
    const Signal middle = run (band, b);
    band.initialise (peak);
    const Signal last = run (band, c);

    EQBand<double> freshLowPass, peakOnly;
    freshLowPass.setSampleRate (48000);
    freshLowPass.initialise (lowPass);
    EXPECT_EQ (middle, run (freshLowPass, b));
    peakOnly.setSampleRate (48000);
    peakOnly.initialise (peak);
    // The last block must continue the peak-only run of a then c, so the low-pass block left the
    // peak's memories untouched.
    EXPECT_EQ (last, slice (run (peakOnly, concat (a, c)), a.size(), a.size() + c.size()));
}

TEST (EQBand, ClearedMemoriesRunLikeAFreshBandWhicheverFilterWentOutOfBounds)
{
    const Signal a = seededNoise (300, 30), c = seededNoise (300, 31);
    Signal bad = seededNoise (300, 32);
    // The NaN at frame 100 enters the recursion, and the feedback carries it on in the memories.
    bad[100] = std::numeric_limits<double>::quiet_NaN();
    // The single biquads, the cascade and the solo band-pass, each fed by its own path.
    for (const auto& [settings, solo] : { std::pair { makeSettings (EQBandType::kPeak, 900, 4.0, 12), false },
             std::pair { makeSettings (EQBandType::kHighPass, 300, 0.707, 0, 4), false },
             std::pair { makeSettings (EQBandType::kPeak, 900, 4.0, 12), true } })
    {
        EQBand<double> band, fresh;
        for (auto* b : { &band, &fresh })
        {
            b->setSampleRate (48000);
            b->initialise (settings);
        }
        run (band, a, solo);
        // After ordinary noise every memory lies within 100, yet not all lie within 1e-9.
        EXPECT_TRUE (band.memoriesWithin (100.0));
        EXPECT_FALSE (band.memoriesWithin (1e-9)) << "the memories hold the noise";
        run (band, bad, solo);
        // Any memory holding a NaN makes even a limit of 1e300 fail.
        EXPECT_FALSE (band.memoriesWithin (1e300)) << "a NaN is never within a limit";
        band.clearMemories();
        // After clearMemories even a limit of 0 passes. The next line then demands output
        // identical to a band that never saw the NaN.
        EXPECT_TRUE (band.memoriesWithin (0.0));
        EXPECT_EQ (run (band, c, solo), run (fresh, c, solo)) << (solo ? "solo" : "normal");
    }
}

TEST (EQBand, SoloAndNormalPathsAdvanceOnlyTheirOwnMemories)
{
    // Blocks alternate normal, solo, normal, solo on one band. Each path is compared with a band
    // that ran only its own blocks.
    const Signal a = seededNoise (300, 13), b = seededNoise (300, 14), c = seededNoise (300, 15),
                 d = seededNoise (300, 16);
    const auto settings = makeSettings (EQBandType::kPeak, 2000, 2.0, 6);
    EQBand<double> band, normalOnly, soloOnly;
    for (auto* bnd : { &band, &normalOnly, &soloOnly })
    {
        bnd->setSampleRate (96000);
        bnd->initialise (settings);
    }
    run (band, a);
    const Signal solo1 = run (band, b, true);
    const Signal normal = run (band, c);
    const Signal solo2 = run (band, d, true);

    EXPECT_EQ (normal, slice (run (normalOnly, concat (a, c)), a.size(), a.size() + c.size()));
    // Joined solo outputs must equal one solo run over b and d, so the normal block c between them
    // left the band-pass memories alone.
    EXPECT_EQ (concat (solo1, solo2), run (soloOnly, concat (b, d), true));
}

namespace
{
/// Direct-form-I reference section with the Butterworth low-pass design of one pole pair.
struct ReferenceSection
{
    // Defaults pass the signal through unchanged (b0 = 1). Memories survive designLowPass, so a
    // redesigned section resumes from where it stood.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    void designLowPass (double freq, double rate, int k, int sections)
    {
        const double w = 2 * std::numbers::pi * freq / rate, c = std::cos (w);
        // The Q of pole pair k in a Butterworth of order 2·sections. One section gives
        // 1/(2·cos(π/4)) ≈ 0.707. Two sections give ≈ 0.541 for k = 0 and ≈ 1.307 for k = 1.
        const double q = 1.0 / (2.0 * std::cos ((2 * k + 1) * std::numbers::pi / (4.0 * sections)));
        const double alpha = std::sin (w) / (2 * q), a0 = 1 + alpha;
        // The cookbook low pass: b0 = b2 = (1 − cos w)/2 and b1 twice that, all divided by a0.
        b0 = b2 = (1 - c) / 2 / a0;
        b1 = (1 - c) / a0;
        a1 = -2 * c / a0;
        a2 = (1 - alpha) / a0;
    }
    void process (Signal& x)
    {
        for (auto& v : x)
        {
            const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = v, y2 = y1, y1 = y;
            v = y;
        }
    }
};
} // namespace

TEST (EQBand, DroppedCascadeSectionsResumeFromTheirOldMemories)
{
    const double rate = 48000, freq = 2500;
    const Signal a = seededNoise (256, 17), b = seededNoise (256, 18), c = seededNoise (256, 19);

    EQBand<double> band;
    band.setSampleRate (rate);
    Signal out;
    // Slopes of 4, 2 and 4 drop sections 3 and 4 for block b and bring them back for block c.
    for (const auto& [block, slope] : { std::pair { a, 4 }, std::pair { b, 2 }, std::pair { c, 4 } })
    {
        band.initialise (makeSettings (EQBandType::kLowPass, freq, 0.707, 0, slope));
        out = concat (out, run (band, block));
    }

    std::array<ReferenceSection, 4> ref;
    Signal expected;
    for (const auto& [block, slope] : { std::pair { a, 4 }, std::pair { b, 2 }, std::pair { c, 4 } })
    {
        Signal y = block;
        // Only the first slope sections are redesigned and run. ref[2] and ref[3] skip block b and
        // keep their memories from block a.
        for (int k = 0; k < slope; ++k)
        {
            ref[std::size_t (k)].designLowPass (freq, rate, k, slope);
            ref[std::size_t (k)].process (y);
        }
        expected = concat (expected, y);
    }
    ASSERT_EQ (out.size(), expected.size());
    // The tolerance is 1e-9 rather than bit equality, because the reference sums its terms in its
    // own order.
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], expected[i], 1e-9) << "frame " << i;
}

TEST (EQBand, UnknownKindKeepsTheFiltersButRetunesTheSolo)
{
    const Signal a = seededNoise (300, 20), b = seededNoise (300, 21);
    const auto peak = makeSettings (EQBandType::kPeak, 1000, 1.0, 6);
    // Kind 9 lies outside the six named kinds, and it comes with a new frequency, Q and gain.
    auto unknown = makeSettings (static_cast<EQBandType> (9), 5000, 3.0, 6);

    EQBand<double> band, peakOnly;
    band.setSampleRate (48000);
    band.initialise (peak);
    run (band, a);
    band.initialise (unknown);
    // The normal path must go on as the old peak: the same coefficients and unbroken memories over
    // a then b.
    EXPECT_EQ (run (band, b),
        slice (
            [&]
            {
                peakOnly.setSampleRate (48000);
                peakOnly.initialise (peak);
                // The lambda runs at once, so peakOnly hears a and b joined before the slice takes
                // the b part.
                return run (peakOnly, concat (a, b));
            }(),
            a.size(), a.size() + b.size()));

    const Signal h = impulseResponse (unknown, 48000, true);
    // The solo band-pass is retuned to the new settings, so at 5000 Hz it reads the 6 dB gain.
    EXPECT_NEAR (magnitudeDb (h, 5000, 48000), 6.0, 0.001);
}

// --- Channels ----------------------------------------------------------------------------------------

TEST (EQBand, OnlyTheFirstTwoOfTheGivenChannelsChange)
{
    const Signal x = seededNoise (512, 22);
    const auto settings = makeSettings (EQBandType::kLowShelf, 400, 0.707, 9);
    for (bool solo : { false, true })
        for (int numChannels : { 0, 1, 2, 3 })
        {
            EQBand<double> band;
            band.setSampleRate (48000);
            band.initialise (settings);
            // Three identical copies, so a channel counts as processed exactly when it no longer
            // equals x.
            std::array<Signal, 3> ch { x, x, x };
            double* channels[] { ch[0].data(), ch[1].data(), ch[2].data() };
            if (solo)
                band.processSolo (channels, numChannels, int (x.size()));
            else
                band.process (channels, numChannels, int (x.size()));

            for (int i = 0; i < 3; ++i)
                EXPECT_EQ (ch[std::size_t (i)] != x, i < std::min (numChannels, 2))
                    << (solo ? "solo" : "process") << ", " << numChannels << " channels, channel " << i;
        }
}

TEST (EQBand, BothChannelsAreFilteredAlikeAndIndependently)
{
    const Signal left = seededNoise (512, 23), right = seededNoise (512, 24);
    const auto settings = makeSettings (EQBandType::kHighPass, 250, 0.707, 0, 3);
    EQBand<double> stereo, monoLeft, monoRight;
    for (auto* b : { &stereo, &monoLeft, &monoRight })
    {
        b->setSampleRate (44100);
        b->initialise (settings);
    }
    // Stereo output must equal two separate mono bands, so each channel has its own memories and
    // the same coefficients.
    Signal l = left, r = right;
    double* channels[] { l.data(), r.data() };
    stereo.process (channels, 2, 512);
    EXPECT_EQ (l, run (monoLeft, left));
    EXPECT_EQ (r, run (monoRight, right));
}

TEST (EQBand, NegativeOrZeroFrameCountsDoNothing)
{
    Signal x = seededNoise (16, 25);
    const Signal copy = x;
    EQBand<double> band;
    band.initialise (makeSettings (EQBandType::kPeak, 1000, 1.0, 12));
    double* channels[] { x.data() };
    // Frame counts of 0 and −5, and a channel count of −1, must all leave the buffer unchanged.
    for (int frames : { 0, -5 })
    {
        band.process (channels, 1, frames);
        band.processSolo (channels, 1, frames);
    }
    band.process (channels, -1, 16);
    band.processSolo (channels, -1, 16);
    EXPECT_EQ (x, copy);
}

// --- Frequencies at or above Nyquist ----------------------------------------------------------------

class EQBandAboveNyquist : public ::testing::TestWithParam<std::tuple<EQBandType, double>>
{
};

TEST_P (EQBandAboveNyquist, StaysStable)
{
    // The frequency is given as a fraction of the rate, from Nyquist (0.5, 16000 Hz) up to three
    // times the rate (96000 Hz).
    const auto [type, freqToRate] = GetParam();
    const double rate = 32000;
    EQBand<double> band;
    band.setSampleRate (rate);
    // Q 4, 12 dB and four sections make the kinds as sharp and loud as the settings here allow.
    band.initialise (makeSettings (type, freqToRate * rate, 4.0, 12, 4));
    const Signal x = seededNoise (20000, 26);
    for (bool solo : { false, true })
    {
        const Signal y = run (band, x, solo);
        // Any non-finite sample turns the running peak into infinity, and max keeps it there, so
        // one NaN or Inf fails the bound.
        const double peak = std::accumulate (y.begin(), y.end(), 0.0,
            [] (double m, double v) { return std::isfinite (v) ? std::max (m, std::abs (v)) : INFINITY; });
        EXPECT_LT (peak, 1e3) << (solo ? "solo" : "process");
    }
}

// Six kinds at five frequency ratios give 30 cases.
INSTANTIATE_TEST_SUITE_P (Kinds, EQBandAboveNyquist,
    ::testing::Combine (::testing::Values (EQBandType::kLowPass, EQBandType::kHighPass, EQBandType::kAllPass,
                            EQBandType::kLowShelf, EQBandType::kHighShelf, EQBandType::kPeak),
        ::testing::Values (0.5, 0.625, 0.75, 1.0, 3.0)),
    morl3test::CaseName {});

// --- Precision and real-time use ---------------------------------------------------------------------

TEST (EQBand, SinglePrecisionFollowsDoublePrecision)
{
    const Signal x = seededNoise (2048, 27);
    const auto settings = makeSettings (EQBandType::kLowPass, 5000, 0.707, 0, 4);
    EQBand<double> reference;
    reference.setSampleRate (96000);
    reference.initialise (settings);
    // The double band is the reference. The float band must stay within 1e-5 of it over 2048
    // frames of the four-section cascade.
    const Signal expected = run (reference, x);

    EQBand<float> band;
    band.setSampleRate (96000);
    band.initialise (settings);
    std::vector<float> xf (x.begin(), x.end());
    float* channels[] { xf.data() };
    band.process (channels, 1, int (xf.size()));
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (xf[i], expected[i], 1e-5) << "frame " << i;
}

TEST (EQBand, InitialiseAndProcessingDoNotAllocate)
{
    EQBand<double> band;
    band.setSampleRate (96000);
    // The buffers and setSampleRate come before the counter is made, so only initialise and the
    // processing calls fall inside the count.
    Signal l = seededNoise (1024, 28), r = seededNoise (1024, 29);
    double* channels[] { l.data(), r.data() };

    morl3test::AllocationCounter counter;
    // Every kind with four sections, so both the cascade and the single biquad are set up and run
    // inside the count.
    for (auto type : { EQBandType::kLowPass, EQBandType::kHighPass, EQBandType::kAllPass,
             EQBandType::kLowShelf, EQBandType::kHighShelf, EQBandType::kPeak })
    {
        band.initialise (makeSettings (type, 1000, 1.0, 3, 4));
        band.process (channels, 2, 1024);
        band.processSolo (channels, 2, 1024);
    }
    const auto allocations = counter.stop();
    EXPECT_EQ (allocations, 0);
}

// --- All bands at once, in each form -----------------------------------------------------------------

namespace
{
// One set of bands. It gives the band count, which bands are bypassed, how many channels are
// passed, and whether both channel pointers share one buffer.
struct BandSetCase
{
    const char* name;
    int numBands;
    std::uint32_t bypassed; ///< bit b: band b bypassed
    int numChannels;
    bool sameBuffer; ///< channel 1 is channel 0 given again
};

void PrintTo (const BandSetCase& c, std::ostream* os)
{
    *os << c.name;
}

/// The case's bands, set up alike in each of the sets given.
void setUpBands (const BandSetCase& c, std::initializer_list<std::vector<EQBand<double>>*> sets)
{
    // All sets share this rate, so band b gets identical coefficients in every set.
    constexpr double kRate = 96000.0;
    const EQBandType types[] = { EQBandType::kHighPass, EQBandType::kLowShelf, EQBandType::kPeak,
        EQBandType::kHighShelf, EQBandType::kLowPass, EQBandType::kAllPass };
    for (auto* set : sets)
        set->resize (static_cast<std::size_t> (c.numBands));
    for (int b = 0; b < c.numBands; ++b)
    {
        // The settings vary with b. Band 0 is a 30 Hz, four-section high pass at −4.25 dB. Band 1
        // is a 162 Hz low shelf (30·2.7·2) at +6.5 dB. Slopes run 4, 1, 2, 3 in turn.
        const auto settings
            = makeSettings (types[b % 6], 30.0 * (1 + b * 1.7) * (1 + b % 3), 0.4 + 0.3 * (b % 4),
                b % 2 ? 6.5 : -4.25, 1 + (b + 3) % 4, b < 32 && ((c.bypassed >> b) & 1u) != 0);
        for (auto* set : sets)
        {
            (*set)[static_cast<std::size_t> (b)].setSampleRate (kRate);
            (*set)[static_cast<std::size_t> (b)].initialise (settings);
        }
    }
}

/// Two noise channels through `run` (channels, count, frames) in blocks of several lengths, 0 included.
template <typename Run> std::array<Signal, 2> runBlocks (const BandSetCase& c, Run&& run)
{
    // The block lengths below add up to 3000, exactly the signal's length.
    std::array<Signal, 2> a = { seededNoise (3000, 5, 0.8), seededNoise (3000, 6, 0.8) };
    std::size_t at = 0;
    for (int n : { 512, 1, 100, 0, 887, 1500 })
    {
        // With sameBuffer both pointers start in a[0]. Channel 1 then filters the same frames in
        // place again, and a[1] is never touched.
        double* channels[2] = { a[0].data() + at, (c.sameBuffer ? a[0] : a[1]).data() + at };
        run (channels, c.numChannels, n);
        at += static_cast<std::size_t> (n);
    }
    return a;
}

// Compares bit patterns, so a sign difference in a zero fails here, while == would let it pass.
void expectSameBits (const Signal& a, const Signal& b, const char* form)
{
    ASSERT_EQ (a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (std::bit_cast<std::uint64_t> (a[i]), std::bit_cast<std::uint64_t> (b[i]))
            << form << ", at " << i;
}
} // namespace

class BandsTogether : public testing::TestWithParam<BandSetCase>
{
};

TEST_P (BandsTogether, AllBandsAtOnceGiveTheBitsOfBandAfterBandAndOfEachChannelOnItsOwn)
{
    const auto& c = GetParam();
    std::vector<EQBand<double>> together, oneByOne, eachChannel;
    setUpBands (c, { &together, &oneByOne, &eachChannel });
    // The same three band sets run over the same blocks in three ways. processAll takes all the
    // bands at once, process runs band after band, and the third way is processAll with its
    // template argument given.
    const auto a = runBlocks (c,
        [&] (double** channels, int numChannels, int n)
        { EQBand<double>::processAll (together.data(), c.numBands, channels, numChannels, n); });
    const auto b = runBlocks (c,
        [&] (double** channels, int numChannels, int n)
        {
            for (auto& band : oneByOne)
                band.process (channels, numChannels, n);
        });
    const auto d = runBlocks (c,
        [&] (double** channels, int numChannels, int n)
        { EQBand<double>::processAll<double> (eachChannel.data(), c.numBands, channels, numChannels, n); });
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        expectSameBits (a[ch], b[ch], "band after band");
        expectSameBits (a[ch], d[ch], "each channel on its own");
    }
}

TEST_P (BandsTogether, TheFormBuiltForAvx2StaysWithinRoundingOfThePlainForm)
{
    // Skipped on a CPU without AVX2 and FMA, since the AVX2 form could not run there.
    if (!DSPToolkit::simd::cpuRunsAvx2())
        GTEST_SKIP() << "no AVX2 and FMA here";
    const auto& c = GetParam();
    std::vector<EQBand<double>> fast, plain;
    setUpBands (c, { &fast, &plain });
    const auto a = runBlocks (c,
        [&] (double** channels, int numChannels, int n)
        { morl3test::avx2::processAll (fast.data(), c.numBands, channels, numChannels, n); });
    // The plain processAll is the reference. The AVX2 form may round differently, hence a
    // tolerance instead of bit equality.
    const auto b = runBlocks (c,
        [&] (double** channels, int numChannels, int n)
        { EQBand<double>::processAll (plain.data(), c.numBands, channels, numChannels, n); });
    // Full-scale noise through up to 40 steep sections at +6.5 dB: rounding grows to some 1e-12.
    for (std::size_t ch = 0; ch < 2; ++ch)
        for (std::size_t i = 0; i < a[ch].size(); ++i)
            ASSERT_NEAR (a[ch][i], b[ch][i], 1e-10) << "channel " << ch << ", frame " << i;
}

// The mask 0b01100101 bypasses bands 0, 2, 5 and 6, and 0xff bypasses all eight. The 40-band case
// reaches past the bypass mask's 32 bits.
INSTANTIATE_TEST_SUITE_P (BandSets, BandsTogether,
    testing::Values (BandSetCase { "eight bands, stereo", 8, 0, 2, false },
        BandSetCase { "some bypassed", 8, 0b01100101, 2, false },
        BandSetCase { "all bypassed", 8, 0xff, 2, false }, BandSetCase { "one band", 1, 0, 2, false },
        BandSetCase { "more sections than the registers hold at once", 40, 0, 2, false },
        BandSetCase { "mono buffer", 8, 0, 1, false },
        BandSetCase { "one buffer given twice", 8, 0, 2, true }),
    morl3test::CaseName {});

// --- The AVX2 form against each section on its own ---------------------------------------------------

namespace
{
struct SectionSetCase
{
    // The bands in the order they run. Each band's sections come from sectionsOf.
    const char* name;
    std::vector<EQBandSettings> bands;
};

void PrintTo (const SectionSetCase& c, std::ostream* os)
{
    *os << c.name;
}

/// `count` bands of `type` (low and high pass with `slope` sections), spread over the audio band.
std::vector<EQBandSettings> bandsOf (int count, EQBandType type, int slope = 1)
{
    // Frequencies run up to 50·9·4 = 1800 Hz. Q steps from 0.5 to 1.3, and gain alternates between
    // −4.25 and +6.5 dB.
    std::vector<EQBandSettings> bands;
    for (int b = 0; b < count; ++b)
        bands.push_back (makeSettings (
            type, 50.0 * (1 + b % 9) * (1 + b % 4), 0.5 + 0.2 * (b % 5), b % 2 ? 6.5 : -4.25, slope));
    return bands;
}

std::vector<EQBandSettings> joined (std::initializer_list<std::vector<EQBandSettings>> parts)
{
    std::vector<EQBandSettings> bands;
    for (const auto& part : parts)
        bands.insert (bands.end(), part.begin(), part.end());
    return bands;
}

/// The coefficients of the sections a band runs, in order.
std::vector<DSPToolkit::BiquadCoefficients> sectionsOf (const EQBandSettings& s, double rate)
{
    // Frequency is capped at 0.4999 of the rate, 47990.4 Hz at 96000. The toolkit's own design
    // functions supply the coefficients, so the test checks the form's arithmetic and order, not
    // the design.
    const auto w = DSPToolkit::biquadAngle (std::min (s.freq, 0.4999 * rate), rate);
    if (s.type != EQBandType::kLowPass && s.type != EQBandType::kHighPass)
        return { DSPToolkit::designBiquad (s.type, w, s.q, s.gain) };
    // Clamped to 1–4 sections, as the band does with the slope.
    const int n = std::clamp<int> (s.slope, 1, 4);
    std::vector<DSPToolkit::BiquadCoefficients> sections;
    for (int k = 0; k < n; ++k)
        sections.push_back (DSPToolkit::designPassSection (
            s.type == EQBandType::kHighPass, w, DSPToolkit::butterworthSectionQ (k, n)));
    return sections;
}

/// One section in direct form I over the whole signal, each output b2·x2 + b1·x1 + b0·x − a2·y2 − a1·y1
/// in fused multiply-adds, in that order.
void fusedSection (const DSPToolkit::BiquadCoefficients& k, Signal& x)
{
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& sample : x)
    {
        // The nesting fixes the order: b2·x2 first, then add b1·x1, b0·x, −a2·y2 and −a1·y1. Each
        // fma rounds once, so an exact bit match needs the AVX2 form to use this same order.
        const double y = std::fma (
            -k.a1, y1, std::fma (-k.a2, y2, std::fma (k.b0, sample, std::fma (k.b1, x1, k.b2 * x2))));
        x2 = x1, x1 = sample, y2 = y1, y1 = y;
        sample = y;
    }
}
} // namespace

class SectionsInTheAvx2Form : public testing::TestWithParam<SectionSetCase>
{
};

// Blocks of every length the frame loops split differently (1-3 frames, a tile of 4, 32 and around it),
// over section counts odd and even, register counts odd and even, and more sections than one turn holds.
TEST_P (SectionsInTheAvx2Form, GiveTheBitsOfEachSectionRunOnItsOwnOverTheWholeSignal)
{
    if (!DSPToolkit::simd::cpuRunsAvx2())
        GTEST_SKIP() << "no AVX2 and FMA here";
    constexpr double kRate = 96000.0;
    const auto& c = GetParam();
    std::vector<EQBand<double>> bands (c.bands.size());
    for (std::size_t b = 0; b < bands.size(); ++b)
    {
        bands[b].setSampleRate (kRate);
        bands[b].initialise (c.bands[b]);
    }
    // Both channels differ and each has its own memories, so a mix-up between channels shows up as
    // a mismatch.
    const std::array<Signal, 2> input = { seededNoise (900, 41, 0.8), seededNoise (900, 42, 0.8) };
    std::array<Signal, 2> got = input;
    std::size_t at = 0;
    // These lengths add up to 797 frames. The last 103 of the 900 are never processed, and the
    // resize below cuts them off.
    for (int n : { 1, 2, 3, 4, 5, 7, 31, 32, 33, 0, 100, 67, 512 })
    {
        double* channels[2] = { got[0].data() + at, got[1].data() + at };
        morl3test::avx2::processAll (bands.data(), static_cast<int> (bands.size()), channels, 2, n);
        at += static_cast<std::size_t> (n);
    }
    ASSERT_LE (at, input[0].size());
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        // The reference takes only the processed prefix.
        Signal expected (input[ch].begin(), input[ch].begin() + static_cast<std::ptrdiff_t> (at));
        // Each active section runs over the whole prefix before the next one starts. Bit equality
        // then shows that block boundaries in the AVX2 form change nothing.
        for (const auto& band : c.bands)
            if (!band.bypass)
                for (const auto& section : sectionsOf (band, kRate))
                    fusedSection (section, expected);
        got[ch].resize (at);
        expectSameBits (got[ch], expected, ch == 0 ? "left" : "right");
    }
}

// Section counts follow from the bands. A peak plus a two-section low pass gives three, and
// sixteen four-section low passes plus a peak give 65.
INSTANTIATE_TEST_SUITE_P (SectionSets, SectionsInTheAvx2Form,
    testing::Values (SectionSetCase { "one section", bandsOf (1, EQBandType::kPeak) },
        SectionSetCase { "three sections in two registers",
            joined ({ bandsOf (1, EQBandType::kPeak), bandsOf (1, EQBandType::kLowPass, 2) }) },
        SectionSetCase { "four sections in two registers", bandsOf (1, EQBandType::kHighPass, 4) },
        SectionSetCase { "nine sections in five registers, one band bypassed",
            joined ({ bandsOf (3, EQBandType::kLowShelf), bandsOf (1, EQBandType::kHighPass, 3),
                { makeSettings (EQBandType::kPeak, 900, 1.0, 6, 1, true) },
                bandsOf (2, EQBandType::kHighShelf), bandsOf (1, EQBandType::kLowPass, 3) }) },
        SectionSetCase { "twelve sections in six registers", bandsOf (3, EQBandType::kLowPass, 4) },
        SectionSetCase { "fourteen sections in seven registers",
            joined ({ bandsOf (3, EQBandType::kHighPass, 4), bandsOf (2, EQBandType::kAllPass) }) },
        SectionSetCase { "sixty-five sections, one past a turn",
            joined ({ bandsOf (16, EQBandType::kLowPass, 4), bandsOf (1, EQBandType::kPeak) }) },
        SectionSetCase { "seventy-seven sections, seven registers past a turn",
            joined ({ bandsOf (19, EQBandType::kHighPass, 4), bandsOf (1, EQBandType::kLowShelf) }) }),
    morl3test::CaseName {});
