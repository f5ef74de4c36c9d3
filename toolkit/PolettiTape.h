// SPDX-License-Identifier: GPL-3.0-or-later
// "TAPE" drive: two asymmetric saturating paths, each DC-blocked at 20 Hz and soft-clipped, summed.
#pragma once

#include "toolkit/IWaveShaper.h"
#include "toolkit/simd/Lanes.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

namespace DSPToolkit
{
/** Path 1 saturates gently for positive input and hard for negative input, path 2 the other way round, so
    their sum is odd before the DC blockers. Output is bounded (below about 2) for any finite input. */
template <typename T> class PolettiTape final : public IWaveShaper<T>
{
public:
    PolettiTape() noexcept
        : mCoeff (dcBlockerCoefficient (T (96000)))
    {
    }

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
        T e1, e2;
        saturate (x, e1, e2);
        return clipAndSum (block (mCoeff, mIn1, mOut1, e1), block (mCoeff, mIn2, mOut2, e2));
    }

    /// exp(−2π·20 / fs): the pole of a 20 Hz DC blocker at fs Hz.
    static T dcBlockerCoefficient (T sampleRate) noexcept
    {
        return static_cast<T> (std::exp (-2.0 * std::numbers::pi * 20.0 / static_cast<double> (sampleRate)));
    }

private:
    template <typename V> friend class PolettiTapeStereo;

    /// Both paths' saturated inputs, e = x / (x / k + 1), with k1 = 6.6, k2 = 0.6 for x ≥ 0 and k1 = −0.6,
    /// k2 = −6.6 below; on T or a lane type.
    template <typename V> static void saturate (V x, V& e1, V& e2) noexcept
    {
        const auto positive = x >= V (0);
        const V invK1 = simd::select (positive, V (1 / 6.6), V (-1 / 0.6));
        const V invK2 = simd::select (positive, V (1 / 0.6), V (-1 / 6.6));
        e1 = x / (x * invK1 + V (1));
        e2 = x / (x * invK2 + V (1));
    }

    /// One step of a one-pole DC blocker with pole c: its output, which is also the output it keeps (the
    /// value before clipping).
    template <typename S> static S block (S c, S& in, S& out, S e) noexcept
    {
        out = c * (out + e - in);
        in = e;
        return out;
    }

    /// 0.5009 · (softClip (y1) + softClip (y2)), softClip (y) = y / (0.5·|y| + 1); on T or a lane type.
    template <typename V> static V clipAndSum (V y1, V y2) noexcept
    {
        const auto softClip = [] (V y) { return y / (V (0.5) * V (simd::abs (y)) + V (1)); };
        return V (0.5009) * (softClip (y1) + softClip (y2));
    }

    T mCoeff;
    T mIn1 {}, mOut1 {}, mIn2 {}, mOut2 {};
};

/** Two PolettiTape<double> circuits (left and right) over a stretch of samples in the form of lane type V:
    the saturators and the soft clips kLanes<V> samples at a time, the four DC blockers (two paths, two
    channels) side by side. Every operation is processSample()'s, in the same order, so every result is that
    one, bit for bit. */
template <typename V> class PolettiTapeStereo
{
public:
    static constexpr int kMaxFrames = 64;

    /// [audio] left[j] = leftTape.processSample (left[j]) and the same on the right, for j < n ≤ kMaxFrames.
    static void process (PolettiTape<double>& leftTape, PolettiTape<double>& rightTape, double* left,
        double* right, int n) noexcept
    {
        using Tape = PolettiTape<double>;
        using S = simd::ScalarOf<V>;
        assert (n >= 0 && n <= kMaxFrames);
        // Saturated inputs of both paths, then the blockers' outputs in their place.
        alignas (32) double path[4][kMaxFrames]; // left 1, right 1, left 2, right 2
        const auto saturate = [n] (const double* x, double* e1, double* e2)
        {
            simd::forEachLanes<V> (n,
                [&] (int j, auto lane)
                {
                    using L = decltype (lane);
                    L p1, p2;
                    Tape::saturate (simd::load<L> (x + j), p1, p2);
                    simd::store (e1 + j, p1);
                    simd::store (e2 + j, p2);
                });
        };
        saturate (left, path[0], path[2]);
        saturate (right, path[1], path[3]);
        // The blockers: four recursions of one sum, one difference and one product, run side by side.
        S in1L = leftTape.mIn1, out1L = leftTape.mOut1, in2L = leftTape.mIn2, out2L = leftTape.mOut2;
        S in1R = rightTape.mIn1, out1R = rightTape.mOut1, in2R = rightTape.mIn2, out2R = rightTape.mOut2;
        const S cL = leftTape.mCoeff, cR = rightTape.mCoeff;
        for (int j = 0; j < n; ++j)
        {
            simd::store (path[0] + j, Tape::block (cL, in1L, out1L, simd::load<S> (path[0] + j)));
            simd::store (path[1] + j, Tape::block (cR, in1R, out1R, simd::load<S> (path[1] + j)));
            simd::store (path[2] + j, Tape::block (cL, in2L, out2L, simd::load<S> (path[2] + j)));
            simd::store (path[3] + j, Tape::block (cR, in2R, out2R, simd::load<S> (path[3] + j)));
        }
        leftTape.mIn1 = simd::lane<0> (in1L), leftTape.mOut1 = simd::lane<0> (out1L);
        leftTape.mIn2 = simd::lane<0> (in2L), leftTape.mOut2 = simd::lane<0> (out2L);
        rightTape.mIn1 = simd::lane<0> (in1R), rightTape.mOut1 = simd::lane<0> (out1R);
        rightTape.mIn2 = simd::lane<0> (in2R), rightTape.mOut2 = simd::lane<0> (out2R);
        const auto clipAndSum = [n] (const double* y1, const double* y2, double* y)
        {
            simd::forEachLanes<V> (n,
                [&] (int j, auto lane)
                {
                    using L = decltype (lane);
                    simd::store (y + j, Tape::clipAndSum (simd::load<L> (y1 + j), simd::load<L> (y2 + j)));
                });
        };
        clipAndSum (path[0], path[2], left);
        clipAndSum (path[1], path[3], right);
    }
};
} // namespace DSPToolkit
