// SPDX-License-Identifier: GPL-3.0-or-later
// "JFET" drive: a static piecewise curve, quadratic below zero and x / (1 + x) above.
#pragma once

#include "toolkit/IWaveShaper.h"

namespace DSPToolkit
{
/** Stateless curve: −0.25 below −0.5, x² + x on [−0.5, 0] (continuous at both ends), x / (1 + x) above 0. */
template <typename T>
class JFETShaper final : public IWaveShaper<T>
{
public:
    T processSample (T x) noexcept override { return curve (x); }

    static T curve (T x) noexcept
    {
        if (x < T (-0.5))
            return T (-0.25);
        if (x <= T (0))
            return x * x + x;
        return x / (T (1) + x);
    }
};
} // namespace DSPToolkit
