// SPDX-License-Identifier: GPL-3.0-or-later
// One equaliser band: cookbook biquads, Butterworth low/high-pass cascades and a solo band-pass.
#pragma once

#include "toolkit/BiquadDesign.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DSPToolkit
{
struct EQBandSettings
{
    EQBandType type = EQBandType::kPeak;
    double freq = 1000.0;   ///< Hz: corner, or centre of peak, all-pass and solo band-pass; 0 < freq < rate / 2
    double q = 0.707;       ///< > 0; unused by low and high pass
    double gain = 0.0;      ///< dB: shelves and peak, and the output gain of the solo band-pass
    bool bypass = false;
    std::int32_t slope = 1; ///< low and high pass: sections of 12 dB/oct, clamped to 1...4
};

template <typename T>
class EQBand
{
public:
    static_assert (std::is_floating_point_v<T>);

    static constexpr int kMaxSections = 4;

    /// [setup] Hz; takes effect at the next initialise().
    void setSampleRate (double rate) noexcept { mSampleRate = rate; }
    /// [audio] Recomputes every coefficient from the settings; filter memories are kept.
    void initialise (const EQBandSettings& settings) noexcept;
    /// [audio] In place on channels 0 and 1 (when present); more channels are never touched.
    void process (T* const* channels, int numChannels, int numFrames) noexcept;
    /// [audio] The solo band-pass at the band's gain, on channels 0 and 1; ignores kind and bypass.
    void processSolo (T* const* channels, int numChannels, int numFrames) noexcept;
    /// [audio] The same as process() on each of `numBands` bands in turn, but sample by sample through all
    /// of them, so their recurrences overlap. Results are identical to the band-by-band order.
    static void processAll (EQBand* bands, int numBands, T* const* channels, int numChannels,
                            int numFrames) noexcept;
    /** [audio] processAll() built for AVX2 and FMA (call it only where avx2::available()): the sections two
        at a time in one register, the second a few frames behind the first, each a chain of multiply-adds.
        Within rounding of processAll(): the responses' gains make that a few 1e-12 on a full-scale signal
        through steep sections. */
    static void processAllAvx2 (EQBand* bands, int numBands, T* const* channels, int numChannels,
                                int numFrames) noexcept
        requires std::is_same_v<T, double>;
    /// [any, rt-safe] True while every memory of the filters the settings use (the single biquads or the
    /// cascade's sections in use, neither while bypassed, and the solo band-pass) is at most `limit` in
    /// magnitude; a non-finite memory gives false. The other filters hold what they had when last in use.
    bool memoriesWithin (double limit) const noexcept;
    /// [any, rt-safe] Clears every filter memory; settings and coefficients stay.
    void clearMemories() noexcept;

private:
    /// Direct-form-I second-order section; coefficients normalised so that a0 == 1.
    struct Biquad
    {
        double a0 = 1, a1 = 0, a2 = 0, b0 = 1, b1 = 0, b2 = 0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

        bool memoriesWithin (double limit) const noexcept
        {
            return std::abs (x1) <= limit && std::abs (x2) <= limit && std::abs (y1) <= limit
                   && std::abs (y2) <= limit;
        }
        void clearMemories() noexcept { x1 = x2 = y1 = y2 = 0; }
        void setCoefficients (const BiquadCoefficients& k) noexcept
        {
            b0 = k.b0;
            b1 = k.b1;
            b2 = k.b2;
            a1 = k.a1;
            a2 = k.a2;
        }
        void process (T* samples, int numFrames, double outputGain = 1.0) noexcept;
        /// This section on `left` and `right` on the other channel's section, in one loop: the two recurrences
        /// are independent, so they overlap. Each channel's arithmetic is that of process().
        void processPair (Biquad& right, T* leftSamples, T* rightSamples, int numFrames) noexcept;
    };

    struct Cascade
    {
        std::array<Biquad, 4> sections {};
        std::int32_t numSections = 1;
    };

    void designCascades (BiquadAngle w, bool highPass) noexcept;

    static constexpr int kMaxStages = 64;
    /// Every section the bands run, in signal order, left channel's and right channel's; −1 when there could
    /// be more than kMaxStages.
    static int activeSections (EQBand* bands, int numBands, Biquad** left, Biquad** right) noexcept;
#if defined(__SSE2__)
    /// One section of both channels in registers, the left channel in the low lane.
    struct StereoSection
    {
        __m128d b0, b1, b2, a1, a2, x1, x2, y1, y2;
        void load (const Biquad& l, const Biquad& r) noexcept;
        void store (Biquad& l, Biquad& r) const noexcept; ///< the memories only
    };
#endif
#if defined(__x86_64__)
    /** Two successive sections of both channels in one four-lane register: the first section's left and
        right in the low lanes, the second's in the high ones. Lanes of a section that is absent hold the
        identity (b0 = 1, the rest 0), which passes its input unchanged. */
    struct SectionPair
    {
        __m256d b0, b1, b2, a1, a2, x1, x2, y1, y2;
        [[gnu::target ("avx2,fma")]] void load (const Biquad& l, const Biquad& r, const Biquad& nextL,
                                               const Biquad& nextR) noexcept;
        [[gnu::target ("avx2,fma")]] void store (Biquad& l, Biquad& r, Biquad& nextL, Biquad& nextR) const noexcept;

        /** One frame: `frame` into the first section, `later` (an output of the first section some frames
            back) into the second. b2·x2 + b1·x1 + b0·x − a2·y2 − a1·y1: the outputs enter last, the last
            one last, so each frame waits on the one before it for a single multiply-add. */
        [[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d step (__m128d frame, __m128d later) noexcept
        {
            const __m256d x = _mm256_insertf128_pd (_mm256_castpd128_pd256 (frame), later, 1);
            const __m256d y = _mm256_fnmadd_pd (a1, y1,
                _mm256_fnmadd_pd (a2, y2, _mm256_fmadd_pd (b0, x, _mm256_fmadd_pd (b1, x1, _mm256_mul_pd (b2, x2)))));
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
        /// The memories of `before` back where `keep` is clear: a step on the lanes of `keep` only.
        [[gnu::target ("avx2,fma"), gnu::always_inline]] inline void keepStepOn (
            const SectionPair& before, __m256d keep) noexcept
        {
            x1 = _mm256_blendv_pd (before.x1, x1, keep);
            x2 = _mm256_blendv_pd (before.x2, x2, keep);
            y1 = _mm256_blendv_pd (before.y1, y1, keep);
            y2 = _mm256_blendv_pd (before.y2, y2, keep);
        }
    };
    /** m frames of both channels through n pairs, one pair after another. In a pair the second section
        runs a few frames behind the first, on an output the first gave some steps before (so the step
        does not wait on it), and both advance in the same multiply-adds; steps at each end of the tile
        bring them level again. */
    template <int m>
    [[gnu::target ("avx2,fma")]] static void tileAvx2 (SectionPair* pairs, int n, double* left,
                                                      double* right) noexcept;
#endif

    std::array<Biquad, 2> mSingle {};
    std::array<Cascade, 2> mCascade {};
    std::array<Biquad, 2> mSolo {};
    EQBandSettings mSettings {};
    double mSampleRate = 44100.0;
    bool mBypass = false;
    bool mCascadeActive = false;
};

template <typename T>
void EQBand<T>::Biquad::process (T* samples, int numFrames, double outputGain) noexcept
{
    double xm1 = x1, xm2 = x2, ym1 = y1, ym2 = y2;
    for (int i = 0; i < numFrames; ++i)
    {
        const double x = samples[i];
        const double y = b0 * x + b1 * xm1 + b2 * xm2 - a1 * ym1 - a2 * ym2;
        xm2 = xm1;
        xm1 = x;
        ym2 = ym1;
        ym1 = y;
        samples[i] = static_cast<T> (y * outputGain);
    }
    x1 = xm1;
    x2 = xm2;
    y1 = ym1;
    y2 = ym2;
}

template <typename T>
void EQBand<T>::Biquad::processPair (Biquad& right, T* leftSamples, T* rightSamples, int numFrames) noexcept
{
    double lx1 = x1, lx2 = x2, ly1 = y1, ly2 = y2;
    double rx1 = right.x1, rx2 = right.x2, ry1 = right.y1, ry2 = right.y2;
    const double rb0 = right.b0, rb1 = right.b1, rb2 = right.b2, ra1 = right.a1, ra2 = right.a2;
    for (int i = 0; i < numFrames; ++i)
    {
        const double xl = leftSamples[i], xr = rightSamples[i];
        const double yl = b0 * xl + b1 * lx1 + b2 * lx2 - a1 * ly1 - a2 * ly2;
        const double yr = rb0 * xr + rb1 * rx1 + rb2 * rx2 - ra1 * ry1 - ra2 * ry2;
        lx2 = lx1;
        lx1 = xl;
        ly2 = ly1;
        ly1 = yl;
        rx2 = rx1;
        rx1 = xr;
        ry2 = ry1;
        ry1 = yr;
        leftSamples[i] = static_cast<T> (yl);
        rightSamples[i] = static_cast<T> (yr);
    }
    x1 = lx1;
    x2 = lx2;
    y1 = ly1;
    y2 = ly2;
    right.x1 = rx1;
    right.x2 = rx2;
    right.y1 = ry1;
    right.y2 = ry2;
}

template <typename T>
void EQBand<T>::initialise (const EQBandSettings& settings) noexcept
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
        default:        // an unknown kind keeps the previous coefficients
            break;
    }

    const BiquadCoefficients solo = designBandPass (w, settings.q);
    for (auto& bq : mSolo)
        bq.setCoefficients (solo);
}

template <typename T>
void EQBand<T>::designCascades (BiquadAngle w, bool highPass) noexcept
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

template <typename T>
void EQBand<T>::process (T* const* channels, int numChannels, int numFrames) noexcept
{
    if (numChannels < 1 || numFrames < 1 || mBypass)
        return;
    const int used = std::min (numChannels, 2);
    if (used == 2 && channels[0] != channels[1]) // one buffer given twice runs through both in turn
    {
        if (mCascadeActive)
            for (int k = 0; k < mCascade[0].numSections; ++k)
                mCascade[0].sections[static_cast<std::size_t> (k)].processPair (
                    mCascade[1].sections[static_cast<std::size_t> (k)], channels[0], channels[1], numFrames);
        else
            mSingle[0].processPair (mSingle[1], channels[0], channels[1], numFrames);
        return;
    }
    for (int ch = 0; ch < used; ++ch)
    {
        if (mCascadeActive)
        {
            auto& cascade = mCascade[static_cast<std::size_t> (ch)];
            for (int k = 0; k < cascade.numSections; ++k)
                cascade.sections[static_cast<std::size_t> (k)].process (channels[ch], numFrames);
        }
        else
            mSingle[static_cast<std::size_t> (ch)].process (channels[ch], numFrames);
    }
}

template <typename T>
int EQBand<T>::activeSections (EQBand* bands, int numBands, Biquad** left, Biquad** right) noexcept
{
    int n = 0;
    for (int b = 0; b < numBands && n + kMaxSections <= kMaxStages; ++b)
    {
        EQBand& band = bands[b];
        if (band.mBypass)
            continue;
        if (band.mCascadeActive)
            for (int k = 0; k < band.mCascade[0].numSections; ++k, ++n)
            {
                left[n] = &band.mCascade[0].sections[static_cast<std::size_t> (k)];
                right[n] = &band.mCascade[1].sections[static_cast<std::size_t> (k)];
            }
        else
        {
            left[n] = &band.mSingle[0];
            right[n] = &band.mSingle[1];
            ++n;
        }
    }
    return n + kMaxSections > kMaxStages ? -1 : n;
}

#if defined(__SSE2__)
template <typename T>
void EQBand<T>::StereoSection::load (const Biquad& l, const Biquad& r) noexcept
{
    b0 = _mm_set_pd (r.b0, l.b0);
    b1 = _mm_set_pd (r.b1, l.b1);
    b2 = _mm_set_pd (r.b2, l.b2);
    a1 = _mm_set_pd (r.a1, l.a1);
    a2 = _mm_set_pd (r.a2, l.a2);
    x1 = _mm_set_pd (r.x1, l.x1);
    x2 = _mm_set_pd (r.x2, l.x2);
    y1 = _mm_set_pd (r.y1, l.y1);
    y2 = _mm_set_pd (r.y2, l.y2);
}

template <typename T>
void EQBand<T>::StereoSection::store (Biquad& l, Biquad& r) const noexcept
{
    _mm_storel_pd (&l.x1, x1);
    _mm_storeh_pd (&r.x1, x1);
    _mm_storel_pd (&l.x2, x2);
    _mm_storeh_pd (&r.x2, x2);
    _mm_storel_pd (&l.y1, y1);
    _mm_storeh_pd (&r.y1, y1);
    _mm_storel_pd (&l.y2, y2);
    _mm_storeh_pd (&r.y2, y2);
}
#endif

template <typename T>
void EQBand<T>::processAll (EQBand* bands, int numBands, T* const* channels, int numChannels,
                            int numFrames) noexcept
{
#if defined(__SSE2__)
    if constexpr (std::is_same_v<T, double>)
    {
        if (numChannels >= 2 && numFrames >= 1 && channels[0] != channels[1])
        {
            // Every active section of every band, left and right side by side in one register. Each lane
            // does exactly the arithmetic of process() for its channel, in the same order.
            Biquad* left[kMaxStages];
            Biquad* right[kMaxStages];
            const int n = activeSections (bands, numBands, left, right);
            if (n < 0) // more bands than fit: the plain path
            {
                for (int b = 0; b < numBands; ++b)
                    bands[b].process (channels, numChannels, numFrames);
                return;
            }
            if (n == 0)
                return;

            StereoSection st[kMaxStages];
            for (int k = 0; k < n; ++k)
                st[k].load (*left[k], *right[k]);
            double* const l0 = channels[0];
            double* const r0 = channels[1];
            // A few frames at a time through each section, its memories in registers for them; a section
            // still sees its frames in order, so this is the frame-by-frame result.
            const auto tile = [&st, n, l0, r0] (const int i0, auto frames)
            {
                constexpr int m = decltype (frames)::value;
                __m128d v[m];
                for (int t = 0; t < m; ++t)
                    v[t] = _mm_set_pd (r0[i0 + t], l0[i0 + t]);
                for (int k = 0; k < n; ++k)
                {
                    StereoSection& q = st[k];
                    const __m128d b0 = q.b0, b1 = q.b1, b2 = q.b2, a1 = q.a1, a2 = q.a2;
                    __m128d x1 = q.x1, x2 = q.x2, y1 = q.y1, y2 = q.y2;
                    for (int t = 0; t < m; ++t)
                    {
                        const __m128d x = v[t];
                        // b0·x + b1·x1 + b2·x2 − a1·y1 − a2·y2, left to right
                        const __m128d y = _mm_sub_pd (
                            _mm_sub_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (b0, x), _mm_mul_pd (b1, x1)),
                                                    _mm_mul_pd (b2, x2)),
                                        _mm_mul_pd (a1, y1)),
                            _mm_mul_pd (a2, y2));
                        x2 = x1;
                        x1 = x;
                        y2 = y1;
                        y1 = y;
                        v[t] = y;
                    }
                    q.x1 = x1;
                    q.x2 = x2;
                    q.y1 = y1;
                    q.y2 = y2;
                }
                for (int t = 0; t < m; ++t)
                {
                    _mm_storel_pd (l0 + i0 + t, v[t]);
                    _mm_storeh_pd (r0 + i0 + t, v[t]);
                }
            };
            constexpr int kTile = 8;
            int i = 0;
            for (; i + kTile <= numFrames; i += kTile)
                tile (i, std::integral_constant<int, kTile> {});
            for (; i < numFrames; ++i)
                tile (i, std::integral_constant<int, 1> {});
            for (int k = 0; k < n; ++k)
                st[k].store (*left[k], *right[k]);
            return;
        }
    }
