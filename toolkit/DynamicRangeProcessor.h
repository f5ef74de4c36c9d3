// SPDX-License-Identifier: GPL-3.0-or-later
// Stereo dynamics processor: level in dB -> optional pre-detector -> gain computer -> optional post-detector.
#pragma once

#include "toolkit/GainComputer.h"
#include "toolkit/LevelDetector.h"
#include "toolkit/VectorMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace DSPToolkit
{

/// Fixed-capacity look-ahead delay of the processed signal; its storage is allocated by the constructor.
template <typename T> struct LookAheadDelayLine
{
    static_assert (std::is_floating_point_v<T>);

    /// [audio] Stores x and returns the sample pushed `delay` pushes earlier (0 until that many exist).
    T push (const T x) noexcept
    {
        samples[(head + count) % capacity] = x;
        if (count == capacity)
            head = (head + 1) % capacity;
        else
            ++count;
        // Longer delays than the line can hold would leave the output silent forever.
        const std::size_t d = std::min (delay, capacity - 1);
        if (count <= d)
            return T (0);
        return samples[(head + count - 1 - d) % capacity];
    }

    std::size_t capacity = 4800;
    std::size_t head = 0;
    std::size_t count = 0;
    std::vector<T> samples = std::vector<T> (capacity, T (0));
    std::size_t delay = 0; ///< samples; limited to capacity - 1
};

/** Post-detection that blends a pair of detectors by the side signal's crest: w = 1 - rms/peak weighs the
    first detector, 1 - w the second. */
template <typename T> struct AdaptiveDetectorPair
{
    static_assert (std::is_floating_point_v<T>);

    /// [audio] Updates the crest measure from the side value x and returns the blended detector output
    /// for the input v (the negated gain change in dB).
    [[gnu::noinline]] T process (const T x, const T v) noexcept
    {
        peak = std::max (peakRelease * peak, std::abs (x));
        meanSquare = rmsCoefficient * meanSquare + (T (1) - rmsCoefficient) * x * x;
        const T rms = std::sqrt (meanSquare);
        // Guarded and clamped: a peak that has decayed below the rms must not give a weight outside [0, 1].
        const T w = (rms > kGuard && peak > kGuard) ? std::clamp (T (1) - rms / peak, T (0), T (1)) : T (0);
        const T d1 = first->processSample (v), d2 = second->processSample (v);
        return w * d1 + (T (1) - w) * d2;
    }

    static constexpr T kGuard = T (1e-9);
    std::unique_ptr<LevelDetector<T>> first = LevelDetector<T>::build ({ 0 });
    std::unique_ptr<LevelDetector<T>> second = LevelDetector<T>::build ({ 0 });
    T peakRelease = T (0.9999); ///< per-sample decay of the peak memory
    T rmsCoefficient = T (0.999); ///< one-pole factor of the mean square
    T peak = T (0);
    T meanSquare = T (0);
};

/** Stereo dynamics: per frame and channel the side level in dB, an optional pre-detector on the negated
    level, the gain computer G<T>, an optional post-detector on the attenuation, then the gain on the sample.
    The owner writes the gain-computer fields, detector times and options directly (audio thread only). */
template <typename T, template <typename> class G> class DynamicRangeProcessor
{
    static_assert (std::is_floating_point_v<T>);
    static_assert (std::is_base_of_v<GainComputer<T>, G<T>>);

public:
    DynamicRangeProcessor() = default;
    DynamicRangeProcessor (const DynamicRangeProcessor&) = delete;
    DynamicRangeProcessor& operator= (const DynamicRangeProcessor&) = delete;

    /// [setup] Replaces both pre-detectors with fresh ones of the given kind (coefficients 0). Allocates.
    void setPreDetectorsType (const int type)
    {
        preDetectors[0] = LevelDetector<T>::build ({ type });
        preDetectors[1] = LevelDetector<T>::build ({ type });
    }
    /// [setup] Replaces both post-detectors with fresh ones of the given kind (coefficients 0). Allocates.
    void setPostDetectorsType (const int type)
    {
        postDetectors[0] = LevelDetector<T>::build ({ type });
        postDetectors[1] = LevelDetector<T>::build ({ type });
    }

    /// [audio] One channel (0 or 1) of one frame, in place, detected from side.
    void processSample (const int channel, T& sample, const T side) noexcept
    {
        const T m = mainValue (channel, sample);
        const T d = feedback ? feedbackSide (channel, side) : side;
        const T level = isQuiet (d) && !preDetectors[channel] ? kQuietLevelDb : levelDb (d);
        const T g
            = postDetect (channel, gainComputer.calculateAttenuation (preDetect (channel, level)), side);
        sample = m * linearGain (g, gainIsAttenuation);
    }

    /// [audio] One frame of both channels, in place, linked by stereoLinkMode; the sides may alias the
    /// samples.
    [[gnu::always_inline]] inline void processStereoSample (
        T& left, T& right, const T sideLeft, const T sideRight) noexcept;

    /** processStereoSample() with the sides taken from the samples, for the common set-up: linked, no
        feedback, no look-ahead, no adaptive pairs, both pre-detectors (and both post-detectors) of kind 0
        and running, or absent. It carries copies of the detectors' fields and the gain computer, so a loop
        over a block keeps them in registers; every result is that of processStereoSample(). */
    class LinkedKernel;
    /// [audio] Fills k from the processor's state; false when the set-up is not one the kernel covers.
    bool beginLinked (LinkedKernel& k) noexcept;
    /// [audio] Takes back the state k moved on; nothing else may have processed in between.
    void endLinked (const LinkedKernel& k) noexcept;

    /** [audio] processStereoSample (l, r, l, r) on each frame of a block, in place, built for AVX2 and FMA
        (call it only where avx2::available()). In the linked kernel's set-up (T = double) the levels, the
        gain curve and the gains run four frames at a time and only the detectors frame by frame. Each gain
        is then within rounding of processStereoSample()'s: the detectors add it up in dB, so at 60 dB of
        attenuation the two may differ by a few 1e-13 (relative). Any other set-up runs frame by frame. */
    void processBlockAvx2 (T* left, T* right, int frames) noexcept;

    std::array<std::unique_ptr<LevelDetector<T>>, 2> preDetectors; ///< smooth the negated level
    std::array<std::unique_ptr<LevelDetector<T>>, 2> postDetectors; ///< smooth the attenuation
    std::array<std::unique_ptr<AdaptiveDetectorPair<T>>, 2> adaptivePairs; ///< replace the post-detectors
    std::array<T, 2> lastGainDb {}; ///< final gain change per channel, dB
    G<T> gainComputer;
    bool gainIsAttenuation = false; ///< the gain change reads as a positive attenuation
    bool feedback = false; ///< detect the side times the last gain
    std::int32_t stereoLinkMode = 1; ///< 0 unlinked, 1 max of |sides|, 2 mean of |sides|, 3 |mean of sides|
    std::array<LookAheadDelayLine<T>, 2> delayLines;
    std::int32_t lookAhead = 0; ///< delay the processed signal when > 0

private:
    static constexpr T kFloorDb = T (-72);
    static constexpr T kCeilingDb = T (10000);
    // dB <-> natural log and exp: the same curve as 20 log10 and 10^(dB/20) at about half the cost.
    static constexpr T kDbPerNeper = T (8.685889638065035);
    static constexpr T kNepersPerDb = T (0.11512925464970229);
    static T dbToGain (const T db) noexcept { return std::exp (kNepersPerDb * db); }

    /// Level in dB floored at -72; silence and NaN both measure -72.
    static T levelDb (const T d) noexcept
    {
        // Silence has no logarithm (log 0 divides by zero): it and NaN measure the floor without one.
        const T magnitude = std::abs (d);
        if (!std::isgreater (magnitude, T (0)))
            return kFloorDb;
        const T l = kDbPerNeper * std::log (magnitude);
        if (!(l > kFloorDb))
            return kFloorDb;
        // Only an infinite side reaches the cap (finite values stay below ~6200 dB). Uncapped, it would leave
        // the detectors at -inf or NaN for good.
        return l < kCeilingDb ? l : kCeilingDb;
    }
    // A curve that is flat below its knee (the compressor) gives the same result for every side clearly below
    // the knee, so there the log is skipped, unless a pre-detector needs the level itself.
    static constexpr bool kFlatBelowKnee = requires { G<T>::kFlatBelowKnee; };
    static constexpr T kQuietLevelDb = kFloorDb - T (1); ///< stands in for any level below the knee
    T mQuietBound = T (0); ///< side magnitude below which the log is skipped
    T mQuietThreshold = T (0), mQuietHalfKnee = T (-1); ///< the curve settings mQuietBound was made for

    bool isQuiet (const T d) noexcept
    {
        if constexpr (kFlatBelowKnee)
        {
            const T t = gainComputer.threshold, hk = gainComputer.halfKnee;
            if (!(t == mQuietThreshold && hk == mQuietHalfKnee))
                updateQuietBound (t, hk);
            return std::abs (d) < mQuietBound;
        }
        else
            return false;
    }
    void updateQuietBound (const T threshold, const T halfKnee) noexcept
    {
        mQuietThreshold = threshold;
        mQuietHalfKnee = halfKnee;
        const T kneeStartDb = threshold - halfKnee;
        // 0.9999 puts the bound about 0.9 mdB under the knee, far beyond the rounding of log and exp. With
        // the knee starting at or below the -72 dB floor nothing is skipped: a floored level may lie inside
        // it.
        mQuietBound = kneeStartDb > kFloorDb + T (0.01) ? dbToGain (kneeStartDb) * T (0.9999) : T (0);
    }
    T feedbackSide (const int c, const T side) const noexcept
    {
        return lastGainDb[c] < kFloorDb ? T (0) : side * dbToGain (lastGainDb[c]);
    }
    T mainValue (const int c, const T sample) noexcept
    {
        return lookAhead > 0 ? delayLines[c].push (sample) : sample;
    }
    T preDetect (const int c, const T level) noexcept
    {
        auto& pre = preDetectors[c];
        return pre ? -pre->processSample (-level) : level;
    }
    /// Post-detection of the computed gain change g; stores and returns the final gain change.
    T postDetect (const int c, T g, const T side) noexcept
    {
        if (auto& pair = adaptivePairs[c]) [[unlikely]]
            g = -pair->process (side, -g);
        else if (auto& post = postDetectors[c])
            g = -post->processSample (-g);
        lastGainDb[c] = g;
        return g;
    }
    /// The linear gain of the final gain change g in dB, read as an attenuation when `attenuation` is set.
    static T linearGain (const T g, const bool attenuation) noexcept
    {
        if (g == T (0)) // the common case of no gain change: exactly 1, without the exponential
            return T (1);
        if (attenuation)
            return g > -kFloorDb ? T (0) : dbToGain (-g);
        return g < kFloorDb ? T (0) : dbToGain (g);
    }
    /// The one side value both channels are detected from in the linked modes (1, and any value but 2 and 3:
    /// the larger magnitude).
    static T stereoSide (const std::int32_t linkMode, const T sideLeft, const T sideRight) noexcept
    {
        if (linkMode == 3)
            return std::abs (sideLeft + sideRight) * T (0.5);
        if (linkMode == 2)
            return (std::abs (sideLeft) + std::abs (sideRight)) * T (0.5);
        return std::max (std::abs (sideLeft), std::abs (sideRight));
    }
};

template <typename T, template <typename> class G> class DynamicRangeProcessor<T, G>::LinkedKernel
{
public:
    [[gnu::always_inline]] inline void process (T& left, T& right) noexcept
    {
        const T v = stereoSide (mLinkMode, left, right);
        const T level = !mHasPre && std::abs (v) < mQuietBound ? kQuietLevelDb : levelDb (v);
        const T levelLeft = mHasPre ? -mPre[0].process (-level) : level;
        const T levelRight = mHasPre ? -mPre[1].process (-level) : level;
        const T curveLeft = mCurve.calculateAttenuation (levelLeft);
        const T curveRight = levelRight == levelLeft ? curveLeft : mCurve.calculateAttenuation (levelRight);
        const T gLeft = mHasPost ? -mPost[0].process (-curveLeft) : curveLeft;
        const T gRight = mHasPost ? -mPost[1].process (-curveRight) : curveRight;
        mLastGainDb[0] = gLeft;
        mLastGainDb[1] = gRight;
        const T gainLeft = linearGain (gLeft, mGainIsAttenuation);
        left = left * gainLeft;
        right = right * (gRight == gLeft ? gainLeft : linearGain (gRight, mGainIsAttenuation));
    }

private:
    friend class DynamicRangeProcessor;
    using Smoother = typename LevelDetector<T>::BranchedSmoother;

#if defined(__x86_64__)
    /// Frames the AVX2 form takes at once: its scratch of levels and gains lives on the stack.
    static constexpr int kChunk = 256;
    /// The AVX2 form follows detectors that hold for one sample, as every detector of this program does.
    bool runsInBlocks() const noexcept
        requires std::is_same_v<T, double>
    {
        return (!mHasPre || BranchedSmootherPairAvx2::covers (mPre[0], mPre[1]))
            && (!mHasPost || BranchedSmootherPairAvx2::covers (mPost[0], mPost[1]));
    }
    /// process() on frames 0 … n − 1 (n ≤ kChunk) in three passes: levels (and the curve, without
    /// pre-detectors) four frames at a time, the detectors frame by frame, then the curve (with
    /// pre-detectors only) and the gains four frames at a time.
    [[gnu::target ("avx2,fma")]] void processChunkAvx2 (T* left, T* right, int n) noexcept
        requires std::is_same_v<T, double>;
    /// stereoSide() four frames at a time.
    [[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d linkedSide (__m256d l, __m256d r) const noexcept;
    [[gnu::target ("avx2,fma"), gnu::always_inline]] static inline __m256d levelsDb (__m256d side) noexcept;
    [[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d gains (__m256d g) const noexcept;
    /// The detectors that exist on values[0 … n − 1] (the levels, or the curve without pre-detectors), both
    /// channels at once: the gain changes in dB, or with pre-detectors alone the smoothed levels.
    template <bool Pre, bool Post>
    [[gnu::target ("avx2,fma")]] void detectFrames (const double* values, int n, double (*gainDb)[kChunk]) noexcept;
#endif

    G<T> mCurve;
    Smoother mPre[2] {}, mPost[2] {};
    T mLastGainDb[2] {};
    T mQuietBound = T (0);
    std::int32_t mLinkMode = 1;
    bool mHasPre = false, mHasPost = false, mGainIsAttenuation = false;
};

template <typename T, template <typename> class G>
bool DynamicRangeProcessor<T, G>::beginLinked (LinkedKernel& k) noexcept
{
    if (stereoLinkMode == 0 || feedback || lookAhead > 0 || adaptivePairs[0] || adaptivePairs[1])
        return false;
    const bool hasPre = preDetectors[0] != nullptr, hasPost = postDetectors[0] != nullptr;
    if (hasPre != (preDetectors[1] != nullptr) || hasPost != (postDetectors[1] != nullptr))
        return false;
    if (hasPre && !(preDetectors[0]->saveBranched (k.mPre[0]) && preDetectors[1]->saveBranched (k.mPre[1])))
        return false;
    if (hasPost
        && !(postDetectors[0]->saveBranched (k.mPost[0]) && postDetectors[1]->saveBranched (k.mPost[1])))
        return false;
    k.mHasPre = hasPre;
    k.mHasPost = hasPost;
    k.mCurve = gainComputer;
    k.mGainIsAttenuation = gainIsAttenuation;
    k.mLinkMode = stereoLinkMode;
    k.mLastGainDb[0] = lastGainDb[0];
    k.mLastGainDb[1] = lastGainDb[1];
    // The bound is worked out as processStereoSample() would on its first frame; without the skip (a
    // curve that is not flat below its knee) nothing counts as quiet.
    k.mQuietBound = T (0);
    if (isQuiet (T (0)))
        k.mQuietBound = mQuietBound;
    return true;
}

template <typename T, template <typename> class G>
void DynamicRangeProcessor<T, G>::endLinked (const LinkedKernel& k) noexcept
{
    if (k.mHasPre)
    {
        preDetectors[0]->restoreBranched (k.mPre[0]);
        preDetectors[1]->restoreBranched (k.mPre[1]);
    }
    if (k.mHasPost)
    {
        postDetectors[0]->restoreBranched (k.mPost[0]);
        postDetectors[1]->restoreBranched (k.mPost[1]);
    }
    lastGainDb[0] = k.mLastGainDb[0];
    lastGainDb[1] = k.mLastGainDb[1];
}

template <typename T, template <typename> class G>
void DynamicRangeProcessor<T, G>::processBlockAvx2 (T* left, T* right, int frames) noexcept
{
#if defined(__x86_64__)
    if constexpr (std::is_same_v<T, double>)
    {
        LinkedKernel k;
        if (beginLinked (k))
        {
            if (k.runsInBlocks())
                for (int i = 0; i < frames; i += LinkedKernel::kChunk)
                    k.processChunkAvx2 (left + i, right + i, std::min (LinkedKernel::kChunk, frames - i));
            else
                for (int i = 0; i < frames; ++i)
                    k.process (left[i], right[i]);
            endLinked (k);
            return;
        }
    }
#endif
    for (int i = 0; i < frames; ++i)
        processStereoSample (left[i], right[i], left[i], right[i]);
}

#if defined(__x86_64__)
template <typename T, template <typename> class G>
__m256d DynamicRangeProcessor<T, G>::LinkedKernel::linkedSide (__m256d l, __m256d r) const noexcept
{
    const __m256d magnitude = _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffff));
    const __m256d half = _mm256_set1_pd (0.5);
    if (mLinkMode == 3)
        return _mm256_mul_pd (_mm256_and_pd (_mm256_add_pd (l, r), magnitude), half);
    const __m256d al = _mm256_and_pd (l, magnitude), ar = _mm256_and_pd (r, magnitude);
    if (mLinkMode == 2)
        return _mm256_mul_pd (_mm256_add_pd (al, ar), half);
    return _mm256_max_pd (al, ar);
}

template <typename T, template <typename> class G>
__m256d DynamicRangeProcessor<T, G>::LinkedKernel::levelsDb (__m256d side) noexcept
{
    // As levelDb(): floored at -72 (silence and NaN too), an infinite side at the cap. The
    // four-lane logarithm gives no logarithm for those, so they are chosen by the side itself.
    const __m256d magnitude = _mm256_and_pd (side, _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffff)));
    const __m256d l = _mm256_mul_pd (_mm256_set1_pd (double (kDbPerNeper)), avx2::log (magnitude));
    const __m256d floored = _mm256_max_pd (l, _mm256_set1_pd (double (kFloorDb)));
    const __m256d finite = _mm256_cmp_pd (magnitude, _mm256_set1_pd (std::numeric_limits<double>::max()), _CMP_LE_OQ);
    const __m256d infinite = _mm256_cmp_pd (magnitude, _mm256_set1_pd (std::numeric_limits<double>::infinity()), _CMP_EQ_OQ);
    const __m256d special = _mm256_blendv_pd (_mm256_set1_pd (double (kFloorDb)), _mm256_set1_pd (double (kCeilingDb)), infinite);
    return _mm256_blendv_pd (special, floored, finite);
}

template <typename T, template <typename> class G>
__m256d DynamicRangeProcessor<T, G>::LinkedKernel::gains (__m256d g) const noexcept
{
    // exp(0) is exactly 1, so no change of gain stays exact without a test of its own.
    const __m256d nepers = _mm256_set1_pd (double (kNepersPerDb));
    if (mGainIsAttenuation)
        return _mm256_and_pd (avx2::exp (_mm256_mul_pd (_mm256_sub_pd (_mm256_setzero_pd(), g), nepers)),
            _mm256_cmp_pd (g, _mm256_set1_pd (double (-kFloorDb)), _CMP_LE_OQ));
    return _mm256_and_pd (avx2::exp (_mm256_mul_pd (g, nepers)),
        _mm256_cmp_pd (g, _mm256_set1_pd (double (kFloorDb)), _CMP_GE_OQ));
}

template <typename T, template <typename> class G>
template <bool Pre, bool Post>
void DynamicRangeProcessor<T, G>::LinkedKernel::detectFrames (
    const double* values, int n, double (*gainDb)[kChunk]) noexcept
{
    BranchedSmootherPairAvx2 pre, post;
    if constexpr (Pre)
        pre.load (mPre[0], mPre[1]);
    if constexpr (Post)
        post.load (mPost[0], mPost[1]);
    const __m128d sign = _mm_set1_pd (-0.0);
    for (int i = 0; i < n; ++i)
    {
        __m128d v = _mm_set1_pd (values[i]);
        if constexpr (Pre)
            v = _mm_xor_pd (pre.process (_mm_xor_pd (v, sign)), sign);
        if constexpr (Pre && Post)
            v = _mm_set_pd (mCurve.calculateAttenuation (_mm_cvtsd_f64 (_mm_unpackhi_pd (v, v))),
                mCurve.calculateAttenuation (_mm_cvtsd_f64 (v)));
        if constexpr (Post)
            v = _mm_xor_pd (post.process (_mm_xor_pd (v, sign)), sign);
        _mm_storel_pd (gainDb[0] + i, v);
        _mm_storeh_pd (gainDb[1] + i, v);
    }
    if constexpr (Pre)
        pre.store (mPre[0], mPre[1]);
    if constexpr (Post)
        post.store (mPost[0], mPost[1]);
}

template <typename T, template <typename> class G>
void DynamicRangeProcessor<T, G>::LinkedKernel::processChunkAvx2 (T* left, T* right, int n) noexcept
    requires std::is_same_v<T, double>
{
    // The frames past a multiple of four run through the same lanes, from copies padded with silence.
    const int whole = n & ~3, lanesUsed = (n + 3) & ~3;
    alignas (32) double tails[2][4] {};
    std::copy (left + whole, left + n, tails[0]);
    std::copy (right + whole, right + n, tails[1]);
    T* const channels[2] = { left, right };
    const auto lanes = [&] (int c, int i) { return i < whole ? channels[c] + i : tails[c]; };
    // A copy the loops can keep in registers: the stores below cannot change it.
    const G<T> curve = mCurve;

    alignas (32) double values[kChunk];
    const __m256d quietBound = _mm256_set1_pd (double (mQuietBound));
    for (int i = 0; i < n; i += 4)
    {
        const __m256d side = linkedSide (_mm256_loadu_pd (lanes (0, i)), _mm256_loadu_pd (lanes (1, i)));
        __m256d v = levelsDb (side);
        if (!mHasPre)
        {
            const __m256d quiet = _mm256_cmp_pd (side, quietBound, _CMP_LT_OQ);
            v = curve.calculateAttenuation (_mm256_blendv_pd (v, _mm256_set1_pd (double (kQuietLevelDb)), quiet));
        }
        _mm256_store_pd (values + i, v);
    }

    // The detectors, frame by frame: both channels' in the two lanes of one register. Fed the same values,
    // equal detectors stay equal, and then one channel's gains serve both.
    alignas (32) double gainDb[2][kChunk];
    for (int i = n; i < lanesUsed; ++i)
        gainDb[0][i] = gainDb[1][i] = 0.0;
    const bool same = mPre[0] == mPre[1] && mPost[0] == mPost[1];
    if (mHasPre && mHasPost)
        detectFrames<true, true> (values, n, gainDb);
    else if (mHasPre)
        detectFrames<true, false> (values, n, gainDb);
    else if (mHasPost)
        detectFrames<false, true> (values, n, gainDb);
    else
        detectFrames<false, false> (values, n, gainDb);

    // The gains, after the curve where it comes last, on each channel's frames.
    const bool curveLast = mHasPre && !mHasPost;
    for (int i = 0; i < n; i += 4)
    {
        __m256d gl = _mm256_load_pd (gainDb[0] + i), gr = gl;
        if (curveLast)
            gl = curve.calculateAttenuation (gl);
        const __m256d linearLeft = gains (gl);
        __m256d linearRight = linearLeft;
        if (!same)
        {
            gr = _mm256_load_pd (gainDb[1] + i);
            if (curveLast)
                gr = curve.calculateAttenuation (gr);
            linearRight = gains (gr);
        }
        else
            gr = gl;
        double* const l = lanes (0, i);
        double* const r = lanes (1, i);
        _mm256_storeu_pd (l, _mm256_mul_pd (_mm256_loadu_pd (l), linearLeft));
        _mm256_storeu_pd (r, _mm256_mul_pd (_mm256_loadu_pd (r), linearRight));
        if (i + 4 >= n) // the last frame's gain changes, for the meters
        {
            alignas (32) double last[2][4];
            _mm256_store_pd (last[0], gl);
            _mm256_store_pd (last[1], gr);
            mLastGainDb[0] = last[0][n - 1 - i];
            mLastGainDb[1] = last[1][n - 1 - i];
        }
    }
    std::copy (tails[0], tails[0] + (n - whole), left + whole);
    std::copy (tails[1], tails[1] + (n - whole), right + whole);
}
#endif

template <typename T, template <typename> class G>
void DynamicRangeProcessor<T, G>::processStereoSample (
    T& left, T& right, const T sideLeft, const T sideRight) noexcept
{
    if (stereoLinkMode == 0)
    {
        processSample (0, left, sideLeft);
        processSample (1, right, sideRight);
        return;
    }
    const T v = stereoSide (stereoLinkMode, sideLeft, sideRight);
    if (feedback)
    {
        processSample (0, left, v);
        processSample (1, right, v);
        return;
    }
    // Both channels measure the same v, so the log is shared; the gain curve and the exponential are shared
    // whenever the two channels' values agree (their detectors normally run in step).
    const T level = isQuiet (v) && !preDetectors[0] && !preDetectors[1] ? kQuietLevelDb : levelDb (v);
    const T mainLeft = mainValue (0, left), mainRight = mainValue (1, right);
    const T levelLeft = preDetect (0, level), levelRight = preDetect (1, level);
    const T curveLeft = gainComputer.calculateAttenuation (levelLeft);
    const T curveRight = levelRight == levelLeft ? curveLeft : gainComputer.calculateAttenuation (levelRight);
    const T gLeft = postDetect (0, curveLeft, v), gRight = postDetect (1, curveRight, v);
    const T gainLeft = linearGain (gLeft, gainIsAttenuation);
    left = mainLeft * gainLeft;
    right = mainRight * (gRight == gLeft ? gainLeft : linearGain (gRight, gainIsAttenuation));
}

} // namespace DSPToolkit
