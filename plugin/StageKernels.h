// SPDX-License-Identifier: GPL-3.0-or-later
// What the oversampled stages share: the forms of their loops, the dynamics processors and the dry/wet mixes.
#pragma once

#include "toolkit/DynamicRangeProcessor.h"
#include "toolkit/simd/Cpu.h"
#include "toolkit/simd/Lanes.h"

#include <cstdint>
#include <type_traits>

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
    return DSPToolkit::simd::cpuRunsAvx2() ? ChainKernels::avx2 : ChainKernels::plain;
}

/// The dry/wet mix, dry + (wet − dry) · mix, on any lane type: the product and the sum rounded apart.
template <typename V> [[gnu::always_inline]] inline V mixDryWet (V dry, V wet, V mix) noexcept
{
    return dry + (wet - dry) * mix;
}

/** wet[i] = dry[i] + (wet[i] − dry[i]) · mix for i < n, kLanes<V> at a time and the frames past a multiple
    of them one by one: the product and sum fused in the AVX2 form (on its tail frames too, so a frame's
    bits do not depend on where the block around it ends), rounded apart in the plain one. */
template <typename V> inline void mixDryWetInto (const double* dry, double* wet, int n, double mix) noexcept
{
    namespace simd = DSPToolkit::simd;
    int i = 0;
    for (; i + simd::kLanes<V> <= n; i += simd::kLanes<V>)
    {
        const V d = simd::load<V> (dry + i);
        simd::store (wet + i, simd::mulAdd (simd::load<V> (wet + i) - d, V (mix), d));
    }
    using Scalar = std::conditional_t<simd::LaneTraits<V>::kFused, simd::FusedDouble, double>;
    for (; i < n; ++i)
    {
        const Scalar d = dry[i];
        simd::store (wet + i, simd::mulAdd (Scalar (wet[i]) - d, Scalar (mix), d));
    }
}
} // namespace BrisvaleAudio
