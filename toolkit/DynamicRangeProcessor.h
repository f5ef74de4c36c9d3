// SPDX-License-Identifier: GPL-3.0-or-later
// Stereo dynamics processor: level in dB -> optional pre-detector -> gain computer -> optional post-detector.
#pragma once

#include "toolkit/GainComputer.h"
#include "toolkit/LevelDetector.h"
#include "toolkit/simd/Lanes.h"
#include "toolkit/simd/Math.h"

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

    /** [audio] processStereoSample (l, r, l, r) on each frame of a block, in place, for the common set-up:
        linked, no feedback, no look-ahead, no adaptive pairs, both pre-detectors (and both post-detectors)
        of kind 0 and running, or absent. False, and nothing done, for any other set-up. The levels, the
        gain curve and the gains run kLanes<V> frames at a time, the detectors frame by frame (both channels
        at once where they hold for one sample). On T itself every result is processStereoSample()'s, bit
        for bit; on the four-lane type (built for AVX2 and FMA: call it only where simd::cpuRunsAvx2()) within
        rounding: the detectors add it up in dB, so at 60 dB of attenuation the two may differ by a few
        1e-13 (relative). */
    template <typename V> bool processLinkedBlock (T* left, T* right, int frames) noexcept;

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
    [[gnu::always_inline]] static T dbToGain (const T db) noexcept { return std::exp (kNepersPerDb * db); }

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

    [[gnu::always_inline]] bool isQuiet (const T d) noexcept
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
    [[gnu::always_inline]] void updateQuietBound (const T threshold, const T halfKnee) noexcept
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

    /// processLinkedBlock()'s copies of the detectors' fields and the gain curve, which its loops keep in
    /// registers across a block, and its passes.
    template <typename V> class LinkedKernel;
    template <typename V> bool beginLinked (LinkedKernel<V>& k) noexcept;
    template <typename V> void endLinked (const LinkedKernel<V>& k) noexcept;
};

template <typename T, template <typename> class G>
template <typename V>
class DynamicRangeProcessor<T, G>::LinkedKernel
{
public:
    /// Frames one chunk takes at once: its scratch of levels and gains lives on the stack.
    static constexpr int kChunk = 256;

    /** The frames 0 … n − 1 (n ≤ kChunk) in three kinds of step: the levels (and the curve, without
        pre-detectors) kLanes<V> frames at a time, the detectors frame by frame, then the curve (with
        pre-detectors only) and the gains kLanes<V> frames at a time. The detectors' recursion bounds the
        time a frame takes, so the steps run interleaved: the levels a few groups of frames ahead of the
        detectors, the gains a few behind, where the processor works on them while the recursion waits. */
    void processChunk (T* left, T* right, int n) noexcept;

private:
    friend class DynamicRangeProcessor;
    using Smoother = typename LevelDetector<T>::BranchedSmoother;
    using Shape = typename GainComputer<T>::template Shape<V>;
    /// The detectors' lanes: both channels in one register, of two lanes in the plain form (V = T), of
    /// the four-lane type in the AVX2 form.
    using Pair = std::conditional_t<simd::kLanes<V> == 1, simd::F64x2, V>;
    static constexpr int kLanes = simd::kLanes<V>;

    /// The two channels' detectors of one kind stepped frame by frame, each by its own rule, for holds
    /// longer than BranchedSmootherPair follows.
    struct SmootherByChannel
    {
        Smoother* left;
        Smoother* right;
        [[gnu::always_inline]] Pair process (const Pair x) noexcept
        {
            const double l = left->process (simd::lane<0> (x)), r = right->process (simd::lane<1> (x));
            if constexpr (simd::kLanes<Pair> == 2)
                return Pair::of (l, r);
            else
                return Pair::of (l, r, l, r);
        }
    };

    /// A BranchedSmootherPair whose outputs hold their memories' bits, stepped with the output following the
    /// memory.
    struct PairWithOneMemory
    {
        BranchedSmootherPair<Pair>* pair;
        [[gnu::always_inline]] Pair process (const Pair x) noexcept
        {
            return pair->template process<true> (x);
        }
    };

