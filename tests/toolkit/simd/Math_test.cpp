// SPDX-License-Identifier: GPL-3.0-or-later
// The four-lane exponential and logarithm (built for AVX2 and FMA) against the standard library, over the
// ranges the chain feeds them and at their edges.
#include "toolkit/simd/Cpu.h"
#include "toolkit/simd/Math.h"

#include "CaseName.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
#if defined(__x86_64__)
namespace simd = DSPToolkit::simd;

/// f on each value of x, four lanes at a time (x a multiple of four values long).
template <typename F> std::vector<double> onFourLanes (F f, const std::vector<double>& x)
{
    // The output is sized to the input, so any values after the last full group of four would stay
    // 0.
    std::vector<double> y (x.size());
    // The test `i + 4 <= size` stops at the last whole group of four, so no load or store runs
    // past the end of either vector.
    for (std::size_t i = 0; i + 4 <= x.size(); i += 4)
        simd::store (y.data() + i, f (simd::load<simd::F64x4> (x.data() + i)));
    return y;
}

std::vector<double> vectorExp (const std::vector<double>& x)
{
    return onFourLanes ([] (simd::F64x4 v) { return simd::exp (v); }, x);
}

std::vector<double> vectorExpNearZero (const std::vector<double>& x)
{
    return onFourLanes ([] (simd::F64x4 v) { return simd::expNearZero (v); }, x);
}

std::vector<double> vectorPowerOfTwo (const std::vector<double>& n)
{
    return onFourLanes ([] (simd::F64x4 v) { return simd::powerOfTwo (v); }, n);
}

std::vector<double> vectorLog (const std::vector<double>& x)
{
    return onFourLanes ([] (simd::F64x4 v) { return simd::log (v); }, x);
}
#endif

/// Uniform in [lo, hi), a multiple of four values long.
std::vector<double> uniform (double lo, double hi, unsigned seed)
{
    // There are 40000 values, a multiple of four, so onFourLanes covers every one of them.
    return morl3test::seededNoise (40000, seed, lo, hi);
}

/// 10^(a … b), spread evenly in the exponent.
std::vector<double> logUniform (double a, double b, unsigned seed)
{
    // The exponent is drawn uniformly and then raised. For example, a = −4 and b = 1 give values
    // from 1e-4 up to 10, with each decade equally often.
    auto x = uniform (a, b, seed);
    for (auto& v : x)
        v = std::pow (10.0, v);
    return x;
}

// A named input range for the parameterised suites; caseName turns the name into the test-case
// name.
struct RangeCase
{
    const char* name;
    double lo, hi;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo (const RangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class VectorExp : public ::testing::TestWithParam<RangeCase>
{
protected:
    // Skips each test of both suites on a CPU without the instructions the four-lane functions are
    // built for.
    void SetUp() override
    {
        if (!DSPToolkit::simd::cpuRunsAvx2())
            GTEST_SKIP() << "no AVX2 and FMA here";
    }
};

// Derives from VectorExp only to share its skip, under a suite name of its own.
class VectorLog : public VectorExp
{
};
} // namespace

#if defined(__x86_64__)
TEST_P (VectorExp, stays_within_a_few_ulp_and_the_error_of_ln2_over_the_range)
{
    const auto& c = GetParam();
    const auto x = uniform (c.lo, c.hi, 3);
    const auto y = vectorExp (x);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double exact = std::exp (x[i]);
        // A relative bound whose second term grows with |x|. At x = 700 it is 5e-16 + 700·3.4e-17
        // ≈ 2.43e-14 times exp(700).
        const double bound = (5e-16 + std::abs (x[i]) * 3.4e-17) * exact;
        ASSERT_NEAR (y[i], exact, bound) << "at x = " << x[i];
    }
}

// exp(−708) is still a normal double and ln of the largest double is about 709.78, so the last two
// ranges reach the normal limits without overflowing.
INSTANTIATE_TEST_SUITE_P (Ranges, VectorExp,
    ::testing::Values (RangeCase { "gains, -72 to 0 dB in nepers", -8.3, 0.0 },
        RangeCase { "around 0", -0.5, 0.5 }, RangeCase { "the junction's Newton step", -5.0, 3.0 },
        RangeCase { "down to the smallest normal results", -708.0, -600.0 },
        RangeCase { "up to the largest", 600.0, 709.0 }),
    [] (const auto& info) { return morl3test::caseName (info.param.name); });

