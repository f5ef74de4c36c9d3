// SPDX-License-Identifier: GPL-3.0-or-later
// "TAPE" drive: two asymmetric saturating paths, each DC-blocked at 20 Hz and soft-clipped, summed.
#pragma once

#include "toolkit/IWaveShaper.h"

#include <cassert>
#include <cmath>
#include <numbers>

namespace DSPToolkit
{
/** Path 1 saturates gently for positive input and hard for negative input, path 2 the other way round, so
    their sum is odd before the DC blockers. Output is bounded (below about 2) for any finite input. */
template <typename T>
class PolettiTape final : public IWaveShaper<T>
{
public:
    PolettiTape() noexcept : mCoeff (dcBlockerCoefficient (T (96000))) {}

    /// [setup] 20 Hz DC blocker for the rate in Hz (> 0), then reset().
    void prepare (T sampleRate) noexcept override
    {
        assert (sampleRate > T (0));
        mCoeff = dcBlockerCoefficient (sampleRate);
        reset();
    }

    void reset() noexcept override { mIn1 = mOut1 = mIn2 = mOut2 = T (0); }

    T processSample (T x) noexcept override
    {
        // e = x / (x / k + 1), with k1 = 6.6, k2 = 0.6 for x ≥ 0 and k1 = −0.6, k2 = −6.6 below.
        const bool positive = x >= T (0);
        const T invK1 = positive ? T (1 / 6.6) : T (-1 / 0.6);
        const T invK2 = positive ? T (1 / 0.6) : T (-1 / 6.6);
        const T e1 = x / (x * invK1 + T (1));
        const T e2 = x / (x * invK2 + T (1));

        // One-pole DC blockers; the stored output is the value before clipping.
        const T y1 = mCoeff * (mOut1 + e1 - mIn1);
        const T y2 = mCoeff * (mOut2 + e2 - mIn2);
        mIn1 = e1;
        mOut1 = y1;
        mIn2 = e2;
        mOut2 = y2;

        return T (0.5009) * (softClip (y1) + softClip (y2));
    }

    /// exp(−2π·20 / fs): the pole of a 20 Hz DC blocker at fs Hz.
    static T dcBlockerCoefficient (T sampleRate) noexcept
    {
        return static_cast<T> (std::exp (-2.0 * std::numbers::pi * 20.0 / static_cast<double> (sampleRate)));
    }

private:
    static T softClip (T y) noexcept { return y / (T (0.5) * std::abs (y) + T (1)); }

    T mCoeff;
    T mIn1 {}, mOut1 {}, mIn2 {}, mOut2 {};
};
} // namespace DSPToolkit
