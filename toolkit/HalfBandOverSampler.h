// SPDX-License-Identifier: GPL-3.0-or-later
// 2x up/down conversion with a polyphase IIR half-band filter built from two all-pass paths.
#pragma once

#include "toolkit/MultiChannelBuffer.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <type_traits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
/// Two channels' HalfBandFilter side by side, channel 0 in the low lane: each lane runs exactly the
/// arithmetic of HalfBandFilter::processPath.
template <std::size_t N>
struct HalfBandFilterPair
{
    __m128d coefficient[N + 2], memory[N + 2];

    void load (const HalfBandFilter<double, N>& a, const HalfBandFilter<double, N>& b) noexcept
    {
        for (std::size_t s = 0; s < N + 2; ++s)
        {
            coefficient[s] = _mm_set_pd (b.stages[s].coefficient, a.stages[s].coefficient);
            memory[s] = _mm_set_pd (b.stages[s].memory, a.stages[s].memory);
        }
    }
    void store (HalfBandFilter<double, N>& a, HalfBandFilter<double, N>& b) const noexcept
    {
        for (std::size_t s = 0; s < N + 2; ++s)
        {
            _mm_storel_pd (&a.stages[s].memory, memory[s]);
            _mm_storeh_pd (&b.stages[s].memory, memory[s]);
        }
    }
    template <std::size_t Path>
    __m128d processPath (__m128d x) noexcept
    {
        __m128d previousInput = memory[Path];
        memory[Path] = x;
        for (std::size_t s = Path + 2; s < N + 2; s += 2)
        {
            const __m128d previousOutput = memory[s];
            const __m128d y
                = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (x, previousOutput), coefficient[s]), previousInput);
            previousInput = previousOutput;
            memory[s] = y;
            x = y;
        }
        return x;
    }
};
#endif

#if defined(__x86_64__)
/** Both paths of two channels' HalfBandFilter in one four-lane register, for loops built for AVX2 and FMA:
    lanes path A left, A right, B left, B right. Each section's (x − y_prev)·c + x_prev is formed as
    (c·x + x_prev) − c·y_prev, so a section's output waits on its last one for a single multiply-add; the
    results are within rounding of HalfBandFilter::processPath. */
template <std::size_t N>
struct HalfBandFilterQuad
{
    static constexpr std::size_t kSections = N / 2;
    __m256d coefficient[kSections], memory[kSections], input;

