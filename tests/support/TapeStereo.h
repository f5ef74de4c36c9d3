// SPDX-License-Identifier: GPL-3.0-or-later
// Checks the two-circuit tape kernel in one lane type's form against the two circuits' own samples.
#pragma once

#include "Signals.h"
#include "toolkit/PolettiTape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace morl3test
{
/** PolettiTapeStereo<V> must be both circuits, bit for bit: over stretches of every length up to its limit
    (so the loops of whole registers and their remainders run), through signed zeros, huge and non-finite
    inputs, with the memories handed back so the circuits go on like their references. */
template <typename V> void expectTapeStereoIsBothCircuits()
{
    using Tape = DSPToolkit::PolettiTape<double>;
    using Kernel = DSPToolkit::PolettiTapeStereo<V>;
    Tape refL, refR, left, right;
    for (Tape* t : { &refL, &refR, &left, &right })
        t->prepare (96000.0);
    // Different rates per side, so a mixed-up coefficient shows.
    refR.prepare (88200.0);
    right.prepare (88200.0);
    auto inL = seededNoise (4000, 21, -3.0, 3.0), inR = seededNoise (4000, 22, -0.5, 0.5);
    const double inf = std::numeric_limits<double>::infinity();
    inL.insert (inL.begin() + 700, { -0.0, 0.0, 1e300, -1e300, inf, -0.0 });
    inR.insert (inR.begin() + 700, { 0.0, -0.0, -1e300, 1e300, -inf, 0.0 });
    inR.resize (inL.size());
    const auto same = [] (double x, double y) { return std::memcmp (&x, &y, sizeof x) == 0; };
    std::size_t at = 0;
    for (int n = 0; at < inL.size(); n = (n + 1) % (Kernel::kMaxFrames + 1))
    {
        const std::size_t end = std::min (inL.size(), at + static_cast<std::size_t> (n));
        std::vector<double> l (inL.begin() + at, inL.begin() + end), r (inR.begin() + at, inR.begin() + end);
        Kernel::process (left, right, l.data(), r.data(), static_cast<int> (l.size()));
        for (std::size_t i = 0; i < l.size(); ++i, ++at)
        {
            ASSERT_TRUE (same (l[i], refL.processSample (inL[at]))) << "left, sample " << at;
            ASSERT_TRUE (same (r[i], refR.processSample (inR[at]))) << "right, sample " << at;
        }
    }
    for (const double x : { 0.25, -0.5, 0.0 })
    {
        EXPECT_TRUE (same (left.processSample (x), refL.processSample (x)));
        EXPECT_TRUE (same (right.processSample (x), refR.processSample (x)));
    }
}
} // namespace morl3test
