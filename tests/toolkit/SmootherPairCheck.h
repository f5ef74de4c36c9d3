// SPDX-License-Identifier: GPL-3.0-or-later
// BranchedSmootherPair on a lane type against the two smoothers it steps, for the tests of each form.
#pragma once

#include "Signals.h"
#include "toolkit/LevelDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace morl3test
{
/** Levels that turn every few samples, so attack, hold and release all alternate, through the pair on V
    (the left lane's input x, the right lane's 0.7·x − 3) and through each smoother by itself: every output
    and the fields handed back within `bound` (0: bit for bit). */
template <typename V> void expectPairFollowsEachSmoother (double bound)
{
    namespace simd = DSPToolkit::simd;
    using Detector = DSPToolkit::LevelDetector<double>;
    auto x = seededNoise (20000, 17, -60.0, 0.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] += 20.0 * std::sin (0.01 * static_cast<double> (i));
    auto make = [] (double attack, double release)
    {
        auto d = Detector::build ({ 0 });
        d->attackCoef = attack;
        d->releaseCoef = release;
        return d;
    };
    auto left = make (0.99, 0.999), right = make (0.9, 0.95);
    left->processSample (-20.0);
    right->processSample (-10.0);
    using Smoother = Detector::BranchedSmoother;
    Smoother l {}, r {};
    ASSERT_TRUE (left->saveBranched (l) && right->saveBranched (r));
    ASSERT_TRUE (DSPToolkit::BranchedSmootherPair<V>::covers (l, r));
    DSPToolkit::BranchedSmootherPair<V> pair;
    pair.load (l, r);
    const auto near
        = [bound] (double a, double b) { return bound == 0.0 ? a == b : std::abs (a - b) <= bound; };
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double inR = 0.7 * x[i] - 3.0;
        V in;
        if constexpr (simd::kLanes<V> == 2)
            in = V::of (x[i], inR);
        else
            in = V::of (x[i], inR, x[i], inR);
        const V y = pair.process (in);
        const double expectedL = l.process (x[i]), expectedR = r.process (inR);
        ASSERT_TRUE (near (simd::lane<0> (y), expectedL)) << "left, sample " << i;
        ASSERT_TRUE (near (simd::lane<1> (y), expectedR)) << "right, sample " << i;
    }
    Smoother l2 = l, r2 = r;
    pair.store (l2, r2);
    // Handed back, the hold fields are those of the smoothers themselves.
    for (const auto& [got, expected] : { std::pair (l2, l), std::pair (r2, r) })
    {
        EXPECT_EQ (got.holdCount, expected.holdCount);
        EXPECT_EQ (got.holding, expected.holding);
        EXPECT_EQ (got.holdDone, expected.holdDone);
        EXPECT_TRUE (near (got.state, expected.state));
        EXPECT_TRUE (near (got.branch, expected.branch));
    }
}
} // namespace morl3test
