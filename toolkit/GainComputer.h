// SPDX-License-Identifier: GPL-3.0-or-later
// Static gain curves of the dynamics processor: downward expander and compressor with a quadratic knee.
#pragma once

#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace DSPToolkit
{

/** Maps a level in dB to a gain change in dB (<= 0 for ratios of 1 or more). The owner writes the fields;
    it keeps `ratio` away from 0 and `halfKnee` at `knee`/2 (0 whenever `knee` is 0). */
template <typename T> class GainComputer
{
    static_assert (std::is_floating_point_v<T>);

public:
    virtual ~GainComputer() = default;
    /// Gain change in dB for a level in dB, scaled by `amount` and floored at -`range`.
    virtual T calculateAttenuation (const T levelDb) const noexcept = 0;

    T threshold = T (0); ///< dB
    T ratio = T (1);
    T knee = T (0); ///< knee width in dB
    T halfKnee = T (0); ///< dB
    T amount = T (1); ///< factor on the computed gain change
    T range = T (72); ///< largest attenuation in dB
    bool useExpanderSlope = false; ///< slope 1 - ratio (1:ratio expansion) instead of 1/ratio - 1

protected:
    GainComputer() noexcept = default;
    explicit GainComputer (const T thresholdDb) noexcept
        : threshold (thresholdDb)
    {
    }
    GainComputer (const GainComputer&) = default;
    GainComputer& operator= (const GainComputer&) = default;

    T slope() const noexcept { return useExpanderSlope ? T (1) - ratio : T (1) / ratio - T (1); }
    T limit (const T gainDb) const noexcept
    {
        const T g = gainDb * amount;
        return g < -range ? -range : g;
    }

#if defined(__x86_64__)
    /// limit() on four gain changes.
    [[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d limit (__m256d gainDb) const noexcept
    {
        return _mm256_max_pd (_mm256_mul_pd (gainDb, _mm256_set1_pd (double (amount))),
            _mm256_set1_pd (-double (range)));
    }
    /// The knee's quadratic (s/2) · d² / W on four values of d; 0 where W is 0, which has no knee to be in
    /// (the callers mask those lanes), so no lane divides by zero or makes 0 · ∞.
    [[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d kneeCurve (__m256d d) const noexcept
    {
        const double factor = knee != T (0) ? double (slope() * T (0.5) / knee) : 0.0;
        return _mm256_mul_pd (_mm256_mul_pd (d, d), _mm256_set1_pd (factor));
    }
#endif
};

/// Downward expander: no change at or above threshold + halfKnee, slope -s below the knee.
template <typename T> class ExpanderGainComputer final : public GainComputer<T>
{
public:
    ExpanderGainComputer() noexcept
        : GainComputer<T> (T (-72))
    {
    }

    T calculateAttenuation (const T levelDb) const noexcept override
    {
        // The slope (a division for the compressor form) is only worked out where it is needed.
        const T o = levelDb - this->threshold, hk = this->halfKnee;
        if (o >= hk)
            return this->limit (T (0));
        if (o > -hk) // inside the knee, |o| < hk
        {
            const T d = o - hk;
            return this->limit (this->slope() * T (0.5) * d * d / this->knee);
        }
        return this->limit (-this->slope() * o);
    }

#if defined(__x86_64__)
    /// calculateAttenuation() of four levels at once (T = double), for loops built for AVX2 and FMA: each
    /// lane within rounding of the scalar form.
    [[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d calculateAttenuation (
        __m256d levelDb) const noexcept
    {
        const __m256d hk = _mm256_set1_pd (double (this->halfKnee));
        const __m256d o = _mm256_sub_pd (levelDb, _mm256_set1_pd (double (this->threshold)));
        const __m256d atOrAbove = _mm256_cmp_pd (o, hk, _CMP_GE_OQ);
        const __m256d inKnee = _mm256_cmp_pd (o, _mm256_sub_pd (_mm256_setzero_pd(), hk), _CMP_GT_OQ);
        const __m256d straight = _mm256_mul_pd (_mm256_set1_pd (double (-this->slope())), o);
        const __m256d g = _mm256_blendv_pd (straight, this->kneeCurve (_mm256_sub_pd (o, hk)), inKnee);
        return this->limit (_mm256_andnot_pd (atOrAbove, g));
    }
#endif
};

/// Compressor: no change at or below threshold - halfKnee, slope s above the knee.
template <typename T> class CompressorGainComputer final : public GainComputer<T>
{
public:
    CompressorGainComputer() noexcept
        : GainComputer<T> (T (0))
    {
    }

    /// Every level at or below threshold - halfKnee gives the same (no-change) result.
    static constexpr bool kFlatBelowKnee = true;

    T calculateAttenuation (const T levelDb) const noexcept override
    {
        const T o = levelDb - this->threshold, hk = this->halfKnee;
        if (o <= -hk)
            return this->limit (T (0));
        if (o < hk)
        {
            const T d = o + hk;
            return this->limit (this->slope() * T (0.5) * d * d / this->knee);
        }
        return this->limit (this->slope() * o);
    }

#if defined(__x86_64__)
    /// calculateAttenuation() of four levels at once (T = double), for loops built for AVX2 and FMA: each
    /// lane within rounding of the scalar form.
    [[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d calculateAttenuation (
        __m256d levelDb) const noexcept
    {
        const __m256d hk = _mm256_set1_pd (double (this->halfKnee));
        const __m256d o = _mm256_sub_pd (levelDb, _mm256_set1_pd (double (this->threshold)));
        const __m256d atOrBelow = _mm256_cmp_pd (o, _mm256_sub_pd (_mm256_setzero_pd(), hk), _CMP_LE_OQ);
        const __m256d inKnee = _mm256_cmp_pd (o, hk, _CMP_LT_OQ);
        const __m256d straight = _mm256_mul_pd (_mm256_set1_pd (double (this->slope())), o);
        const __m256d g = _mm256_blendv_pd (straight, this->kneeCurve (_mm256_add_pd (o, hk)), inKnee);
        return this->limit (_mm256_andnot_pd (atOrBelow, g));
    }
#endif
};

} // namespace DSPToolkit
