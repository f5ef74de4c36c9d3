// SPDX-License-Identifier: GPL-3.0-or-later
// Every lane type gives, on each lane, the bits its operations name on doubles: the SSE rules of min and
// max, std::clamp, quiet compares, fused and unfused multiply-adds. Built for AVX2 and FMA, so every test
// first asks the processor.
#include "toolkit/simd/Cpu.h"
#include "toolkit/simd/Lanes.h"
#include "toolkit/simd/Math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace
{
namespace simd = DSPToolkit::simd;
using simd::cpuRunsAvx2;
using simd::F64x2;
using simd::F64x4;
using simd::FusedDouble;
using simd::kLanes;
using simd::LaneTraits;

// The values cover signed zeros, a subnormal (1e-310), a huge magnitude, both infinities and a
// quiet NaN, where SIMD and scalar rules most often part.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::vector<double> kValues { 0.0, -0.0, 1.0, -1.0, 0.5, -2.75, 1e-310, -1e300, kInf, -kInf, kNaN,
    3.0 };

bool sameBits (double a, double b)
{
    // Compares bits, not values, so 0.0 and −0.0 count as different, unlike with ==.
    return std::memcmp (&a, &b, sizeof a) == 0;
}

template <typename V> std::vector<double> lanesOf (V v)
{
    // Sized for the widest type, four lanes; only the first kLanes<V> values are returned.
    double out[4] {};
    simd::store (out, v);
    return { out, out + kLanes<V> };
}

template <typename V> V fill (double x)
{
    // All four slots hold x, so whichever lanes V loads, each holds x.
    double in[4] = { x, x, x, x };
    return simd::load<V> (in);
}

/// Every pair (and triple for the multiply-adds) of kValues through V, against the scalar rule `expected`.
template <typename V, typename Op, typename Expected>
void expectEveryLane (Op op, Expected expected, const char* what)
{
    // 12 values of a, times 12 of b, times 3 of c gives 432 cases per operation. A NaN result only
    // has to be NaN, not match bits.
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
    // a < b ? a : b returns b whenever the compare is false. So min(NaN, 1) gives 1, min(1, NaN)
    // gives NaN, and min(0.0, −0.0) gives −0.0. The lane min must keep this order dependence.
    expectEveryLane<V> ([] (V a, V b, V) { return simd::min (a, b); },
        [] (double a, double b, double) { return a < b ? a : b; }, "min");
    expectEveryLane<V> ([] (V a, V b, V) { return simd::max (a, b); },
        [] (double a, double b, double) { return a > b ? a : b; }, "max");
    // Adding c·0.0 folds the third argument in. That yields +0, −0 or NaN, so the sign of a zero
    // and NaN propagation after clamping are compared too.
    expectEveryLane<V> ([] (V a, V, V c) { return simd::clamp (a, V (-1.0), V (1.0)) + c * 0.0; },
        [] (double a, double, double c) { return std::clamp (a, -1.0, 1.0) + c * 0.0; }, "clamp");
    // fma, fms and fnma must all round once, as std::fma does with the sign of c or a flipped.
    expectEveryLane<V> ([] (V a, V b, V c) { return simd::fma (a, b, c); },
        [] (double a, double b, double c) { return std::fma (a, b, c); }, "fma");
    expectEveryLane<V> ([] (V a, V b, V c) { return simd::fms (a, b, c); },
        [] (double a, double b, double c) { return std::fma (a, b, -c); }, "fms");
    expectEveryLane<V> ([] (V a, V b, V c) { return simd::fnma (a, b, c); },
        [] (double a, double b, double c) { return std::fma (-a, b, c); }, "fnma");
    // mulAdd must be fused exactly when the lane type says kFused; otherwise the product is
    // rounded before the add.
    expectEveryLane<V> ([] (V a, V b, V c) { return simd::mulAdd (a, b, c); },
        [] (double a, double b, double c) { return LaneTraits<V>::kFused ? std::fma (a, b, c) : a * b + c; },
        "mulAdd");
    // abs of the negation must clear the sign bit, so −0.0 comes out as +0.0.
    expectEveryLane<V> ([] (V a, V, V) { return simd::abs (-a); },
        [] (double a, double, double) { return std::fabs (a); }, "abs");
    // Division by zero, infinities and NaN operands all pass through this mixed expression.
    expectEveryLane<V> ([] (V a, V b, V) { return (a - b) / b * a; },
        [] (double a, double b, double) { return (a - b) / b * a; }, "arithmetic");
    expectEveryLane<V> (
        [] (V a, V, V) { return -a; }, [] (double a, double, double) { return -a; }, "negation");
    // Each compare through select: 1 where the C++ compare of doubles is true.
    expectEveryLane<V> (
        [] (V a, V b, V)
        {
            // Weights 1, 2, 4, 8, 16 and 32 give each compare its own bit, so the sum names which
            // compares held. With a NaN operand only != is true, giving 32.
            return simd::select (a < b, V (1.0), V (0.0)) + simd::select (a <= b, V (2.0), V (0.0))
                + simd::select (a > b, V (4.0), V (0.0)) + simd::select (a >= b, V (8.0), V (0.0))
                + simd::select (a == b, V (16.0), V (0.0)) + simd::select (a != b, V (32.0), V (0.0));
        },
        [] (double a, double b, double)
        {
            return (a < b) * 1.0 + (a <= b) * 2.0 + (a > b) * 4.0 + (a >= b) * 8.0 + (a == b) * 16.0
                + (a != b) * 32.0;
        },
        "compares");
}

