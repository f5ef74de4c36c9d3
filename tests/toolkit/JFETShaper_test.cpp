// SPDX-License-Identifier: GPL-3.0-or-later
// The JFET curve: its figures, continuity at both joins, and its bounds.
#include "CaseName.h"
#include "CurveLanes.h"
#include "toolkit/JFETShaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

// Checks the JFET shaper curve in double and float: fixed input-output figures through the
// IWaveShaper interface, continuity at -0.5 and 0, a rise that never falls and stays within its
// bounds, and that the two-lane form gives the curve bit for bit.
template class DSPToolkit::JFETShaper<float>;
template class DSPToolkit::JFETShaper<double>;

namespace
{
struct CurvePoint
{
    double x, expected;
};

// Prints only x, so gtest output for each case shows the input it checks.
void PrintTo (const CurvePoint& c, std::ostream* os)
{
    *os << "x " << c.x;
}

class JFETCurve : public ::testing::TestWithParam<CurvePoint>
{
};
} // namespace

TEST_P (JFETCurve, GivesTheFigureForEachInput)
{
    const auto [x, expected] = GetParam();
    // The double shaper is driven through the base interface after prepare and reset, while the
    // float one is called directly and held to 1e-6.
    const std::unique_ptr<DSPToolkit::IWaveShaper<double>> shaper
        = std::make_unique<DSPToolkit::JFETShaper<double>>();
    shaper->prepare (88200.0);
    shaper->reset();
    EXPECT_NEAR (shaper->processSample (x), expected, 1e-12);
    DSPToolkit::JFETShaper<float> single;
    EXPECT_NEAR (single.processSample (float (x)), expected, 1e-6);
}

INSTANTIATE_TEST_SUITE_P (Figures, JFETCurve,
    ::testing::Values (CurvePoint { -1.0, -0.25 }, CurvePoint { -0.25, -0.1875 }, CurvePoint { 0.0, 0.0 },
        CurvePoint { 1.0, 0.5 }, CurvePoint { -0.5, -0.25 }, // the quadratic's minimum meets the floor
        CurvePoint { -0.75, -0.25 }, CurvePoint { 3.0, 0.75 }, CurvePoint { -1.0e9, -0.25 },
        CurvePoint { 1.0e9, 1.0 - 1.0e-9 }),
    morl3test::CaseName {});

TEST (JFETShaper, IsContinuousWhereThePiecesJoin)
{
    using Shaper = DSPToolkit::JFETShaper<double>;
    for (const double join : { -0.5, 0.0 })
    {
        // nextafter gives the nearest double on each side of the join, so a jump of more than
        // 1e-12 there would fail.
        const double below = Shaper::curve (std::nextafter (join, -1.0));
        const double above = Shaper::curve (std::nextafter (join, 1.0));
        EXPECT_NEAR (below, Shaper::curve (join), 1e-12) << "join " << join;
        EXPECT_NEAR (above, Shaper::curve (join), 1e-12) << "join " << join;
    }
}

TEST (JFETShaper, NeverFallsAndStaysWithinItsBounds)
{
    using Shaper = DSPToolkit::JFETShaper<double>;
    double previous = Shaper::curve (-4.0);
    // Steps of 0.001 from -4 to 4: each value must be no lower than the one before, at least
    // -0.25, and below 1.
    for (int i = -3999; i <= 4000; ++i)
    {
        const double y = Shaper::curve (i / 1000.0);
        EXPECT_GE (y, previous) << "x = " << i / 1000.0;
        EXPECT_GE (y, -0.25);
        EXPECT_LT (y, 1.0);
        previous = y;
    }
}

// The two-lane form the plain chain runs must be the curve itself (the AVX2 forms: JFETShaperAvx2_test.cpp).
TEST (JFETCurveLanes, TwoLanesAreTheCurveBitForBit)
{
    morl3test::expectCurveLanesAreTheCurve<DSPToolkit::JFETShaper<double>, DSPToolkit::simd::F64x2>();
}
