// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs for the two-circuit BJT kernels that run every branch of the junction solve.
#pragma once

#include "Signals.h"

#include <utility>
#include <vector>

namespace morl3test
{
/// Two channels of noise from quiet to far beyond full scale, 700 frames at each level: every branch of the
/// junction solve runs.
inline std::pair<std::vector<double>, std::vector<double>> bjtBranchInputs()
{
    std::vector<double> inL, inR;
    for (const double amplitude : { 0.01, 0.5, 4.0, 40.0, 4000.0 })
    {
        const auto a = seededNoise (700, 3, amplitude), b = seededNoise (700, 4, amplitude * 0.7);
        inL.insert (inL.end(), a.begin(), a.end());
        inR.insert (inR.end(), b.begin(), b.end());
    }
    return { inL, inR };
}
} // namespace morl3test