TEST (LaneTypes, EveryLaneFollowsTheScalarRules)
{
    // The scalar types run on any processor; only the register types wait on the AVX2 check.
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
    // Lane 0 is the lowest mask bit. v > 0 is true in lanes 0 and 3, and false in the NaN lane,
    // giving 0b1001.
    EXPECT_EQ (simd::bits (v > 0.0), 0b1001);
    // != is true for NaN, so lanes 0–2 are set, giving 0b0111.
    EXPECT_EQ (simd::bits (v != 4.0), 0b0111);
    // v == v holds in lanes 0, 1 and 3; removing the v > 0 lanes (0 and 3) leaves only lane 1.
    EXPECT_EQ (simd::bits (simd::andNot (v > 0.0, v == v)), 0b0010);
    // The NaN lane fails v == v, so all is false.
    EXPECT_FALSE (simd::all (v == v));
    EXPECT_TRUE (simd::any (v < -1.0));
    EXPECT_EQ (lane<1> (v), -2.0);
    EXPECT_EQ (lane<3> (v), 4.0);
    // The first half passed fills the low lanes.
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
    // interleaveLow pairs lane 0 of a with lane 0 of b; interleaveHigh pairs the two lane 1
    // values. The −0.0 is checked by its bits because == cannot tell it from 0.0.
    EXPECT_EQ (lanesOf (simd::interleaveLow (a, b)), (std::vector<double> { 1.0, 3.0 }));
    EXPECT_TRUE (sameBits (lane<1> (simd::interleaveHigh (a, b)), -0.0));
    EXPECT_EQ (lanesOf (simd::interleaveHigh (a, b)), (std::vector<double> { 2.0, -0.0 }));
}

/// The items forEachLanes<V> visits over n, each with the lanes of the type it passes.
template <typename V> std::vector<std::pair<int, int>> visits (int n)
{
    std::vector<std::pair<int, int>> seen;
    simd::forEachLanes<V> (n,
        [&seen] (int i, auto lane) {
            // Records each visit's start index and the lane count of the type handed in.
            seen.push_back ({ i, kLanes<decltype (lane)> });
        });
    return seen;
}

