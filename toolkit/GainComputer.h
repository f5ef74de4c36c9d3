// SPDX-License-Identifier: GPL-3.0-or-later
// Static gain curves of the dynamics processor: downward expander and compressor with a quadratic knee.
#pragma once

#include "toolkit/simd/Lanes.h"

#include <type_traits>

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

    /** The curve's settings on every lane of V (T itself, or a lane type on double), for loops that run
        the curve on many levels: made once, they keep its division out of the loop. */
    template <typename V> struct Shape
    {
        V threshold, halfKnee, knee, slope, amount, range;
        V kneeFactor; ///< (s/2) / W, or 0 where W is 0 (lane types only)

        /// The gain change g scaled by `amount` and floored at -`range`. The scalar keeps g where it is NaN,
        /// the lanes take the floor there (their form of the floor).
        [[gnu::always_inline]] V limit (const V gainDb) const noexcept
        {
            const V g = gainDb * amount;
            if constexpr (std::is_floating_point_v<V>)
                return g < -range ? -range : g;
            else
                return simd::max (g, -range);
        }
        /// The knee's quadratic (s/2) · d² / W on each lane; 0 where W is 0, which has no knee to be in (the
        /// callers mask those lanes), so no lane divides by zero or makes 0 · ∞.
        [[gnu::always_inline]] V kneeCurve (const V d) const noexcept { return d * d * kneeFactor; }
    };
    /// The fields as a Shape on V.
    template <typename V> Shape<V> shape() const noexcept
    {
        const T s = slope();
        Shape<V> shaped { threshold, halfKnee, knee, s, amount, range, T (0) };
        if constexpr (!std::is_floating_point_v<V>)
            shaped.kneeFactor = knee != T (0) ? double (s * T (0.5) / knee) : 0.0;
        return shaped;
    }

protected:
    GainComputer() noexcept = default;
    explicit GainComputer (const T thresholdDb) noexcept
        : threshold (thresholdDb)
    {
    }
    GainComputer (const GainComputer&) = default;
    GainComputer& operator= (const GainComputer&) = default;

    [[gnu::always_inline]] T slope() const noexcept
    {
        return useExpanderSlope ? T (1) - ratio : T (1) / ratio - T (1);
    }
};

/// Downward expander: no change at or above threshold + halfKnee, slope -s below the knee.
template <typename T> class ExpanderGainComputer final : public GainComputer<T>
{
public:
    using Shape = typename GainComputer<T>::template Shape<T>;
    template <typename V> using ShapeOf = typename GainComputer<T>::template Shape<V>;

    ExpanderGainComputer() noexcept
        : GainComputer<T> (T (-72))
    {
    }

    T calculateAttenuation (const T levelDb) const noexcept override
    {
        return attenuation (this->template shape<T>(), levelDb);
    }

    /// calculateAttenuation() of the curve s gives.
    [[gnu::always_inline]] static T attenuation (const Shape& s, const T levelDb) noexcept
    {
        const T o = levelDb - s.threshold, hk = s.halfKnee;
        if (o >= hk)
            return s.limit (T (0));
        if (o > -hk) // inside the knee, |o| < hk
        {
            const T d = o - hk;
            return s.limit (s.slope * T (0.5) * d * d / s.knee);
        }
        return s.limit (-s.slope * o);
    }

    /// attenuation() on each lane of a lane type (T = double), without branches: each lane within rounding
    /// of the scalar form (the knee's factor is formed once).
    template <typename V>
    requires (!std::is_floating_point_v<V>) [[gnu::always_inline]] static V
        attenuation (const ShapeOf<V>& s, const V levelDb) noexcept
    {
        const V hk = s.halfKnee;
        const V o = levelDb - s.threshold;
        const auto atOrAbove = o >= hk;
        const auto inKnee = o > V (0.0) - hk;
        const V straight = -s.slope * o;
        const V g = simd::select (inKnee, s.kneeCurve (o - hk), straight);
        return s.limit (simd::select (atOrAbove, V (0.0), g));
    }
};

/// Compressor: no change at or below threshold - halfKnee, slope s above the knee.
template <typename T> class CompressorGainComputer final : public GainComputer<T>
{
public:
    using Shape = typename GainComputer<T>::template Shape<T>;
    template <typename V> using ShapeOf = typename GainComputer<T>::template Shape<V>;

    CompressorGainComputer() noexcept
        : GainComputer<T> (T (0))
    {
    }

    /// Every level at or below threshold - halfKnee gives the same (no-change) result.
    static constexpr bool kFlatBelowKnee = true;

    T calculateAttenuation (const T levelDb) const noexcept override
    {
        return attenuation (this->template shape<T>(), levelDb);
    }

    /// calculateAttenuation() of the curve s gives.
    [[gnu::always_inline]] static T attenuation (const Shape& s, const T levelDb) noexcept
    {
        const T o = levelDb - s.threshold, hk = s.halfKnee;
        if (o <= -hk)
            return s.limit (T (0));
        if (o < hk)
        {
            const T d = o + hk;
            return s.limit (s.slope * T (0.5) * d * d / s.knee);
        }
        return s.limit (s.slope * o);
    }

    /// attenuation() on each lane of a lane type (T = double), without branches: each lane within rounding
    /// of the scalar form (the knee's factor is formed once).
    template <typename V>
    requires (!std::is_floating_point_v<V>) [[gnu::always_inline]] static V
        attenuation (const ShapeOf<V>& s, const V levelDb) noexcept
    {
        const V hk = s.halfKnee;
        const V o = levelDb - s.threshold;
        const auto atOrBelow = o <= V (0.0) - hk;
        const auto inKnee = o < hk;
        const V straight = s.slope * o;
        const V g = simd::select (inKnee, s.kneeCurve (o + hk), straight);
        return s.limit (simd::select (atOrBelow, V (0.0), g));
    }
};

} // namespace DSPToolkit
