// SPDX-License-Identifier: GPL-3.0-or-later
// Every lane type gives, on each lane, the bits its operations name on doubles: the SSE rules of min and
// max, std::clamp, quiet compares, fused and unfused multiply-adds. Built for AVX2 and FMA, so every test
// first asks the processor.
#include "toolkit/simd/Cpu.h"
#include "toolkit/simd/Lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
namespace simd = DSPToolkit::simd;
using simd::F64x2;
using simd::F64x4;
using simd::FusedDouble;
using simd::kLanes;
using simd::LaneTraits;
using simd::cpuRunsAvx2;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::vector<double> kValues { 0.0, -0.0, 1.0, -1.0, 0.5, -2.75, 1e-310, -1e300, kInf, -kInf, kNaN, 3.0 };

bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

template <typename V> std::vector<double> lanesOf (V v)
{
    double out[4] {};
    simd::store (out, v);
    return { out, out + kLanes<V> };
}

template <typename V> V fill (double x)
{
    double in[4] = { x, x, x, x };
    return simd::load<V> (in);
}

/// Every pair (and triple for the multiply-adds) of kValues through V, against the scalar rule `expected`.
template <typename V, typename Op, typename Expected>
void expectEveryLane (Op op, Expected expected, const char* what)
{
    for (double a : kValues)
        for (double b : kValues)
            for (double c : { 0.25, -0.0, kNaN })
            {
                const double want = expected (a, b, c);
                for (double got : lanesOf<V> (op (fill<V> (a), fill<V> (b), fill<V> (c))))
                    ASSERT_TRUE (sameBits (got, want) || (std::isnan (got) && std::isnan (want)))
                        << what << " (" << a << ", " << b << ", " << c << "): " << got << " against " << want;
            }
}

template <typename V> void expectTheScalarRules()
{
    expectEveryLane<V> ([] (V a, V b, V) { return simd::min (a, b); }, [] (double a, double b, double) { return a < b ? a : b; }, "min");
    expectEveryLane<V> ([] (V a, V b, V) { return simd::max (a, b); }, [] (double a, double b, double) { return a > b ? a : b; }, "max");
    expectEveryLane<V> ([] (V a, V, V c) { return simd::clamp (a, V (-1.0), V (1.0)) + c * 0.0; },
        [] (double a, double, double c) { return std::clamp (a, -1.0, 1.0) + c * 0.0; }, "clamp");
    expectEveryLane<V> ([] (V a, V b, V c) { return simd::fma (a, b, c); }, [] (double a, double b, double c) { return std::fma (a, b, c); }, "fma");
    expectEveryLane<V> ([] (V a, V b, V c) { return simd::fms (a, b, c); }, [] (double a, double b, double c) { return std::fma (a, b, -c); }, "fms");
    expectEveryLane<V> ([] (V a, V b, V c) { return simd::fnma (a, b, c); }, [] (double a, double b, double c) { return std::fma (-a, b, c); }, "fnma");
    expectEveryLane<V> ([] (V a, V b, V c) { return simd::mulAdd (a, b, c); },
        [] (double a, double b, double c) { return LaneTraits<V>::kFused ? std::fma (a, b, c) : a * b + c; }, "mulAdd");
    expectEveryLane<V> ([] (V a, V, V) { return simd::abs (-a); }, [] (double a, double, double) { return std::fabs (a); }, "abs");
    expectEveryLane<V> ([] (V a, V b, V) { return (a - b) / b * a; }, [] (double a, double b, double) { return (a - b) / b * a; }, "arithmetic");
    expectEveryLane<V> ([] (V a, V, V) { return -a; }, [] (double a, double, double) { return -a; }, "negation");
    // Each compare through select: 1 where the C++ compare of doubles is true.
    expectEveryLane<V> ([] (V a, V b, V) { return simd::select (a < b, V (1.0), V (0.0)) + simd::select (a <= b, V (2.0), V (0.0))
                                                   + simd::select (a > b, V (4.0), V (0.0)) + simd::select (a >= b, V (8.0), V (0.0))
                                                   + simd::select (a == b, V (16.0), V (0.0)) + simd::select (a != b, V (32.0), V (0.0)); },
        [] (double a, double b, double) { return (a < b) * 1.0 + (a <= b) * 2.0 + (a > b) * 4.0 + (a >= b) * 8.0
                                                 + (a == b) * 16.0 + (a != b) * 32.0; }, "compares");
}

TEST (LaneTypes, EveryLaneFollowsTheScalarRules)
{
    expectTheScalarRules<double>();
    expectTheScalarRules<FusedDouble>();
    if (!cpuRunsAvx2())
        GTEST_SKIP() << "no AVX2 and FMA here";
    expectTheScalarRules<F64x2>();
    expectTheScalarRules<F64x4>();
}

TEST (LaneTypes, MasksAndLanesKeepTheirPlaces)
{
    if (!cpuRunsAvx2())
        GTEST_SKIP() << "no AVX2 and FMA here";
    const F64x4 v = F64x4::of (1.0, -2.0, kNaN, 4.0);
    EXPECT_EQ (simd::bits (v > 0.0), 0b1001);
    EXPECT_EQ (simd::bits (v != 4.0), 0b0111);
    EXPECT_EQ (simd::bits (simd::andNot (v > 0.0, v == v)), 0b0010);
    EXPECT_FALSE (simd::all (v == v));
    EXPECT_TRUE (simd::any (v < -1.0));
    EXPECT_EQ (lane<1> (v), -2.0);
    EXPECT_EQ (lane<3> (v), 4.0);
    const F64x4 halves = F64x4::of (F64x2::of (5.0, 6.0), F64x2::of (7.0, 8.0));
    EXPECT_EQ (lanesOf (halves), (std::vector<double> { 5.0, 6.0, 7.0, 8.0 }));
    EXPECT_EQ (lanesOf (halves.high()), (std::vector<double> { 7.0, 8.0 }));
    EXPECT_EQ (simd::bits (F64x2::of (-1.0, 1.0) < 0.0), 0b01);
}

TEST (LaneTypes, InterleavingTwoPairsTakesTheSameLaneOfEach)
{
    if (!cpuRunsAvx2())
        GTEST_SKIP() << "no AVX2 and FMA here";
    const F64x2 a = F64x2::of (1.0, 2.0), b = F64x2::of (3.0, -0.0);
    EXPECT_EQ (lanesOf (simd::interleaveLow (a, b)), (std::vector<double> { 1.0, 3.0 }));
    EXPECT_TRUE (sameBits (lane<1> (simd::interleaveHigh (a, b)), -0.0));
    EXPECT_EQ (lanesOf (simd::interleaveHigh (a, b)), (std::vector<double> { 2.0, -0.0 }));
}
} // namespace
