// SPDX-License-Identifier: GPL-3.0-or-later
// 2x up/down conversion with a polyphase IIR half-band filter built from two all-pass paths.
#pragma once

#include "toolkit/MultiChannelBuffer.h"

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
                                 0.48526821501990786, 0.6340200578742913, 0.7590285556101601,
                                 0.8629928342717518, 0.9547836337311687 };
} // namespace HalfBandCoefs

namespace detail
{
/** One channel's half-band state. Stages 0 and 1 hold the previous input of path A and path B; stage k + 2
    holds coefficient c_k and that section's last output. Path A is the even stages, path B the odd ones. */
template <typename T, std::size_t N>
struct HalfBandFilter
{
    static_assert (std::is_floating_point_v<T>);
    static_assert (N >= 2 && N % 2 == 0, "two paths of equal length");

    struct Stage
    {
        T coefficient {};
        T memory {};
    };
    std::array<Stage, N + 2> stages {};

    /// Runs one sample through path 0 (A) or 1 (B): first-order all-pass sections (c + z^-1) / (1 + c z^-1).
    template <std::size_t Path>
    T processPath (T x) noexcept
    {
        T previousInput = stages[Path].memory;
        stages[Path].memory = x;
        for (std::size_t s = Path + 2; s < N + 2; s += 2)
        {
            const T previousOutput = stages[s].memory;
            const T y = (x - previousOutput) * stages[s].coefficient + previousInput;
            previousInput = previousOutput;     // this section's last output is the next one's last input
            stages[s].memory = y;
            x = y;
        }
        return x;
    }
};
} // namespace detail

/** Doubles and halves the rate of a block. The channel count is fixed at construction. */
template <typename T, std::size_t N>
class HalfBandOverSampler
{
public:
    static_assert (std::is_floating_point_v<T>);

    /// [setup] Copies N coefficients; all memories start at 0.
    HalfBandOverSampler (std::size_t numChannels, const T* coefficients);
    HalfBandOverSampler (const HalfBandOverSampler&) = delete;
    HalfBandOverSampler& operator= (const HalfBandOverSampler&) = delete;

    /// [audio] in: n frames per channel; out must already hold as many channels as this has, of 2n frames.
    void upsample (const IMultiChannelBufferBase<T>& in, IMultiChannelBufferBase<T>& out) noexcept;
    /// [audio] n = out's frame count; in must hold as many channels as this has, of 2n frames.
    void downsample (const IMultiChannelBufferBase<T>& in, IMultiChannelBufferBase<T>& out) noexcept;
    /// [any, rt-safe] Clears every memory; the coefficients stay.
    void reset() noexcept;

private:
    using Filter = detail::HalfBandFilter<T, N>;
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
void HalfBandOverSampler<T, N>::upsample (const IMultiChannelBufferBase<T>& in,
                                          IMultiChannelBufferBase<T>& out) noexcept
{
    const std::size_t n = in.getNumSamples();
    if (mUp.empty() || n == 0)
        return;
    assert (in.getNumChannels() >= mUp.size() && out.getNumChannels() >= mUp.size());
    assert (out.getNumSamples() >= 2 * n);

    for (std::size_t i = 0; i < mUp.size(); ++i)
    {
        const T* src = in[i];
        T* dst = out[i];
        Filter filter = mUp[i];                  // a local copy keeps the state in registers for the loop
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
void HalfBandOverSampler<T, N>::downsample (const IMultiChannelBufferBase<T>& in,
                                            IMultiChannelBufferBase<T>& out) noexcept
{
    const std::size_t n = out.getNumSamples();
    if (mDown.empty() || n == 0)
        return;
    assert (in.getNumChannels() >= mDown.size() && out.getNumChannels() >= mDown.size());
    assert (in.getNumSamples() >= 2 * n);

    for (std::size_t i = 0; i < mDown.size(); ++i)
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

template <typename T, std::size_t N>
void HalfBandOverSampler<T, N>::reset() noexcept
{
    for (auto* filters : { &mUp, &mDown })
        for (auto& filter : *filters)
            for (auto& stage : filter.stages)
                stage.memory = T (0);
}
} // namespace DSPToolkit