#endif
    for (int b = 0; b < numBands; ++b)
        bands[b].process (channels, numChannels, numFrames);
}

#if defined(__x86_64__)
template <typename T>
void EQBand<T>::SectionPair::load (const Biquad& l, const Biquad& r, const Biquad& nextL,
                                   const Biquad& nextR) noexcept
{
    const Biquad* const sections[4] = { &l, &r, &nextL, &nextR };
    alignas (32) double lane[4];
    const auto lanes = [&] (double Biquad::*field) -> const double*
    {
        for (int i = 0; i < 4; ++i)
            lane[i] = sections[i]->*field;
        return lane;
    };
    b0 = _mm256_load_pd (lanes (&Biquad::b0));
    b1 = _mm256_load_pd (lanes (&Biquad::b1));
    b2 = _mm256_load_pd (lanes (&Biquad::b2));
    a1 = _mm256_load_pd (lanes (&Biquad::a1));
    a2 = _mm256_load_pd (lanes (&Biquad::a2));
    x1 = _mm256_load_pd (lanes (&Biquad::x1));
    x2 = _mm256_load_pd (lanes (&Biquad::x2));
    y1 = _mm256_load_pd (lanes (&Biquad::y1));
    y2 = _mm256_load_pd (lanes (&Biquad::y2));
}

