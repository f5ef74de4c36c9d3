// SPDX-License-Identifier: GPL-3.0-or-later
// "TUBE" drive: a static, asymmetric degree-7 polynomial curve.
#pragma once

#include "toolkit/IWaveShaper.h"
#include "toolkit/simd/Lanes.h"

namespace DSPToolkit
{
/** Stateless triode-like curve on [−1, 1]: −1 → −0.6185919949, 0 → −0.0006074756, +1 → 0.9995682369.
    Inputs beyond ±1 give the value at ±1. */
template <typename T> class Triode12AX7 final : public IWaveShaper<T>
{
public:
    T processSample (T x) noexcept override { return curve (x); }

    /// The curve on T or on a lane type: the clamp (std::clamp's, NaN included), then Horner's rule.
    template <typename V = T> static V curve (V x) noexcept
    {
        x = simd::clamp (x, V (-1), V (1));
        V p = V (-0.1766179305);
        p = p * x + V (0.0263902105);
        p = p * x + V (0.318702621);
        p = p * x - V (0.0428941688);
        p = p * x + V (0.0439067048);
        p = p * x - V (0.1745916383);
        p = p * x - V (0.9950715112);
        p = p * x + V (0.0006074756);
        return -p;
    }
};
} // namespace DSPToolkit