    /// stereoSide() on each lane.
    [[gnu::always_inline]] V linkedSide (const V l, const V r) const noexcept
    {
        if (mLinkMode == 3)
            return simd::abs (l + r) * V (0.5);
        if (mLinkMode == 2)
            return (simd::abs (l) + simd::abs (r)) * V (0.5);
        return simd::max (simd::abs (l), simd::abs (r));
    }
    /// levelDb() on each lane, the quiet ones at kQuietLevelDb.
    [[gnu::always_inline]] V levels (const V side) const noexcept
    {
        const auto quiet = simd::abs (side) < V (mQuietBound);
        if (simd::all (quiet))
            return kQuietLevelDb;
        if constexpr (kLanes == 1)
            return levelDb (side);
        else
        {
            // Floored at -72 (silence and NaN too), an infinite side at the cap. The four-lane logarithm
            // gives no logarithm for those, so they are chosen by the side itself.
            const V magnitude = simd::abs (side);
            const V l = V (kDbPerNeper) * simd::log (magnitude);
            const V floored = simd::max (l, V (kFloorDb));
            const auto finite = magnitude <= V (std::numeric_limits<double>::max());
            const auto infinite = magnitude == V (std::numeric_limits<double>::infinity());
            const V special = simd::select (infinite, V (kCeilingDb), V (kFloorDb));
            return simd::select (quiet, V (kQuietLevelDb), simd::select (finite, floored, special));
        }
    }
    /// The gain curve on each lane of P: the scalar curve in the plain form, lane by lane.
    template <typename P> [[gnu::always_inline]] P curve (const P levelDb) const noexcept
    {
        if constexpr (kLanes == 1)
        {
            if constexpr (simd::kLanes<P> == 1)
                return G<T>::attenuation (mShape, levelDb);
            else
                return P::of (G<T>::attenuation (mShape, simd::lane<0> (levelDb)),
                    G<T>::attenuation (mShape, simd::lane<1> (levelDb)));
        }
        else
            return G<T>::attenuation (mShape, levelDb);
    }
    /// linearGain() on each lane.
    [[gnu::always_inline]] V gains (const V g) const noexcept
    {
        if (simd::all (g == V (0.0))) // the common case of no gain change: exactly 1, without the exponential
            return 1.0;
        if constexpr (kLanes == 1)
            return linearGain (g, mGainIsAttenuation);
        else
        {
            // exp(0) is exactly 1 here too, so no change of gain stays exact without a test of its own.
            const V nepers = kNepersPerDb;
            if (mGainIsAttenuation)
                return simd::select (g <= V (-kFloorDb), simd::exp ((V (0.0) - g) * nepers), V (0.0));
            return simd::select (g >= V (kFloorDb), simd::exp (g * nepers), V (0.0));
        }
    }
    /// The frames of the chunk that processChunk() works on, the last group of lanes from copies padded with
    /// silence; the stages' scratch.
    struct Chunk
    {
        T* channels[2];
        int n, whole; ///< frames; those of whole groups of lanes
        alignas (32) double tails[2][kLanes];
        alignas (32) double values[kChunk]; ///< the detectors' input, negated
        alignas (32) double gainDb[2][kChunk]; ///< the detectors' output, negated
        bool bothChannels; ///< the channels' detectors differ: each has its own gains

        [[gnu::always_inline]] double* lanes (const int c, const int i) noexcept
        {
            return i < whole ? channels[c] + i : tails[c];
        }
    };