template <typename T>
void EQBand<T>::SectionPair::store (Biquad& l, Biquad& r, Biquad& nextL, Biquad& nextR) const noexcept
{
    Biquad* const sections[4] = { &l, &r, &nextL, &nextR };
    alignas (32) double lane[4];
    const auto put = [&] (double Biquad::*field)
    {
        for (int i = 0; i < 4; ++i)
            sections[i]->*field = lane[i];
    };
    _mm256_store_pd (lane, x1);
    put (&Biquad::x1);
    _mm256_store_pd (lane, x2);
    put (&Biquad::x2);
    _mm256_store_pd (lane, y1);
    put (&Biquad::y1);
    _mm256_store_pd (lane, y2);
    put (&Biquad::y2);
}

template <typename T>
template <int m>
void EQBand<T>::tileAvx2 (SectionPair* pairs, int n, double* left, double* right) noexcept
{
    // The second section of a pair runs `lag` frames behind the first.
    constexpr int lag = m < 3 ? m : 3;
    __m128d v[m], first[m];
    for (int t = 0; t < m; ++t)
        v[t] = _mm_set_pd (right[t], left[t]);
    const __m256d lowLanes = _mm256_castsi256_pd (_mm256_set_epi64x (0, 0, -1, -1));
    const __m256d highLanes = _mm256_castsi256_pd (_mm256_set_epi64x (-1, -1, 0, 0));
    for (int k = 0; k < n; ++k)
    {
        SectionPair q = pairs[k];
        // The first frames on the first section only: the second keeps its memories.
        for (int t = 0; t < lag; ++t)
        {
            const SectionPair before = q;
            first[t] = _mm256_castpd256_pd128 (q.step (v[t], v[t]));
            q.keepStepOn (before, lowLanes);
        }
        for (int t = lag; t < m; ++t)
        {
            const __m256d y = q.step (v[t], first[t - lag]);
            first[t] = _mm256_castpd256_pd128 (y);
            v[t - lag] = _mm256_extractf128_pd (y, 1);
        }
        // The last frames on the second section only.
        for (int t = m - lag; t < m; ++t)
        {
            const SectionPair before = q;
            v[t] = _mm256_extractf128_pd (q.step (v[t], first[t]), 1);
            q.keepStepOn (before, highLanes);
        }
        pairs[k] = q;
    }
    for (int t = 0; t < m; ++t)
    {
        _mm_storel_pd (left + t, v[t]);
        _mm_storeh_pd (right + t, v[t]);
    }
}

