// SPDX-License-Identifier: GPL-3.0-or-later
// What the oversampled stages share: the form of their loops, the dynamics processors, their per-frame step
// and the dry/wet mix.
#pragma once

#include "toolkit/DynamicRangeProcessor.h"
#include "toolkit/VectorMath.h"

#include <cmath>
#include <cstdint>

namespace BrisvaleAudio
{
using Expander = DSPToolkit::DynamicRangeProcessor<double, DSPToolkit::ExpanderGainComputer>;
using Compressor = DSPToolkit::DynamicRangeProcessor<double, DSPToolkit::CompressorGainComputer>;

/** The form of the stages' loops, chosen once when the chain is set up: the plain ones, which run on any
    x86-64 processor, or those built for AVX2 and FMA. Both give the same output within rounding: the
    largest difference over a long run at full load stays far below 1e-9 of full scale. */
enum class ChainKernels : std::uint8_t
{
    plain,
    avx2
};

/// The fastest form this processor runs.
inline ChainKernels fastestChainKernels() noexcept
{
    return DSPToolkit::avx2::available() ? ChainKernels::avx2 : ChainKernels::plain;
}

/// The dry/wet mix, dry + (wet − dry) · mix: on doubles, and on SSE2 registers of two.
template <typename V> [[gnu::always_inline]] inline V mixDryWet (V dry, V wet, V mix) noexcept
{
    return dry + (wet - dry) * mix;
}

/// Runs step(compress) once, compress(left, right) being the processor's step for one stereo frame in
/// place: through its linked kernel (its state in registers for the block) when the set-up allows, else
/// frame by frame.
template <typename Processor, typename Step>
[[gnu::always_inline]] inline void withDynamics (Processor& processor, Step&& step) noexcept
{
    // The frame steps are inlined into the caller's loop: out of line, a call a frame made the plain chain
    // at its defaults run about 6 % more instructions.
    typename Processor::LinkedKernel kernel;
    if (processor.beginLinked (kernel))
    {
        step ([&kernel] (double& l, double& r) __attribute__ ((always_inline)) { kernel.process (l, r); });
        processor.endLinked (kernel);
    }
    else
        step ([&processor] (double& l, double& r) __attribute__ ((always_inline)) {
            processor.processStereoSample (l, r, l, r);
        });
}

#if defined(__x86_64__)
/// wet[i] = mixDryWet (dry[i], wet[i], mix) for i < n, four at a time (AVX2), the product and sum fused.
[[gnu::target ("avx2,fma")]] inline void mixDryWetAvx2 (const double* dry, double* wet, int n, double mix) noexcept
{
    const __m256d m = _mm256_set1_pd (mix);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m256d d = _mm256_loadu_pd (dry + i);
        _mm256_storeu_pd (wet + i, _mm256_fmadd_pd (_mm256_sub_pd (_mm256_loadu_pd (wet + i), d), m, d));
    }
    // The same fused step on the frames past a multiple of four, so a frame's bits do not depend on where
    // the block around it ends.
    for (; i < n; ++i)
        wet[i] = std::fma (wet[i] - dry[i], mix, dry[i]);
}
#endif

/// One frame through a compressor step (from withDynamics), blended into the dry frame at `mix`, in place.
template <typename Compress>
[[gnu::always_inline]] inline void compressWithMix (
    const Compress& compress, double& left, double& right, double mix) noexcept
{
    const double dryL = left, dryR = right;
    double wetL = dryL, wetR = dryR;
    compress (wetL, wetR);
    left = mixDryWet (dryL, wetL, mix);
    right = mixDryWet (dryR, wetR, mix);
}
} // namespace BrisvaleAudio