    /// The levels of the group of frames from i on, negated into values (after the curve without
    /// pre-detectors).
    [[gnu::always_inline]] void levelsAt (Chunk& c, const int i) const noexcept
    {
        V v = levels (linkedSide (simd::load<V> (c.lanes (0, i)), simd::load<V> (c.lanes (1, i))));
        if (!mHasPre)
            v = curve (v);
        simd::store (c.values + i, -v);
    }
    /// The gains of the group of frames from i on (after the curve where it comes last), on each channel's
    /// frames; the group with the last frame keeps its gain changes for the meters.
    [[gnu::always_inline]] void gainsAt (Chunk& c, const int i) noexcept
    {
        const bool curveLast = mHasPre && !mHasPost;
        V gl = -simd::load<V> (c.gainDb[0] + i), gr = gl;
        if (curveLast)
            gl = curve (gl);
        const V linearLeft = gains (gl);
        V linearRight = linearLeft;
        if (c.bothChannels)
        {
            gr = -simd::load<V> (c.gainDb[1] + i);
            if (curveLast)
                gr = curve (gr);
            linearRight = gains (gr);
        }
        else
            gr = gl;
        double* const l = c.lanes (0, i);
        double* const r = c.lanes (1, i);
        simd::store (l, simd::load<V> (l) * linearLeft);
        simd::store (r, simd::load<V> (r) * linearRight);
        if (i + kLanes >= c.n)
        {
            alignas (32) double last[2][kLanes];
            simd::store (last[0], gl);
            simd::store (last[1], gr);
            mLastGainDb[0] = last[0][c.n - 1 - i];
            mLastGainDb[1] = last[1][c.n - 1 - i];
        }
    }
    /// The detectors that exist on frame i, both channels at once: from the negated level (or the negated
    /// curve without pre-detectors) the negated gain change in dB, or with pre-detectors alone the negated
    /// smoothed level. The detectors run on negated values, so no negation waits in their recursion.
    template <bool Pre, bool Post, bool BothChannels, typename Detectors>
    [[gnu::always_inline]] static void detectAt (
        Chunk& c, Detectors& pre, Detectors& post, const int i, const LinkedKernel& k) noexcept
    {
        Pair v = c.values[i];
        if constexpr (Pre)
            v = pre.process (v);
        if constexpr (Pre && Post)
            v = -k.curve (-v);
        if constexpr (Post)
            v = post.process (v);
        c.gainDb[0][i] = simd::lane<0> (v);
        if constexpr (BothChannels)
            c.gainDb[1][i] = simd::lane<1> (v);
    }
    /// Groups of frames whose levels run ahead of the detectors, and whose gains run behind them.
    static constexpr int kLead = 4, kLag = 4;
    /// The chunk's three kinds of step, interleaved group by group.
    template <bool Pre, bool Post, bool BothChannels, typename Detectors>
    [[gnu::always_inline]] void runChunk (Chunk& c, Detectors& pre, Detectors& post) noexcept
    {
        const int groups = (c.n + kLanes - 1) / kLanes, full = c.whole / kLanes;
        int levelled = 0;
        for (; levelled < std::min (kLead, groups); ++levelled)
            levelsAt (c, levelled * kLanes);
        for (int g = 0; g < full; ++g)
        {
            if (levelled < groups)
                levelsAt (c, kLanes * levelled++);
#pragma GCC unroll 4
            for (int j = 0; j < kLanes; ++j)
                detectAt<Pre, Post, BothChannels> (c, pre, post, kLanes * g + j, *this);
            if (g >= kLag)
                gainsAt (c, kLanes * (g - kLag));
        }
        for (; levelled < groups; ++levelled)
            levelsAt (c, levelled * kLanes);
        for (int i = c.whole; i < c.n; ++i)
            detectAt<Pre, Post, BothChannels> (c, pre, post, i, *this);
        for (int g = std::max (0, full - kLag); g < groups; ++g)
            gainsAt (c, kLanes * g);
    }
    template <bool Pre, bool Post, typename Detectors>
    [[gnu::always_inline]] void runChunk (Chunk& c, Detectors& pre, Detectors& post) noexcept
    {
        if (c.bothChannels)
            runChunk<Pre, Post, true> (c, pre, post);
        else
            runChunk<Pre, Post, false> (c, pre, post);
    }
    template <bool Pre, bool Post> void runChunk (Chunk& c) noexcept
    {
        const bool pairs = (!Pre || BranchedSmootherPair<Pair>::covers (mPre[0], mPre[1]))
            && (!Post || BranchedSmootherPair<Pair>::covers (mPost[0], mPost[1]));
        if (pairs)
        {
            BranchedSmootherPair<Pair> pre, post;
            if constexpr (Pre)
                pre.load (mPre[0], mPre[1]);
            if constexpr (Post)
                post.load (mPost[0], mPost[1]);
            const bool oneMemory = (!Pre || BranchedSmootherPair<Pair>::oneMemory (mPre[0], mPre[1]))
                && (!Post || BranchedSmootherPair<Pair>::oneMemory (mPost[0], mPost[1]));
            if (oneMemory)
            {
                PairWithOneMemory preOne { &pre }, postOne { &post };
                runChunk<Pre, Post> (c, preOne, postOne);
            }
            else
                runChunk<Pre, Post> (c, pre, post);
            if constexpr (Pre)
                pre.store (mPre[0], mPre[1]);
            if constexpr (Post)
                post.store (mPost[0], mPost[1]);
        }
        else
        {
            SmootherByChannel pre { &mPre[0], &mPre[1] }, post { &mPost[0], &mPost[1] };
            runChunk<Pre, Post> (c, pre, post);
        }
    }