template <typename T>
void EQBand<T>::processAllAvx2 (EQBand* bands, int numBands, T* const* channels, int numChannels,
                                int numFrames) noexcept
    requires std::is_same_v<T, double>
{
    if (!(numChannels >= 2 && numFrames >= 1 && channels[0] != channels[1]))
    {
        processAll (bands, numBands, channels, numChannels, numFrames);
        return;
    }
    Biquad* left[kMaxStages + 1];
    Biquad* right[kMaxStages + 1];
    const int n = activeSections (bands, numBands, left, right);
    if (n <= 0)
    {
        if (n < 0)
            processAll (bands, numBands, channels, numChannels, numFrames);
        return;
    }
    // An odd count ends in an identity section, whose memories are thrown away.
    Biquad identity;
    left[n] = right[n] = &identity;
    const int pairs = (n + 1) / 2;
    SectionPair st[kMaxStages / 2];
    for (int k = 0; k < pairs; ++k)
        st[k].load (*left[2 * k], *right[2 * k], *left[2 * k + 1], *right[2 * k + 1]);
    double* const l0 = channels[0];
    double* const r0 = channels[1];
    constexpr int kTile = 32;
    int i = 0;
    for (; i + kTile <= numFrames; i += kTile)
        tileAvx2<kTile> (st, pairs, l0 + i, r0 + i);
    for (; i + 4 <= numFrames; i += 4)
        tileAvx2<4> (st, pairs, l0 + i, r0 + i);
    for (; i < numFrames; ++i)
        tileAvx2<1> (st, pairs, l0 + i, r0 + i);
    for (int k = 0; k < pairs; ++k)
        st[k].store (*left[2 * k], *right[2 * k], *left[2 * k + 1], *right[2 * k + 1]);
}
#endif

template <typename T>
bool EQBand<T>::memoriesWithin (double limit) const noexcept
{
    const auto within = [limit] (const Biquad& bq) { return bq.memoriesWithin (limit); };
    for (std::size_t c = 0; c < 2; ++c)
    {
        if (!within (mSolo[c]))
            return false;
        if (mBypass)
            continue;
        const auto& cascade = mCascade[c];
        const bool inUse = mCascadeActive
            ? std::all_of (cascade.sections.begin(), cascade.sections.begin() + cascade.numSections, within)
            : within (mSingle[c]);
        if (!inUse)
            return false;
    }
    return true;
}

template <typename T>
void EQBand<T>::clearMemories() noexcept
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
    const int used = std::min (numChannels, 2);
    for (int ch = 0; ch < used; ++ch)
        mSolo[static_cast<std::size_t> (ch)].process (channels[ch], numFrames, gain);
}
} // namespace DSPToolkit
