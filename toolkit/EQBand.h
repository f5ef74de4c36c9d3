// SPDX-License-Identifier: GPL-3.0-or-later
// One equaliser band: cookbook biquads, Butterworth low/high-pass cascades and a solo band-pass.
#pragma once

#include "toolkit/BiquadDesign.h"
#include "toolkit/simd/Lanes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace DSPToolkit
{
struct EQBandSettings
{
    EQBandType type = EQBandType::kPeak;
    double freq = 1000.0; ///< Hz: corner, or centre of peak, all-pass and solo band-pass; 0 < freq < rate / 2
    double q = 0.707; ///< > 0; unused by low and high pass
    double gain = 0.0; ///< dB: shelves and peak, and the output gain of the solo band-pass
    bool bypass = false;
    std::int32_t slope = 1; ///< low and high pass: sections of 12 dB/oct, clamped to 1...4
};

template <typename T> class EQBand
{
public:
    static_assert (std::is_floating_point_v<T>);

    static constexpr int kMaxSections = 4;

#if defined(__SSE2__)
    /// The lane type of the plain form: both channels of a section in one SSE2 register.
    using PlainLanes = simd::F64x2;
#else
    using PlainLanes = double;
#endif

    /// [setup] Hz; takes effect at the next initialise().
    void setSampleRate (double rate) noexcept
    {
        mSampleRate = rate;
    }
    /// [audio] Recomputes every coefficient from the settings; filter memories are kept.
    void initialise (const EQBandSettings& settings) noexcept;
    /// [audio] In place on channels 0 and 1 (when present); more channels are never touched.
    void process (T* const* channels, int numChannels, int numFrames) noexcept;
    /// [audio] The solo band-pass at the band's gain, on channels 0 and 1; ignores kind and bypass. The same
    /// operations in every form, always inlined so that code of either form may call it.
    [[gnu::always_inline]] inline void processSolo (
        T* const* channels, int numChannels, int numFrames) noexcept;
    /** [audio] process() on each of `numBands` bands in turn, in the form of the lane type V:
        - `double`: each channel on its own, band after band, the reference;
        - `simd::F64x2`, the plain form: both channels of a section in one register, the sections of all
          the bands a few frames at a time, so their recurrences overlap; the bits of `double`;
        - `simd::F64x4`, the AVX2 form (only in code built for AVX2 and FMA): two successive sections of both
          channels in one register, the second a few frames behind the first, each step a chain of fused
          multiply-adds, two registers in one frame loop. Within rounding of the plain form: the responses'
          gains make that a few 1e-12 on a full-scale signal through steep sections.
        One channel, one buffer given as both, or samples other than double run as `double` in every form. */
    template <typename V = PlainLanes>
    static void processAll (
        EQBand* bands, int numBands, T* const* channels, int numChannels, int numFrames) noexcept;
    /// [any, rt-safe] True while every memory of the filters the settings use (the single biquads or the
    /// cascade's sections in use, neither while bypassed, and the solo band-pass) is at most `limit` in
    /// magnitude; a non-finite memory gives false. The other filters hold what they had when last in use.
    [[gnu::always_inline]] inline bool memoriesWithin (double limit) const noexcept;
    /// [any, rt-safe] Clears every filter memory; settings and coefficients stay.
    [[gnu::always_inline]] inline void clearMemories() noexcept;

private:
    // The members every form of the chain calls are always inlined, or templates on the form's lane type:
    // code built for AVX2 then never stands in for the plain form's copy of a function at link time.

    /// Direct-form-I second-order section; coefficients normalised so that a0 == 1.
    struct Biquad
    {
        double a0 = 1, a1 = 0, a2 = 0, b0 = 1, b1 = 0, b2 = 0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

        [[gnu::always_inline]] bool memoriesWithin (double limit) const noexcept
        {
            return simd::abs (x1) <= limit && simd::abs (x2) <= limit && simd::abs (y1) <= limit
                && simd::abs (y2) <= limit;
        }
        [[gnu::always_inline]] void clearMemories() noexcept { x1 = x2 = y1 = y2 = 0; }
        void setCoefficients (const BiquadCoefficients& k) noexcept
        {
            b0 = k.b0;
            b1 = k.b1;
            b2 = k.b2;
            a1 = k.a1;
            a2 = k.a2;
        }
        /// One channel in place, each output times `outputGain` (the memories keep it unscaled).
        [[gnu::always_inline]] inline void process (
            T* samples, int numFrames, double outputGain = 1.0) noexcept;
    };

    /** Sections in the lanes of V, coefficients and memories: lane 2s + c holds channel c of section s
        (`double`: one channel of one section). */
    template <typename V> struct SectionLanes
    {
        static constexpr int kSections = simd::kLanes<V> == 1 ? 1 : simd::kLanes<V> / 2;
        V b0, b1, b2, a1, a2, x1, x2, y1, y2;

        /// Sections left[s] and right[s] for s < kSections.
        [[gnu::always_inline]] inline static SectionLanes load (
            Biquad* const* left, Biquad* const* right) noexcept;
        /// Back into the sections: the memories only.
        [[gnu::always_inline]] inline void store (Biquad* const* left, Biquad* const* right) const noexcept;
        [[gnu::always_inline]] V step (V x) noexcept
        {
            V y;
            if constexpr (simd::LaneTraits<V>::kFused)
                // The AVX2 form: b2·x2 + b1·x1 + b0·x − a2·y2 − a1·y1, the outputs last and the last one
                // last, so each frame waits on the one before it for a single multiply-add.
                y = simd::fnma (a1, y1, simd::fnma (a2, y2, simd::fma (b0, x, simd::fma (b1, x1, b2 * x2))));
            else
                y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
        /// The memories of `before` back where `keep` is clear: a step on the lanes of `keep` only.
        [[gnu::always_inline]] void keepStepOn (const SectionLanes& before, simd::MaskOf<V> keep) noexcept
        {
            x1 = simd::select (keep, x1, before.x1);
            x2 = simd::select (keep, x2, before.x2);
            y1 = simd::select (keep, y1, before.y1);
            y2 = simd::select (keep, y2, before.y2);
        }
    };

    struct Cascade
    {
        std::array<Biquad, 4> sections {};
        std::int32_t numSections = 1;
    };

    /// The filters process() runs on channel `ch` (0 or 1) of `band`, in order: the cascade's sections in
    /// use or the single biquad.
    template <typename Band> [[gnu::always_inline]] static auto inUse (Band& band, std::size_t ch) noexcept
    {
        struct Filters
        {
            decltype (&band.mSingle[0]) first;
            int count;
        };
        if (band.mCascadeActive)
            return Filters { &band.mCascade[ch].sections[0], band.mCascade[ch].numSections };
        return Filters { &band.mSingle[ch], 1 };
    }

    void designCascades (BiquadAngle w, bool highPass) noexcept;

    /// The most sections processAll() holds in registers at once; more run in turns.
    static constexpr int kMaxStages = 64;
#if defined(__SSE2__)
    /// Sections left[k] and right[k], k < n, on two channels of numFrames samples, in place; the arrays
    /// have room for one more.
    template <typename V>
    static void processStereo (
        Biquad** left, Biquad** right, int n, double* l, double* r, int numFrames) noexcept;
    /** m frames of both channels through the n registers of sections, two at a time in one frame loop, so
        that their recurrences overlap (a third gained nothing measurable: the coefficients and memories of
        two already take more than the 16 vector registers). */
    template <typename V, int m>
    static void tile (SectionLanes<V>* sections, int n, double* left, double* right) noexcept;
    /** m frames, both channels in `frames`, through the g (1 or 2) registers from `sections` on, in one
        frame loop.
        Where a register holds two sections, the second runs a few frames behind the first, on an output
        the first gave some steps before (so the step does not wait on it), and both advance in the same
        operations; each register's first section runs as far behind the register before it as that
        register's second. Steps at each end of the tile bring them level again. */
    template <typename V, int m, int g>
    static void group (SectionLanes<V>* sections, simd::F64x2* frames) noexcept;
#endif

    std::array<Biquad, 2> mSingle {};
    std::array<Cascade, 2> mCascade {};
    std::array<Biquad, 2> mSolo {};
    EQBandSettings mSettings {};
    double mSampleRate = 44100.0;
    bool mBypass = false;
    bool mCascadeActive = false;
};

template <typename T> void EQBand<T>::Biquad::process (T* samples, int numFrames, double outputGain) noexcept
{
    Biquad* const self[] = { this };
    auto lanes = SectionLanes<double>::load (self, self);
    for (int i = 0; i < numFrames; ++i)
        samples[i] = static_cast<T> (lanes.step (samples[i]) * outputGain);
    lanes.store (self, self);
}

template <typename T>
template <typename V>
auto EQBand<T>::SectionLanes<V>::load (Biquad* const* left, Biquad* const* right) noexcept -> SectionLanes
{
    const auto lanes = [ left, right ](double Biquad::*field) __attribute__ ((always_inline))
    {
        alignas (32) double lane[simd::kLanes<V>];
        for (int i = 0; i < simd::kLanes<V>; ++i)
            lane[i] = (i % 2 == 0 ? left : right)[i / 2]->*field;
        return simd::load<V> (lane);
    };
    return { lanes (&Biquad::b0), lanes (&Biquad::b1), lanes (&Biquad::b2), lanes (&Biquad::a1),
        lanes (&Biquad::a2), lanes (&Biquad::x1), lanes (&Biquad::x2), lanes (&Biquad::y1),
        lanes (&Biquad::y2) };
}

template <typename T>
template <typename V>
void EQBand<T>::SectionLanes<V>::store (Biquad* const* left, Biquad* const* right) const noexcept
{
    const auto put = [ left, right ](double Biquad::*field, V v) __attribute__ ((always_inline))
    {
        alignas (32) double lane[simd::kLanes<V>];
        simd::store (lane, v);
        for (int i = 0; i < simd::kLanes<V>; ++i)
            (i % 2 == 0 ? left : right)[i / 2]->*field = lane[i];
    };
    put (&Biquad::x1, x1);
    put (&Biquad::x2, x2);
    put (&Biquad::y1, y1);
    put (&Biquad::y2, y2);
}

template <typename T> void EQBand<T>::initialise (const EQBandSettings& settings) noexcept
{
    mSettings = settings;
    mBypass = settings.bypass;
    mCascadeActive = settings.type == EQBandType::kLowPass || settings.type == EQBandType::kHighPass;

    // At or above half the rate the sections turn unstable (sin(w) <= 0): stay just below it.
    const BiquadAngle w = biquadAngle (std::min (settings.freq, 0.4999 * mSampleRate), mSampleRate);
    switch (settings.type)
    {
    case EQBandType::kLowPass:
    case EQBandType::kHighPass:
        designCascades (w, settings.type == EQBandType::kHighPass);
        break;
    case EQBandType::kAllPass:
    case EQBandType::kLowShelf:
    case EQBandType::kHighShelf:
    case EQBandType::kPeak:
    {
        const BiquadCoefficients k = designBiquad (settings.type, w, settings.q, settings.gain);
        for (auto& bq : mSingle)
            bq.setCoefficients (k);
        break;
    }
    default: // an unknown kind keeps the previous coefficients
        break;
    }

    const BiquadCoefficients solo = designBandPass (w, settings.q);
    for (auto& bq : mSolo)
        bq.setCoefficients (solo);
}

template <typename T> void EQBand<T>::designCascades (BiquadAngle w, bool highPass) noexcept
{
    const int n = std::clamp<int> (mSettings.slope, 1, kMaxSections);
    for (int k = 0; k < n; ++k)
    {
        const BiquadCoefficients section = designPassSection (highPass, w, butterworthSectionQ (k, n));
        for (auto& cascade : mCascade)
            cascade.sections[static_cast<std::size_t> (k)].setCoefficients (section);
    }
    for (auto& cascade : mCascade)
        cascade.numSections = n;
}

template <typename T> void EQBand<T>::process (T* const* channels, int numChannels, int numFrames) noexcept
{
    processAll (this, 1, channels, numChannels, numFrames);
}

template <typename T>
template <typename V>
void EQBand<T>::processAll (
    EQBand* bands, int numBands, T* const* channels, int numChannels, int numFrames) noexcept
{
    if (numChannels < 1 || numFrames < 1)
        return;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<T, double> && simd::kLanes < V >> 1)
        if (numChannels >= 2 && channels[0] != channels[1])
        {
            // Every section in use, in signal order, kMaxStages at a time: a section still sees its frames
            // in order, so where the turns end changes nothing.
            Biquad* left[kMaxStages + 1];
            Biquad* right[kMaxStages + 1];
            int n = 0;
            for (int b = 0; b < numBands; ++b)
            {
                EQBand& band = bands[b];
                if (band.mBypass)
                    continue;
                const auto l = inUse (band, 0), r = inUse (band, 1);
                for (int k = 0; k < l.count; ++k)
                {
                    left[n] = l.first + k;
                    right[n] = r.first + k;
                    if (++n == kMaxStages)
                    {
                        processStereo<V> (left, right, n, channels[0], channels[1], numFrames);
                        n = 0;
                    }
                }
            }
            if (n > 0)
                processStereo<V> (left, right, n, channels[0], channels[1], numFrames);
            return;
        }
#endif
    // Band after band, channel after channel: one buffer given twice runs through both channels in turn.
    const int used = numChannels < 2 ? numChannels : 2;
    for (int b = 0; b < numBands; ++b)
    {
        EQBand& band = bands[b];
        if (band.mBypass)
            continue;
        for (int ch = 0; ch < used; ++ch)
        {
            const auto filters = inUse (band, static_cast<std::size_t> (ch));
            for (int k = 0; k < filters.count; ++k)
                filters.first[k].process (channels[ch], numFrames);
        }
    }
}

#if defined(__SSE2__)
template <typename T>
template <typename V>
void EQBand<T>::processStereo (
    Biquad** left, Biquad** right, int n, double* l, double* r, int numFrames) noexcept
{
    constexpr int kSections = SectionLanes<V>::kSections;
    static_assert (kSections <= 2 && kMaxStages % kSections == 0);
    // In pairs of sections an odd count ends in an identity section, whose memories are thrown away.
    Biquad identity {};
    const int loads = (n + kSections - 1) / kSections;
    if (loads * kSections > n)
        left[n] = right[n] = &identity;

    SectionLanes<V> sections[kMaxStages / kSections];
    for (int k = 0; k < loads; ++k)
        sections[k] = SectionLanes<V>::load (left + k * kSections, right + k * kSections);
    // Frames a tile: in pairs, enough that the lagging sections' steps at each end matter little; a block's
    // end in shorter tiles.
    constexpr int kTile = kSections == 1 ? 8 : 64;
    int i = 0;
    for (; i + kTile <= numFrames; i += kTile)
        tile<V, kTile> (sections, loads, l + i, r + i);
    if constexpr (kSections == 2)
        if (i + 32 <= numFrames)
        {
            tile<V, 32> (sections, loads, l + i, r + i);
            i += 32;
        }
    for (; i + 4 <= numFrames; i += 4)
        tile<V, 4> (sections, loads, l + i, r + i);
    for (; i < numFrames; ++i)
        tile<V, 1> (sections, loads, l + i, r + i);
    for (int k = 0; k < loads; ++k)
        sections[k].store (left + k * kSections, right + k * kSections);
}

template <typename T>
template <typename V, int m>
void EQBand<T>::tile (SectionLanes<V>* sections, int n, double* left, double* right) noexcept
{
    using Frame = simd::F64x2; // left in lane 0
    Frame v[m];
    for (int t = 0; t < m; ++t)
        v[t] = Frame::of (left[t], right[t]);
    int k = 0;
    for (; k + 2 <= n; k += 2)
        group<V, m, 2> (sections + k, v);
    if (k < n)
        group<V, m, 1> (sections + k, v);
    for (int t = 0; t < m; ++t)
    {
        left[t] = simd::lane<0> (v[t]);
        right[t] = simd::lane<1> (v[t]);
    }
}

template <typename T>
template <typename V, int m, int g>
void EQBand<T>::group (SectionLanes<V>* sections, simd::F64x2* v) noexcept
{
    using Frame = simd::F64x2;
    constexpr bool kPairs = SectionLanes<V>::kSections == 2;
    // The second section of a register runs `lag` frames behind the first.
    constexpr int lag = kPairs ? std::min (m, 4) : 0;
    // Into a register: the first section's frame and the second's; out of it: the first's output and the
    // second's (one section: its frame and its output twice).
    struct Outputs
    {
        Frame first, second;
    };
    const auto step =
        [](SectionLanes<V> & q, Frame intoFirst, Frame intoSecond) __attribute__ ((always_inline))
    {
        if constexpr (kPairs)
        {
            const V y = q.step (V::of (intoFirst, intoSecond));
            return Outputs { y.low(), y.high() };
        }
        else
        {
            (void)intoSecond;
            const V y = q.step (intoFirst);
            return Outputs { y, y };
        }
    };
    alignas (32) static constexpr double kLaneIndex[] { 0.0, 1.0, 2.0, 3.0 };
    const V laneIndex = simd::load<V> (kLaneIndex);
    const auto firstLanes = laneIndex < V (2.0), secondLanes = laneIndex >= V (2.0);

    // The registers as locals of their own, not an array, so that each stays in vector registers.
    static_assert (g == 1 || g == 2);
    SectionLanes<V> q0 = sections[0], q1 {};
    if constexpr (g > 1)
        q1 = sections[1];
    Frame first0[m], first1[m]; // each register's first outputs, for its second section
    // body (register, its first outputs, how many frames its first section runs behind frame t).
    const auto eachRegister = [&](auto&& body) __attribute__ ((always_inline))
    {
        body (q0, first0, 0);
        if constexpr (g > 1)
            body (q1, first1, lag);
    };
    // At step t a register's first section takes frame t - behind and its second frame t - behind - lag;
    // each register runs its first section as far behind as the register before it its second, and the
    // registers step in order, so a register takes the frame the one before it gave out in the same step.
    const auto both = [&v, step ](SectionLanes<V> & q, Frame * first, int f) __attribute__ ((always_inline))
    {
        const Outputs y = step (q, v[f], kPairs ? first[f - lag] : v[f]);
        if constexpr (kPairs)
            first[f] = y.first;
        v[f - lag] = y.second;
    };
    // At either end of the tile a register may have only one of its sections on a frame: the other keeps
    // its memories.
    const auto some = [&v, step, both, firstLanes, secondLanes ](SectionLanes<V> & q, Frame * first, int f)
        __attribute__ ((always_inline))
    {
        if (f >= lag && f < m)
            both (q, first, f);
        else if (f >= 0 && f < m)
        {
            const SectionLanes<V> before = q;
            first[f] = step (q, v[f], v[f]).first;
            q.keepStepOn (before, firstLanes);
        }
        else if (f - lag >= 0 && f - lag < m)
        {
            const SectionLanes<V> before = q;
            v[f - lag] = step (q, v[f - lag], first[f - lag]).second;
            q.keepStepOn (before, secondLanes);
        }
    };
    constexpr int kLevel = std::min (g * lag, m); // from here on every section has a frame until m
    for (int t = 0; t < kLevel; ++t)
        eachRegister ([&](SectionLanes<V> & q, Frame * first, int behind)
                __attribute__ ((always_inline)) { some (q, first, t - behind); });
    for (int t = kLevel; t < m; ++t)
        eachRegister ([&](SectionLanes<V> & q, Frame * first, int behind)
                __attribute__ ((always_inline)) { both (q, first, t - behind); });
    for (int t = m; t < m + g * lag; ++t)
        eachRegister ([&](SectionLanes<V> & q, Frame * first, int behind)
                __attribute__ ((always_inline)) { some (q, first, t - behind); });
    sections[0] = q0;
    if constexpr (g > 1)
        sections[1] = q1;
}
#endif

template <typename T> bool EQBand<T>::memoriesWithin (double limit) const noexcept
{
    for (std::size_t c = 0; c < 2; ++c)
    {
        if (!mSolo[c].memoriesWithin (limit))
            return false;
        if (mBypass)
            continue;
        const auto filters = inUse (*this, c);
        for (int k = 0; k < filters.count; ++k)
            if (!filters.first[k].memoriesWithin (limit))
                return false;
    }
    return true;
}

template <typename T> void EQBand<T>::clearMemories() noexcept
{
    for (std::size_t c = 0; c < 2; ++c)
    {
        mSingle[c].clearMemories();
        mSolo[c].clearMemories();
        for (auto& section : mCascade[c].sections)
            section.clearMemories();
    }
}

template <typename T>
void EQBand<T>::processSolo (T* const* channels, int numChannels, int numFrames) noexcept
{
    if (numChannels < 1 || numFrames < 1)
        return;
    const double gain = std::pow (10.0, mSettings.gain / 20.0);
    const int used = numChannels < 2 ? numChannels : 2;
    for (int ch = 0; ch < used; ++ch)
        mSolo[static_cast<std::size_t> (ch)].process (channels[ch], numFrames, gain);
}
} // namespace DSPToolkit
