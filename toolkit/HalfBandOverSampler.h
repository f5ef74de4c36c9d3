// SPDX-License-Identifier: GPL-3.0-or-later
// 2x up/down conversion with a polyphase IIR half-band filter built from two all-pass paths.
#pragma once

#include "toolkit/MultiChannelBuffer.h"
#include "toolkit/simd/Lanes.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace DSPToolkit
{
namespace HalfBandCoefs
{
/// 8 all-pass coefficients, path A at even and path B at odd indices: about 94.8 dB stop-band rejection
/// from 0.27 of the doubled rate, transition band centred on the base-rate Nyquist frequency.
inline constexpr double C94[8] { 0.0440760939561554, 0.16209555156378622, 0.3205767860699059,
    0.48526821501990786, 0.6340200578742913, 0.7590285556101601, 0.8629928342717518, 0.9547836337311687 };
} // namespace HalfBandCoefs

namespace detail
{
/** One first-order all-pass section (c + z^-1) / (1 + c z^-1) on x, from its last output and its last input:
    (x − y_prev)·c + x_prev in the plain form. */
template <typename V>
[[gnu::always_inline]] inline V allPassSection (V x, V previousOutput, V previousInput, V c) noexcept
{
    if constexpr (!std::is_floating_point_v<V>)
        if constexpr (simd::LaneTraits<V>::kFused)
            // The AVX2 form: (c·x + x_prev) − c·y_prev, so an output waits on the last one for a single
            // multiply-add.
            return simd::fnma (c, previousOutput, simd::fma (c, x, previousInput));
    return (x - previousOutput) * c + previousInput;
}

/** One channel's half-band state. Stages 0 and 1 hold the previous input of path A and path B; stage k + 2
    holds coefficient c_k and that section's last output. Path A is the even stages, path B the odd ones. */
template <typename T, std::size_t N> struct HalfBandFilter
{
    static_assert (std::is_floating_point_v<T>);
    static_assert (N >= 2 && N % 2 == 0, "two paths of equal length");

    struct Stage
    {
        T coefficient {};
        T memory {};
    };
    std::array<Stage, N + 2> stages {};

    /// Runs one sample through path 0 (A) or 1 (B), its sections in turn.
    template <std::size_t Path> [[gnu::always_inline]] T processPath (T x) noexcept
    {
        T previousInput = stages[Path].memory;
        stages[Path].memory = x;
        for (std::size_t s = Path + 2; s < N + 2; s += 2)
        {
            const T previousOutput = stages[s].memory;
            x = allPassSection (x, previousOutput, previousInput, stages[s].coefficient);
            previousInput = previousOutput; // this section's last output is the next one's last input
            stages[s].memory = x;
        }
        return x;
    }
};

#if defined(__SSE2__)
/** Both paths of two channels' HalfBandFilter in registers of V, lane 2p + c of them holding path p (0: A,
    1: B) of channel c: an F64x2 register for each path, or one F64x4 for both. Each lane runs the
    operations of allPassSection() on V. */
template <typename V, std::size_t N> struct HalfBandStereo
{
    static constexpr int kRegisters = 4 / simd::kLanes<V>;
    static constexpr std::size_t kSections = N / 2;
    V coefficient[kRegisters][kSections], memory[kRegisters][kSections], input[kRegisters];

    struct Paths
    {
        simd::F64x2 a, b; ///< left in lane 0
    };

    [[gnu::always_inline]] void load (
        const HalfBandFilter<double, N>& left, const HalfBandFilter<double, N>& right) noexcept
    {
        const auto lanes = [&](int r, std::size_t stage, double HalfBandFilter<double, N>::Stage::*field)
            __attribute__ ((always_inline))
        {
            alignas (32) double lane[simd::kLanes<V>];
            for (int i = 0; i < simd::kLanes<V>; ++i)
            {
                const int g = r * simd::kLanes<V> + i;
                lane[i] = (g % 2 == 0 ? left : right).stages[stage + static_cast<std::size_t> (g / 2)].*field;
            }
            return simd::load<V> (lane);
        };
        for (int r = 0; r < kRegisters; ++r)
        {
            input[r] = lanes (r, 0, &HalfBandFilter<double, N>::Stage::memory);
            for (std::size_t k = 0; k < kSections; ++k)
            {
                coefficient[r][k] = lanes (r, 2 * k + 2, &HalfBandFilter<double, N>::Stage::coefficient);
                memory[r][k] = lanes (r, 2 * k + 2, &HalfBandFilter<double, N>::Stage::memory);
            }
        }
    }
    [[gnu::always_inline]] void store (
        HalfBandFilter<double, N>& left, HalfBandFilter<double, N>& right) const noexcept
    {
        const auto put = [&](int r, std::size_t stage, V v) __attribute__ ((always_inline))
        {
            alignas (32) double lane[simd::kLanes<V>];
            simd::store (lane, v);
            for (int i = 0; i < simd::kLanes<V>; ++i)
            {
                const int g = r * simd::kLanes<V> + i;
                (g % 2 == 0 ? left : right).stages[stage + static_cast<std::size_t> (g / 2)].memory = lane[i];
            }
        };
        for (int r = 0; r < kRegisters; ++r)
        {
            put (r, 0, input[r]);
            for (std::size_t k = 0; k < kSections; ++k)
                put (r, 2 * k + 2, memory[r][k]);
        }
    }
    /// Path A on `a` and path B on `b`, both channels; their outputs in the same places.
    [[gnu::always_inline]] Paths process (simd::F64x2 a, simd::F64x2 b) noexcept
    {
        if constexpr (kRegisters == 2)
            return { path (0, a), path (1, b) };
        else
        {
            const V y = path (0, V::of (a, b));
            return { y.low(), y.high() };
        }
    }

private:
    [[gnu::always_inline]] V path (int r, V x) noexcept
    {
        V previousInput = input[r];
        input[r] = x;
        // Unrolled, so that the memories stay in registers for the whole block: a memory kept in the
        // object would add a store and a load to each section's recursion.
#pragma GCC unroll 16
        for (std::size_t k = 0; k < kSections; ++k)
        {
            const V previousOutput = memory[r][k];
            x = allPassSection (x, previousOutput, previousInput, coefficient[r][k]);
            previousInput = previousOutput;
            memory[r][k] = x;
        }
        return x;
    }
};
#endif
} // namespace detail

/** Doubles and halves the rate of a block. The channel count is fixed at construction. */
template <typename T, std::size_t N> class HalfBandOverSampler
{
public:
    static_assert (std::is_floating_point_v<T>);

#if defined(__SSE2__)
    /// The lane type of the plain form: both channels in one SSE2 register.
    using PlainLanes = simd::F64x2;
#else
    using PlainLanes = double;
#endif

    /// [setup] Copies N coefficients; all memories start at 0.
    HalfBandOverSampler (std::size_t numChannels, const T* coefficients);
    HalfBandOverSampler (const HalfBandOverSampler&) = delete;
    HalfBandOverSampler& operator= (const HalfBandOverSampler&) = delete;

    /** [audio] in: n frames per channel; out must already hold as many channels as this has, of 2n frames.
        In the form of the lane type V:
        - `double`: each channel on its own, the reference;
        - `simd::F64x2`, the plain form: both channels in one register, a path at a time; the bits of
       `double`;
        - `simd::F64x4`, the AVX2 form (only in code built for AVX2 and FMA): both paths of both channels in
          one register, each section a chain of fused multiply-adds; within rounding of the plain form.
        Other than two channels of doubles runs as `double` in every form. */
    template <typename V = PlainLanes>
    void upsample (const IMultiChannelBufferBase<T>& in, IMultiChannelBufferBase<T>& out) noexcept;
    /// [audio] n = out's frame count; in must hold as many channels as this has, of 2n frames. V as for
    /// upsample().
    template <typename V = PlainLanes>
    void downsample (const IMultiChannelBufferBase<T>& in, IMultiChannelBufferBase<T>& out) noexcept;
    /// [any, rt-safe] Clears every memory; the coefficients stay.
    void reset() noexcept;

private:
    using Filter = detail::HalfBandFilter<T, N>;
#if defined(__SSE2__)
    /// frame (filter, j) for j < n, on both channels' filters (mUp or mDown) loaded into registers of V.
    template <typename V, typename Frame>
    static void processStereo (std::vector<Filter>& filters, std::size_t n, Frame&& frame) noexcept
    {
        detail::HalfBandStereo<V, N> filter;
        filter.load (filters[0], filters[1]);
        for (std::size_t j = 0; j < n; ++j)
            frame (filter, j);
        filter.store (filters[0], filters[1]);
    }
#endif
    std::vector<Filter> mUp, mDown;
};

template <typename T, std::size_t N>
HalfBandOverSampler<T, N>::HalfBandOverSampler (std::size_t numChannels, const T* coefficients)
{
    Filter prototype;
    for (std::size_t k = 0; k < N; ++k)
        prototype.stages[k + 2].coefficient = coefficients[k];
    mUp.assign (numChannels, prototype);
    mDown.assign (numChannels, prototype);
}

template <typename T, std::size_t N>
template <typename V>
void HalfBandOverSampler<T, N>::upsample (
    const IMultiChannelBufferBase<T>& in, IMultiChannelBufferBase<T>& out) noexcept
{
    const std::size_t n = in.getNumSamples();
    const std::size_t channels = mUp.size();
    if (channels == 0 || n == 0)
        return;
    assert (in.getNumChannels() >= channels && out.getNumChannels() >= channels);
    assert (out.getNumSamples() >= 2 * n);

#if defined(__SSE2__)
    if constexpr (std::is_same_v<T, double> && simd::kLanes < V >> 1)
        if (channels == 2)
        {
            const double *srcL = in[0], *srcR = in[1];
            double *dstL = out[0], *dstR = out[1];
            processStereo<V> (mUp, n,
                [=] (auto& filter, std::size_t j)
                {
                    // Both paths take the same frame; A gives out[2j], B out[2j + 1].
                    const auto frame = simd::F64x2::of (srcL[j], srcR[j]);
                    const auto y = filter.process (frame, frame);
                    simd::store (dstL + 2 * j, simd::interleaveLow (y.a, y.b));
                    simd::store (dstR + 2 * j, simd::interleaveHigh (y.a, y.b));
                });
            return;
        }
#endif
    for (std::size_t i = 0; i < channels; ++i)
    {
        const T* src = in[i];
        T* dst = out[i];
        Filter filter = mUp[i]; // a local copy keeps the state in registers for the loop
        for (std::size_t j = 0; j < n; ++j)
        {
            const T x = src[j];
            dst[2 * j] = filter.template processPath<0> (x);
            dst[2 * j + 1] = filter.template processPath<1> (x);
        }
        mUp[i] = filter;
    }
}

template <typename T, std::size_t N>
template <typename V>
void HalfBandOverSampler<T, N>::downsample (
    const IMultiChannelBufferBase<T>& in, IMultiChannelBufferBase<T>& out) noexcept
{
    const std::size_t n = out.getNumSamples();
    const std::size_t channels = mDown.size();
    if (channels == 0 || n == 0)
        return;
    assert (in.getNumChannels() >= channels && out.getNumChannels() >= channels);
    assert (in.getNumSamples() >= 2 * n);

#if defined(__SSE2__)
    if constexpr (std::is_same_v<T, double> && simd::kLanes < V >> 1)
        if (channels == 2)
        {
            const double *srcL = in[0], *srcR = in[1];
            double *dstL = out[0], *dstR = out[1];
            processStereo<V> (mDown, n,
                [=] (auto& filter, std::size_t j)
                {
                    // Path A takes the odd sample, path B the even one; out[j] = (A + B) / 2.
                    const auto l = simd::load<simd::F64x2> (srcL + 2 * j),
                               r = simd::load<simd::F64x2> (srcR + 2 * j);
                    const auto y = filter.process (simd::interleaveHigh (l, r), simd::interleaveLow (l, r));
                    const simd::F64x2 sum = simd::F64x2 (0.5) * (y.a + y.b);
                    dstL[j] = simd::lane<0> (sum);
                    dstR[j] = simd::lane<1> (sum);
                });
            return;
        }
#endif
    for (std::size_t i = 0; i < channels; ++i)
    {
        const T* src = in[i];
        T* dst = out[i];
        Filter filter = mDown[i];
        for (std::size_t j = 0; j < n; ++j)
        {
            const T a = filter.template processPath<0> (src[2 * j + 1]);
            const T b = filter.template processPath<1> (src[2 * j]);
            dst[j] = T (0.5) * (a + b);
        }
        mDown[i] = filter;
    }
}

template <typename T, std::size_t N> void HalfBandOverSampler<T, N>::reset() noexcept
{
    for (auto* filters : { &mUp, &mDown })
        for (auto& filter : *filters)
            for (auto& stage : filter.stages)
                stage.memory = T (0);
}
} // namespace DSPToolkit
