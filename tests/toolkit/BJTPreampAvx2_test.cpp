// SPDX-License-Identifier: GPL-3.0-or-later
// The BJT circuits in the form built for AVX2: pairs of frames, block ends and the clamp (built for AVX2 and
// FMA).
#include "BJTBranchInputs.h"
#include "FloatingPointTraps.h"
#include "toolkit/BJTPreamp.h"
#include "toolkit/simd/Cpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
namespace simd = DSPToolkit::simd;
using Bjt = DSPToolkit::BJTPreamp<double>;
constexpr double kChainCapacitance = 22.0;
} // namespace

namespace
{
/// Frames first … end − 1 through a fresh BJTPreampStereoAvx2 on the two circuits, which get their memories
/// back.
void runAvx2 (Bjt& left, Bjt& right, const std::vector<double>& inL, const std::vector<double>& inR,
    std::size_t first, std::size_t end, std::vector<double>& outL, std::vector<double>& outR)
{
    DSPToolkit::BJTPreampStereoAvx2 both;
    both.begin (left, right);
    for (std::size_t i = first; i < end; ++i)
    {
        const auto y = both.process (simd::F64x4::of (inL[i], inR[i], inL[i], inR[i]));
        outL[i] = simd::lane<0> (y), outR[i] = simd::lane<1> (y);
    }
    both.end();
}

/// The same through processTwo() two frames at a time, an odd last frame through process().
void runAvx2Pairs (Bjt& left, Bjt& right, const std::vector<double>& inL, const std::vector<double>& inR,
    std::size_t first, std::size_t end, std::vector<double>& outL, std::vector<double>& outR)
{
    DSPToolkit::BJTPreampStereoAvx2 both;
    both.begin (left, right);
    std::size_t i = first;
    for (; i + 2 <= end; i += 2)
    {
        double y[4];
        simd::store (y, both.processTwo (simd::F64x4::of (inL[i], inR[i], inL[i + 1], inR[i + 1])));
        outL[i] = y[0], outR[i] = y[1], outL[i + 1] = y[2], outR[i + 1] = y[3];
    }
    if (i < end)
    {
        const auto y = both.process (simd::F64x4::of (inL[i], inR[i], inL[i], inR[i]));
        outL[i] = simd::lane<0> (y), outR[i] = simd::lane<1> (y);
    }
    both.end();
}
} // namespace

// The form built for AVX2 guesses each step's branch and exponent from the memory of the step before; that
// memory lives in the circuits, so neither pairing frames nor where a block ends may change a bit, and a
// reset sets it back.
TEST (BJTPreampStereoAvx2, PairsAndBlockEndsChangeNoBit)
{
    if (!simd::cpuRunsAvx2())
        GTEST_SKIP() << "no AVX2 and FMA here";
    auto [inL, inR] = morl3test::bjtBranchInputs();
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
    if (!simd::cpuRunsAvx2())
        GTEST_SKIP() << "no AVX2 and FMA here";
    Bjt refL (kChainCapacitance), refR (10.0), left (kChainCapacitance), right (10.0);
    for (Bjt* b : { &refL, &refR, &left, &right })
        b->prepare (96000.0);
    auto [inL, inR] = morl3test::bjtBranchInputs();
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
std::array<double, 2> clampToOneAvx2 (double v)
{
    double out[4];
    simd::store (out, DSPToolkit::BJTPreampStereoAvx2::clampToOne (simd::F64x4::of (v, -v, v, -v)));
    EXPECT_EQ (std::memcmp (out, out + 2, 2 * sizeof (double)), 0);
    return { out[0], out[1] };
}
} // namespace

TEST (BJTPreampStereoAvx2, ClampIsStdClampOnEachLane)
{
    if (!simd::cpuRunsAvx2())
        GTEST_SKIP() << "no AVX2 and FMA here";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double v : { -2.0, -1.0, -0.5, -0.0, 0.0, 0.5, 1.0, 3.0, nan, inf })
    {
        const double expected[2] = { std::clamp (v, -1.0, 1.0), std::clamp (-v, -1.0, 1.0) };
        EXPECT_EQ (std::memcmp (clampToOneAvx2 (v).data(), expected, sizeof expected), 0)
            << v << ", four lanes";
    }
}

// The guess for each step reads the memory of the step before, whatever that memory holds: samples far
// beyond anything the chain can send (it limits its input to ±1e6), and the ordinary ones after them, which
// find the memories far from the bias point, raise no floating-point trap.
TEST (BJTPreampStereoAvx2, HugeSamplesRaiseNoFloatingPointTrap)
{
    if (!simd::cpuRunsAvx2())
        GTEST_SKIP() << "no AVX2 and FMA here";
    std::vector<double> inL, inR;
    for (const double hostile : { 40.0, 4000.0, 1e9, 1e12 })
        for (const double x : { hostile, 0.3, -0.2, 0.5, hostile, -hostile, 0.1, 0.0 })
        {
            inL.push_back (x);
            inR.push_back (-0.5 * x);
        }
    std::vector<double> outL (inL.size()), outR (inR.size());
    Bjt left (kChainCapacitance), right (10.0);
    left.prepare (96000.0);
    right.prepare (96000.0);
    const std::string trap = morl3test::trapDuring (
        [&]
        {
            for (std::size_t at = 0; at < inL.size(); at += 8)
            {
                runAvx2Pairs (left, right, inL, inR, at, at + 8, outL, outR);
                runAvx2 (left, right, inL, inR, at, at + 1, outL, outR);
            }
        });
    EXPECT_EQ (trap, "");
}
