// SPDX-License-Identifier: GPL-3.0-or-later
// The EQ's and the oversampler's AVX2 forms for tests built plainly: FilterFormsAvx2.cpp, built for AVX2 and
// FMA, instantiates them, so the plain tests' own copies of the kernels stay plain. Call them only where
// DSPToolkit::simd::cpuRunsAvx2().
#pragma once

#include "toolkit/EQBand.h"
#include "toolkit/HalfBandOverSampler.h"

namespace morl3test::avx2
{
/// EQBand<double>::processAll<simd::F64x4>.
void processAll (
    DSPToolkit::EQBand<double>* bands, int numBands, double* const* channels, int numChannels, int numFrames);
/// HalfBandOverSampler<double, 8>::upsample<simd::F64x4> and downsample<simd::F64x4>.
void upsample (DSPToolkit::HalfBandOverSampler<double, 8>& overSampler,
    const DSPToolkit::IMultiChannelBufferBase<double>& in, DSPToolkit::IMultiChannelBufferBase<double>& out);
void downsample (DSPToolkit::HalfBandOverSampler<double, 8>& overSampler,
    const DSPToolkit::IMultiChannelBufferBase<double>& in, DSPToolkit::IMultiChannelBufferBase<double>& out);
} // namespace morl3test::avx2
