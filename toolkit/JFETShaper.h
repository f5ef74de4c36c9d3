// SPDX-License-Identifier: GPL-3.0-or-later
// "JFET" drive: a static piecewise curve, quadratic below zero and x / (1 + x) above.
#pragma once

#include "toolkit/IWaveShaper.h"
#include "toolkit/simd/Lanes.h"

namespace DSPToolkit
{
/** Stateless curve: −0.25 below −0.5, x² + x on [−0.5, 0] (continuous at both ends), x / (1 + x) above 0. */
template <typename T> class JFETShaper final : public IWaveShaper<T>
{
public:
    T processSample (T x) noexcept override { return curve (x); }

    /// The curve on T or on a lane type: both pieces, then the one x lies on (a NaN x takes the last).
    template <typename V = T> static V curve (V x) noexcept
    {
        const V quadratic = x * x + x;
        const V above = x / (V (1) + x);
        return simd::select (x < V (-0.5), V (-0.25), simd::select (x <= V (0), quadratic, above));
    }
};
} // namespace DSPToolkit
