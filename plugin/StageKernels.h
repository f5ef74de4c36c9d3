// SPDX-License-Identifier: GPL-3.0-or-later
// What the oversampled stages share frame by frame: the dynamics processors, their per-frame step and the
// dry/wet mix.
#pragma once

#include "toolkit/DynamicRangeProcessor.h"

using Expander = DSPToolkit::DynamicRangeProcessor<double, DSPToolkit::ExpanderGainComputer>;
using Compressor = DSPToolkit::DynamicRangeProcessor<double, DSPToolkit::CompressorGainComputer>;

namespace BrisvaleAudio
{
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
    typename Processor::LinkedKernel kernel;
    if (processor.beginLinked (kernel))
    {
        step ([&kernel] (double& l, double& r) { kernel.process (l, r); });
        processor.endLinked (kernel);
    }
    else
        step ([&processor] (double& l, double& r) { processor.processStereoSample (l, r, l, r); });
}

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
