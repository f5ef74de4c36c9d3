// SPDX-License-Identifier: GPL-3.0-or-later
// Checks a stateless drive curve on a lane type against its plain curve on doubles, bit for bit.
#pragma once

#include "Signals.h"
#include "toolkit/simd/Lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace morl3test
{
/// Model::curve<V> over the edges of the curve's pieces, signed zeros, huge and non-finite inputs and a
/// dense sweep of [−2, 2]: every lane the same bits as Model::curve on doubles. (A test of an AVX2 lane type
/// asks the processor first.)
template <typename Model, typename V> void expectCurveLanesAreTheCurve()
{
    namespace simd = DSPToolkit::simd;
    const double inf = std::numeric_limits<double>::infinity(),
                 nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> x { -1.0, 1.0, -0.5, -0.0, 0.0, 0.5, std::nextafter (-0.5, 0.0),
        std::nextafter (-0.5, -1.0), std::nextafter (0.0, 1.0), std::nextafter (-1.0, 0.0),
        std::nextafter (1.0, 2.0), -1e300, 1e300, inf, -inf, nan, 2.0, -2.0 };
    const auto sweep = seededNoise (4000, 31, -2.0, 2.0);
    x.insert (x.end(), sweep.begin(), sweep.end());
    constexpr int lanes = simd::kLanes<V>;
    while (x.size() % lanes != 0)
        x.push_back (0.125);
    for (std::size_t i = 0; i < x.size(); i += lanes)
    {
        double y[lanes];
        simd::store (y, Model::curve (simd::load<V> (x.data() + i)));
        for (std::size_t k = 0; k < lanes; ++k)
        {
            const double expected = Model::curve (x[i + k]);
            ASSERT_EQ (std::memcmp (&y[k], &expected, sizeof expected), 0) << "at x = " << x[i + k];
        }
    }
}
} // namespace morl3test