TEST_F (VectorExp, is_exactly_one_at_zero_and_zero_far_below)
{
    // There are eight inputs, two groups of four. From −708.5 down, each result lies below the
    // smallest normal double (whose ln is about −708.4) and is expected to be exactly 0. At −708.0
    // the result is still normal.
    const auto y = vectorExp (
        { 0.0, -0.0, -708.5, -1e300, -std::numeric_limits<double>::infinity(), -1000.0, -745.2, -708.0 });
    EXPECT_EQ (y[0], 1.0);
    EXPECT_EQ (y[1], 1.0);
    for (int i = 2; i < 7; ++i)
        EXPECT_EQ (y[static_cast<std::size_t> (i)], 0.0) << "lane " << i;
    EXPECT_NEAR (y[7], std::exp (-708.0), 1e-13 * std::exp (-708.0));
}

// The series without range reduction, over the whole range it is given for and at both of its ends.
TEST_F (VectorExp, near_zero_form_stays_within_its_bound_up_to_three_quarters)
{
    auto x = uniform (-0.75, 0.75, 7);
    // 40000 + 4 values keeps the length a multiple of four. Both ends of the range and both signed
    // zeros are appended.
    x.insert (x.end(), { -0.75, 0.75, 0.0, -0.0 });
    const auto y = vectorExpNearZero (x);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], std::exp (x[i]), 1.5e-15 * std::exp (x[i])) << "at r = " << x[i];
    // These are the lanes for 0.0 and −0.0, and both must give exactly 1.
    EXPECT_EQ (y[x.size() - 2], 1.0);
    EXPECT_EQ (y[x.size() - 1], 1.0);
}

TEST_F (VectorExp, power_of_two_is_exact_over_the_normal_exponents)
{
    std::vector<double> n;
    // The exponents −1022 to 1021 make 2044 values, 511 groups of four.
    for (int e = -1022; e <= 1021; ++e)
        n.push_back (e);
    const auto y = vectorPowerOfTwo (n);
    for (std::size_t i = 0; i < n.size(); ++i)
        ASSERT_EQ (y[i], std::ldexp (1.0, static_cast<int> (n[i]))) << "2^" << n[i];
}

TEST_P (VectorLog, stays_within_three_ulp_of_the_log_over_the_range)
{
    const auto& c = GetParam();
    const auto x = logUniform (c.lo, c.hi, 5);
    const auto y = vectorLog (x);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double exact = std::log (x[i]);
        // Near x = 1 the logarithm nears 0, so the bound there is absolute.
        const double bound = 6.7e-16 * std::max (std::abs (exact), 0.5);
        ASSERT_NEAR (y[i], exact, bound) << "at x = " << x[i];
    }
}

// Exponents −4 to 1 give x from 1e-4 to 10, and −307 to 308 spans nearly all normal doubles.
INSTANTIATE_TEST_SUITE_P (Ranges, VectorLog,
    ::testing::Values (RangeCase { "levels from -80 to +20 dB", -4.0, 1.0 },
        RangeCase { "around 1", -0.2, 0.2 }, RangeCase { "the whole normal range", -307.0, 308.0 }),
    [] (const auto& info) { return morl3test::caseName (info.param.name); });

TEST_F (VectorLog, is_exact_at_powers_of_two_and_at_one)
{
    const auto y
        = vectorLog ({ 1.0, 2.0, 0.5, 1024.0, 0x1p-1022, 0x1p1023, std::sqrt (0.5), std::sqrt (2.0) });
    EXPECT_EQ (y[0], 0.0);
    // These use exact equality, so the result must match std::log bit for bit.
    EXPECT_EQ (y[1], std::log (2.0));
    EXPECT_EQ (y[2], std::log (0.5));
    EXPECT_EQ (y[3], std::log (1024.0));
    // The smallest normal and the largest power of two have logarithms near −708 and 709, so a
    // 1e-13 absolute tolerance is a few ulp there.
    EXPECT_NEAR (y[4], std::log (0x1p-1022), 1e-13);
    EXPECT_NEAR (y[5], std::log (0x1p1023), 1e-13);
    EXPECT_NEAR (y[6], std::log (std::sqrt (0.5)), 2.5e-16);
    EXPECT_NEAR (y[7], std::log (std::sqrt (2.0)), 2.5e-16);
}
#endif
