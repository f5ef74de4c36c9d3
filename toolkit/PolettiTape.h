// SPDX-License-Identifier: GPL-3.0-or-later
// "TAPE" drive: two asymmetric saturating paths, each DC-blocked at 20 Hz and soft-clipped, summed.
#pragma once

#include "toolkit/IWaveShaper.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
    friend class PolettiTapeStereoAvx2;

    static T softClip (T y) noexcept { return y / (T (0.5) * std::abs (y) + T (1)); }

    T mCoeff;
    T mIn1 {}, mOut1 {}, mIn2 {}, mOut2 {};
};

#if defined(__x86_64__)
/** Two PolettiTape<double> circuits (left and right) over a stretch of samples, built for AVX2 (use it only
    where avx2::available()): the saturators and the soft clips four samples at a time, the four DC blockers
    (two paths, two channels) side by side. Every operation is processSample()'s, in the same order, so every
    result is that one, bit for bit. */
class PolettiTapeStereoAvx2
{
public:
    static constexpr int kMaxFrames = 64;

    /// [audio] left[j] = leftTape.processSample (left[j]) and the same on the right, for j < n ≤ kMaxFrames.
    [[gnu::target ("avx2,fma")]] static void process (
        PolettiTape<double>& leftTape, PolettiTape<double>& rightTape, double* left, double* right, int n) noexcept
    {
        assert (n >= 0 && n <= kMaxFrames);
        // Saturated inputs of both paths, then the blockers' outputs in their place.
        alignas (32) double path[4][kMaxFrames]; // left 1, right 1, left 2, right 2
        saturate (left, path[0], path[2], n);
        saturate (right, path[1], path[3], n);
        // The blockers: four recursions of one sum, one difference and one product, run side by side.
        double in1L = leftTape.mIn1, out1L = leftTape.mOut1, in2L = leftTape.mIn2, out2L = leftTape.mOut2;
        double in1R = rightTape.mIn1, out1R = rightTape.mOut1, in2R = rightTape.mIn2, out2R = rightTape.mOut2;
        const double cL = leftTape.mCoeff, cR = rightTape.mCoeff;
        const auto block = [] (double c, double& in, double& out, double& e)
        {
            out = c * (out + e - in);
            in = e;
            e = out;
        };
        for (int j = 0; j < n; ++j)
        {
            block (cL, in1L, out1L, path[0][j]);
            block (cR, in1R, out1R, path[1][j]);
            block (cL, in2L, out2L, path[2][j]);
            block (cR, in2R, out2R, path[3][j]);
        }
        leftTape.mIn1 = in1L, leftTape.mOut1 = out1L, leftTape.mIn2 = in2L, leftTape.mOut2 = out2L;
        rightTape.mIn1 = in1R, rightTape.mOut1 = out1R, rightTape.mIn2 = in2R, rightTape.mOut2 = out2R;
        clipAndSum (path[0], path[2], left, n);
        clipAndSum (path[1], path[3], right, n);
    }

private:
    /// e = x / (x / k + 1) for both paths (k1 = 6.6, k2 = 0.6 for x ≥ 0; −0.6, −6.6 below).
    [[gnu::target ("avx2,fma")]] static void saturate (const double* x, double* e1, double* e2, int n) noexcept
    {
        int j = 0;
        const __m256d one = _mm256_set1_pd (1.0);
        for (; j + 4 <= n; j += 4)
        {
            const __m256d v = _mm256_loadu_pd (x + j);
            const __m256d positive = _mm256_cmp_pd (v, _mm256_setzero_pd(), _CMP_GE_OQ);
            const __m256d invK1 = _mm256_blendv_pd (_mm256_set1_pd (-1 / 0.6), _mm256_set1_pd (1 / 6.6), positive);
            const __m256d invK2 = _mm256_blendv_pd (_mm256_set1_pd (-1 / 6.6), _mm256_set1_pd (1 / 0.6), positive);
            _mm256_store_pd (e1 + j, _mm256_div_pd (v, _mm256_add_pd (_mm256_mul_pd (v, invK1), one)));
            _mm256_store_pd (e2 + j, _mm256_div_pd (v, _mm256_add_pd (_mm256_mul_pd (v, invK2), one)));
        }
        for (; j < n; ++j)
        {
            const bool positive = x[j] >= 0.0;
            const double invK1 = positive ? 1 / 6.6 : -1 / 0.6;
            const double invK2 = positive ? 1 / 0.6 : -1 / 6.6;
            e1[j] = x[j] / (x[j] * invK1 + 1.0);
            e2[j] = x[j] / (x[j] * invK2 + 1.0);
        }
    }

    /// y = 0.5009 · (softClip (y1) + softClip (y2)).
    [[gnu::target ("avx2,fma")]] static void clipAndSum (const double* y1, const double* y2, double* y, int n) noexcept
    {
        int j = 0;
        for (; j + 4 <= n; j += 4)
            _mm256_storeu_pd (y + j, _mm256_mul_pd (_mm256_set1_pd (0.5009),
                _mm256_add_pd (clip (_mm256_load_pd (y1 + j)), clip (_mm256_load_pd (y2 + j)))));
        for (; j < n; ++j)
            y[j] = 0.5009 * (PolettiTape<double>::softClip (y1[j]) + PolettiTape<double>::softClip (y2[j]));
    }

    /// PolettiTape::softClip() on each lane.
    [[gnu::target ("avx2,fma"), gnu::always_inline]] static inline __m256d clip (const __m256d v) noexcept
    {
        const __m256d magnitude = _mm256_and_pd (v, _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffff)));
        return _mm256_div_pd (v, _mm256_add_pd (_mm256_mul_pd (_mm256_set1_pd (0.5), magnitude), _mm256_set1_pd (1.0)));
    }
};
#endif
} // namespace DSPToolkit
