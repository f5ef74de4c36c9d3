// SPDX-License-Identifier: GPL-3.0-or-later
// Checks a stateless drive curve's four-lane form (curveAvx2) against its plain curve(), bit for bit.
#pragma once

#include "Signals.h"
#include "toolkit/VectorMath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace morl3test
{
#if defined(__x86_64__)
/// Model::curveAvx2 over the edges of the curve's pieces, signed zeros, huge and non-finite inputs and a
/// dense sweep of [−2, 2]: every lane the same bits as Model::curve.
template <typename Model>
[[gnu::target ("avx2,fma")]] void expectFourLaneCurveIsTheCurve()
{
    if (!DSPToolkit::avx2::available())
        GTEST_SKIP() << "no AVX2 and FMA here";
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> x { -1.0, 1.0, -0.5, -0.0, 0.0, 0.5, std::nextafter (-0.5, 0.0), std::nextafter (-0.5, -1.0),
        std::nextafter (0.0, 1.0), std::nextafter (-1.0, 0.0), std::nextafter (1.0, 2.0), -1e300, 1e300, inf, -inf,
        nan, 2.0, -2.0 };
    const auto sweep = seededNoise (4000, 31, -2.0, 2.0);
    x.insert (x.end(), sweep.begin(), sweep.end());
    while (x.size() % 4 != 0)
        x.push_back (0.125);
    for (std::size_t i = 0; i < x.size(); i += 4)
    {
        double y[4];
        _mm256_storeu_pd (y, Model::curveAvx2 (_mm256_loadu_pd (x.data() + i)));
        for (std::size_t k = 0; k < 4; ++k)
        {
            const double expected = Model::curve (x[i + k]);
            ASSERT_EQ (std::memcmp (&y[k], &expected, sizeof expected), 0) << "at x = " << x[i + k];
        }
    }
}
#endif
} // namespace morl3test
