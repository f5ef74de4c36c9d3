// SPDX-License-Identifier: GPL-3.0-or-later
// The triode curve: its figures, the clamp, and every coefficient against a power-sum reference.
#include "CaseName.h"
#include "CurveLanes.h"
#include "toolkit/Triode12AX7.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

template class DSPToolkit::Triode12AX7<float>;
template class DSPToolkit::Triode12AX7<double>;

namespace
{
struct CurvePoint
{
    double x, expected;
};

void PrintTo (const CurvePoint& c, std::ostream* os)
{
    *os << "x " << c.x;
}

class TriodeCurve : public ::testing::TestWithParam<CurvePoint>
{
};

// −P(x) with P summed term by term, lowest power first.
double powerSumReference (double x)
{
    constexpr std::array<double, 8> c { 0.0006074756, -0.9950715112, -0.1745916383, 0.0439067048,
        -0.0428941688, 0.318702621, 0.0263902105, -0.1766179305 };
    double p = 0.0;
    for (size_t i = 0; i < c.size(); ++i)
        p += c[i] * std::pow (x, double (i));
    return -p;
}
} // namespace

TEST_P (TriodeCurve, GivesTheFigureForEachInput)
{
    const auto [x, expected] = GetParam();
    const std::unique_ptr<DSPToolkit::IWaveShaper<double>> shaper
        = std::make_unique<DSPToolkit::Triode12AX7<double>>();
    shaper->prepare (88200.0);
    EXPECT_NEAR (shaper->processSample (x), expected, 1e-10);
    DSPToolkit::Triode12AX7<float> single;
    EXPECT_NEAR (single.processSample (float (x)), expected, 1e-6);
}

INSTANTIATE_TEST_SUITE_P (Figures, TriodeCurve,
    ::testing::Values (CurvePoint { -1.0, -0.6185919949 }, CurvePoint { 0.0, -0.0006074756 },
        CurvePoint { 1.0, 0.9995682369 }, CurvePoint { 2.0, 0.9995682369 }, // clamped to +1
        CurvePoint { -2.0, -0.6185919949 }, // clamped to −1
        CurvePoint { 1.0e9, 0.9995682369 }, CurvePoint { -1.0e9, -0.6185919949 }),
    morl3test::CaseName {});

TEST (Triode12AX7, MatchesTheDegreeSevenPolynomialAcrossTheRange)
{
    for (int i = -100; i <= 100; ++i)
    {
        const double x = i / 100.0;
        EXPECT_NEAR (DSPToolkit::Triode12AX7<double>::curve (x), powerSumReference (x), 1e-12) << "x = " << x;
    }
}

TEST (Triode12AX7, IsAsymmetricAndRisesThroughTheRange)
{
    // Positive drive reaches almost 1; negative drive stops near −0.62.
    double previous = DSPToolkit::Triode12AX7<double>::curve (-1.0);
    for (int i = -99; i <= 100; ++i)
    {
        const double y = DSPToolkit::Triode12AX7<double>::curve (i / 100.0);
        EXPECT_GT (y, previous) << "x = " << i / 100.0;
        previous = y;
    }
    EXPECT_GT (DSPToolkit::Triode12AX7<double>::curve (0.5), -DSPToolkit::Triode12AX7<double>::curve (-0.5));
}

// The two-lane form the plain chain runs must be the curve itself (the AVX2 forms: Triode12AX7Avx2_test.cpp).
TEST (TriodeCurveLanes, TwoLanesAreTheCurveBitForBit)
{
    morl3test::expectCurveLanesAreTheCurve<DSPToolkit::Triode12AX7<double>, DSPToolkit::simd::F64x2>();
}