    Shape mShape;
    Smoother mPre[2] {}, mPost[2] {};
    T mLastGainDb[2] {};
    T mQuietBound = T (0); ///< side magnitude below which the level is kQuietLevelDb (0: none is)
    std::int32_t mLinkMode = 1;
    bool mHasPre = false, mHasPost = false, mGainIsAttenuation = false;
};

template <typename T, template <typename> class G>
template <typename V>
bool DynamicRangeProcessor<T, G>::beginLinked (LinkedKernel<V>& k) noexcept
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
    k.mShape = gainComputer.template shape<V>();
    k.mGainIsAttenuation = gainIsAttenuation;
    k.mLinkMode = stereoLinkMode;
    k.mLastGainDb[0] = lastGainDb[0];
    k.mLastGainDb[1] = lastGainDb[1];
    // The bound is worked out as processStereoSample() would on its first frame; with pre-detectors, or
    // without the skip (a curve that is not flat below its knee), nothing counts as quiet.
    k.mQuietBound = T (0);
    if (isQuiet (T (0)) && !hasPre)
        k.mQuietBound = mQuietBound;
    return true;
}

template <typename T, template <typename> class G>
template <typename V>
void DynamicRangeProcessor<T, G>::endLinked (const LinkedKernel<V>& k) noexcept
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
template <typename V>
bool DynamicRangeProcessor<T, G>::processLinkedBlock (T* left, T* right, int frames) noexcept
{
    static_assert (std::is_same_v<T, double>, "the lane types hold doubles");
    LinkedKernel<V> k;
    if (!beginLinked (k))
        return false;
    for (int i = 0; i < frames; i += LinkedKernel<V>::kChunk)
        k.processChunk (left + i, right + i, std::min (LinkedKernel<V>::kChunk, frames - i));
    endLinked (k);
    return true;
}

template <typename T, template <typename> class G>
template <typename V>
void DynamicRangeProcessor<T, G>::LinkedKernel<V>::processChunk (T* left, T* right, int n) noexcept
{
    // The frames past a multiple of the lanes run through the same lanes, from copies padded with silence.
    Chunk c;
    c.channels[0] = left;
    c.channels[1] = right;
    c.n = n;
    c.whole = n - n % kLanes;
    const int lanesUsed = c.whole < n ? c.whole + kLanes : n;
    for (int ch = 0; ch < 2; ++ch)
    {
        std::fill (c.tails[ch], c.tails[ch] + kLanes, 0.0);
        std::copy (c.channels[ch] + c.whole, c.channels[ch] + n, c.tails[ch]);
    }
    for (int i = n; i < lanesUsed; ++i)
        c.gainDb[0][i] = c.gainDb[1][i] = -0.0;
    // Both channels' detectors in the two lanes of one register. Fed the same values, equal detectors stay
    // equal, and then one channel's gains serve both.
    c.bothChannels = !(mPre[0] == mPre[1] && mPost[0] == mPost[1]);
    if (mHasPre && mHasPost)
        runChunk<true, true> (c);
    else if (mHasPre)
        runChunk<true, false> (c);
    else if (mHasPost)
        runChunk<false, true> (c);
    else
        runChunk<false, false> (c);
    std::copy (c.tails[0], c.tails[0] + (n - c.whole), left + c.whole);
    std::copy (c.tails[1], c.tails[1] + (n - c.whole), right + c.whole);
}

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