TEST (LaneTypes, FormLoopsRunWholeRegistersThenTheFormsScalar)
{
    static_assert (
        std::is_same_v<simd::ScalarOf<double>, double> && std::is_same_v<simd::ScalarOf<F64x2>, double>);
    static_assert (std::is_same_v<simd::ScalarOf<F64x4>,
                       FusedDouble> && std::is_same_v<simd::ScalarOf<FusedDouble>, FusedDouble>);
    using Seen = std::vector<std::pair<int, int>>;
    EXPECT_EQ (visits<double> (3), (Seen { { 0, 1 }, { 1, 1 }, { 2, 1 } }));
    // Five frames in two lanes: two whole registers, then one scalar for index 4. Three frames in
    // four lanes fit no register, so all three go scalar. Ten frames in four lanes run two
    // registers, then 8 and 9 singly.
    EXPECT_EQ (visits<F64x2> (5), (Seen { { 0, 2 }, { 2, 2 }, { 4, 1 } }));
    EXPECT_EQ (visits<F64x4> (3), (Seen { { 0, 1 }, { 1, 1 }, { 2, 1 } }));
    EXPECT_EQ (visits<F64x4> (10), (Seen { { 0, 4 }, { 4, 4 }, { 8, 1 }, { 9, 1 } }));
    EXPECT_TRUE (visits<F64x4> (0).empty());
    // The scalar of each form: the C library's exponential and logarithm, bit for bit.
    for (double x : kValues)
    {
        // When exp gives NaN the case is waived; log of a negative value is likewise waived by its
        // NaN.
        const double e = std::exp (x), l = std::log (x);
        EXPECT_TRUE (sameBits (simd::exp (FusedDouble (x)).v, e) || std::isnan (e)) << x;
        EXPECT_TRUE (sameBits (simd::log (FusedDouble (x)).v, l) || std::isnan (l)) << x;
        const auto two = lanesOf (simd::exp (F64x2::of (x, -x)));
        EXPECT_TRUE ((sameBits (two[0], e) && sameBits (two[1], std::exp (-x))) || std::isnan (e)) << x;
    }
}

TEST (LaneTypes, FourLanePermutesBlendsClearsRoundsAndScales)
{
    if (!cpuRunsAvx2())
        GTEST_SKIP() << "no AVX2 and FMA here";
    const F64x4 v = F64x4::of (1.0, -2.0, 3.5, kNaN);
    // The checks show that permute<0x4e> puts lane 2's 3.5 in lane 0 and lane 3's NaN in lane 1.
    EXPECT_TRUE (sameBits (lane<0> (simd::permute<0x4e> (v)), 3.5));
    EXPECT_TRUE (std::isnan (lane<1> (simd::permute<0x4e> (v))));
    EXPECT_EQ (lanesOf (simd::permute<0x44> (F64x4::of (5.0, 6.0, 7.0, 8.0))),
        (std::vector<double> { 5.0, 6.0, 5.0, 6.0 }));
    EXPECT_EQ (
        lanesOf (simd::blend<0xc> (F64x4 (1.0), F64x4 (2.0))), (std::vector<double> { 1.0, 1.0, 2.0, 2.0 }));
    // Lanes 0 and 1 satisfy v < 2 and must become +0.0 by bits. The NaN lane compares false and
    // keeps −1.
    const auto cleared = lanesOf (simd::clearWhere (v < 2.0, F64x4::of (-1.0, -1.0, -1.0, -1.0)));
    EXPECT_TRUE (
        sameBits (cleared[0], 0.0) && sameBits (cleared[1], 0.0) && cleared[2] == -1.0 && cleared[3] == -1.0);
    // Ties round to even: 0.5 → 0, 1.5 → 2, −2.5 → −2.
    EXPECT_EQ (lanesOf (simd::roundToNearest (F64x4::of (0.5, 1.5, -2.5, 2.4))),
        (std::vector<double> { 0.0, 2.0, -2.0, 2.0 }));
    // Adding 1.5·2^52 holds the whole-number exponent in the low bits. The results are 3·2^2 = 12,
    // 3·2^−3 = 0.375, −0.75·2^10 = −768 and 1·2^0 = 1.
    const double shift = 6755399441055744.0; // 1.5 · 2^52
    EXPECT_EQ (lanesOf (simd::timesPowerOfTwoHeldIn (
                   F64x4::of (3.0, 3.0, -0.75, 1.0), F64x4::of (2.0, -3.0, 10.0, 0.0) + shift)),
        (std::vector<double> { 12.0, 0.375, -768.0, 1.0 }));
}
} // namespace