    [[gnu::target ("avx2,fma")]] void load (const HalfBandFilter<double, N>& l, const HalfBandFilter<double, N>& r) noexcept
    {
        const auto lanes = [&l, &r] (std::size_t a, std::size_t b, auto field)
        { return std::array<double, 4> { field (l.stages[a]), field (r.stages[a]), field (l.stages[b]), field (r.stages[b]) }; };
        const auto coefficientOf = [] (const auto& stage) { return stage.coefficient; };
        const auto memoryOf = [] (const auto& stage) { return stage.memory; };
        input = _mm256_loadu_pd (lanes (0, 1, memoryOf).data());
        for (std::size_t k = 0; k < kSections; ++k)
        {
            coefficient[k] = _mm256_loadu_pd (lanes (2 * k + 2, 2 * k + 3, coefficientOf).data());
            memory[k] = _mm256_loadu_pd (lanes (2 * k + 2, 2 * k + 3, memoryOf).data());
        }
    }
    [[gnu::target ("avx2,fma")]] void store (HalfBandFilter<double, N>& l, HalfBandFilter<double, N>& r) const noexcept
    {
        const auto put = [&l, &r] (std::size_t a, std::size_t b, const double (&v)[4])
        {
            l.stages[a].memory = v[0];
            r.stages[a].memory = v[1];
            l.stages[b].memory = v[2];
            r.stages[b].memory = v[3];
        };
        double v[4];
        _mm256_storeu_pd (v, input);
        put (0, 1, v);
        for (std::size_t k = 0; k < kSections; ++k)
        {
            _mm256_storeu_pd (v, memory[k]);
            put (2 * k + 2, 2 * k + 3, v);
        }
    }
    /// Path A on the low two lanes of x, path B on the high two; their outputs in the same lanes.
    [[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d process (__m256d x) noexcept
    {
        __m256d previousInput = input;
        input = x;
        for (std::size_t k = 0; k < kSections; ++k)
        {
            const __m256d previousOutput = memory[k];
            x = _mm256_fnmadd_pd (coefficient[k], previousOutput, _mm256_fmadd_pd (coefficient[k], x, previousInput));
            previousInput = previousOutput;
            memory[k] = x;
        }
        return x;
    }
};
#endif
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

    /** [audio] upsample() and downsample() built for AVX2 and FMA (call them only where avx2::available()),
        for two channels of doubles: both paths of both channels in one register. Within rounding of the
        plain forms; any other layout runs them. */
    void upsampleAvx2 (const IMultiChannelBufferBase<T>& in, IMultiChannelBufferBase<T>& out) noexcept;
    void downsampleAvx2 (const IMultiChannelBufferBase<T>& in, IMultiChannelBufferBase<T>& out) noexcept;

private:
    using Filter = detail::HalfBandFilter<T, N>;
#if defined(__x86_64__)
    [[gnu::target ("avx2,fma")]] void upsampleQuad (const double* left, const double* right, double* outLeft,
        double* outRight, std::size_t n) noexcept
        requires std::is_same_v<T, double>;
    [[gnu::target ("avx2,fma")]] void downsampleQuad (const double* left, const double* right, double* outLeft,
        double* outRight, std::size_t n) noexcept
        requires std::is_same_v<T, double>;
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
void HalfBandOverSampler<T, N>::upsample (const IMultiChannelBufferBase<T>& in,
                                          IMultiChannelBufferBase<T>& out) noexcept
{
    const std::size_t n = in.getNumSamples();
    if (mUp.empty() || n == 0)
        return;
    assert (in.getNumChannels() >= mUp.size() && out.getNumChannels() >= mUp.size());
    assert (out.getNumSamples() >= 2 * n);

#if defined(__SSE2__)
    if constexpr (std::is_same_v<T, double>)
        if (mUp.size() == 2)
        {
            const T* srcL = in[0];
            const T* srcR = in[1];
            T* dstL = out[0];
            T* dstR = out[1];
            detail::HalfBandFilterPair<N> filter;
            filter.load (mUp[0], mUp[1]);
            for (std::size_t j = 0; j < n; ++j)
            {
                const __m128d x = _mm_set_pd (srcR[j], srcL[j]);
                const __m128d a = filter.template processPath<0> (x);
                const __m128d b = filter.template processPath<1> (x);
                _mm_storel_pd (dstL + 2 * j, a);
                _mm_storeh_pd (dstR + 2 * j, a);
                _mm_storel_pd (dstL + 2 * j + 1, b);
                _mm_storeh_pd (dstR + 2 * j + 1, b);
            }
            filter.store (mUp[0], mUp[1]);
            return;
        }
#endif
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

#if defined(__SSE2__)
    if constexpr (std::is_same_v<T, double>)
        if (mDown.size() == 2)
        {
            const T* srcL = in[0];
            const T* srcR = in[1];
            T* dstL = out[0];
            T* dstR = out[1];
            const __m128d half = _mm_set1_pd (0.5);
            detail::HalfBandFilterPair<N> filter;
            filter.load (mDown[0], mDown[1]);
            for (std::size_t j = 0; j < n; ++j)
            {
                const __m128d odd = _mm_set_pd (srcR[2 * j + 1], srcL[2 * j + 1]);
                const __m128d even = _mm_set_pd (srcR[2 * j], srcL[2 * j]);
                const __m128d a = filter.template processPath<0> (odd);
                const __m128d b = filter.template processPath<1> (even);
                const __m128d y = _mm_mul_pd (half, _mm_add_pd (a, b));
                _mm_storel_pd (dstL + j, y);
                _mm_storeh_pd (dstR + j, y);
            }
            filter.store (mDown[0], mDown[1]);
            return;
        }
#endif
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
void HalfBandOverSampler<T, N>::upsampleAvx2 (const IMultiChannelBufferBase<T>& in,
                                              IMultiChannelBufferBase<T>& out) noexcept
{
#if defined(__x86_64__)
    if constexpr (std::is_same_v<T, double>)
        if (mUp.size() == 2 && in.getNumSamples() > 0)
        {
            assert (in.getNumChannels() >= 2 && out.getNumChannels() >= 2);
            assert (out.getNumSamples() >= 2 * in.getNumSamples());
            upsampleQuad (in[0], in[1], out[0], out[1], in.getNumSamples());
            return;
        }
#endif
    upsample (in, out);
}

template <typename T, std::size_t N>
void HalfBandOverSampler<T, N>::downsampleAvx2 (const IMultiChannelBufferBase<T>& in,
                                                IMultiChannelBufferBase<T>& out) noexcept
{
#if defined(__x86_64__)
    if constexpr (std::is_same_v<T, double>)
        if (mDown.size() == 2 && out.getNumSamples() > 0)
        {
            assert (in.getNumChannels() >= 2 && out.getNumChannels() >= 2);
            assert (in.getNumSamples() >= 2 * out.getNumSamples());
            downsampleQuad (in[0], in[1], out[0], out[1], out.getNumSamples());
            return;
        }
#endif
    downsample (in, out);
}

#if defined(__x86_64__)
template <typename T, std::size_t N>
void HalfBandOverSampler<T, N>::upsampleQuad (
    const double* left, const double* right, double* outLeft, double* outRight, std::size_t n) noexcept
    requires std::is_same_v<T, double>
{
    detail::HalfBandFilterQuad<N> filter;
    filter.load (mUp[0], mUp[1]);
    for (std::size_t j = 0; j < n; ++j)
    {
        // Both paths take the same frame; A gives out[2j], B out[2j + 1].
        const __m128d frame = _mm_set_pd (right[j], left[j]);
        const __m256d y = filter.process (_mm256_insertf128_pd (_mm256_castpd128_pd256 (frame), frame, 1));
        const __m128d a = _mm256_castpd256_pd128 (y), b = _mm256_extractf128_pd (y, 1);
        _mm_storeu_pd (outLeft + 2 * j, _mm_unpacklo_pd (a, b));
        _mm_storeu_pd (outRight + 2 * j, _mm_unpackhi_pd (a, b));
    }
    filter.store (mUp[0], mUp[1]);
}

template <typename T, std::size_t N>
void HalfBandOverSampler<T, N>::downsampleQuad (
    const double* left, const double* right, double* outLeft, double* outRight, std::size_t n) noexcept
    requires std::is_same_v<T, double>
{
    detail::HalfBandFilterQuad<N> filter;
    filter.load (mDown[0], mDown[1]);
    const __m128d half = _mm_set1_pd (0.5);
    for (std::size_t j = 0; j < n; ++j)
    {
        // Path A takes the odd sample, path B the even one; out[j] = (A + B) / 2.
        const __m128d l = _mm_loadu_pd (left + 2 * j), r = _mm_loadu_pd (right + 2 * j);
        const __m256d x = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_unpackhi_pd (l, r)), _mm_unpacklo_pd (l, r), 1);
        const __m256d y = filter.process (x);
        const __m128d out = _mm_mul_pd (half, _mm_add_pd (_mm256_castpd256_pd128 (y), _mm256_extractf128_pd (y, 1)));
        _mm_storel_pd (outLeft + j, out);
        _mm_storeh_pd (outRight + j, out);
    }
    filter.store (mDown[0], mDown[1]);
}
#endif

template <typename T, std::size_t N>
void HalfBandOverSampler<T, N>::reset() noexcept
{
    for (auto* filters : { &mUp, &mDown })
        for (auto& filter : *filters)
            for (auto& stage : filter.stages)
                stage.memory = T (0);
}
} // namespace DSPToolkit
