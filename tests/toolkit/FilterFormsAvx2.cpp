// SPDX-License-Identifier: GPL-3.0-or-later
// The EQ's and the oversampler's AVX2 forms, built for AVX2 and FMA, for the plain tests that compare them.
#include "FilterFormsAvx2.h"

namespace morl3test::avx2
{
void processAll (
    DSPToolkit::EQBand<double>* bands, int numBands, double* const* channels, int numChannels, int numFrames)
{
    DSPToolkit::EQBand<double>::processAll<DSPToolkit::simd::F64x4> (
        bands, numBands, channels, numChannels, numFrames);
}

void upsample (DSPToolkit::HalfBandOverSampler<double, 8>& overSampler,
    const DSPToolkit::IMultiChannelBufferBase<double>& in, DSPToolkit::IMultiChannelBufferBase<double>& out)
{
    overSampler.upsample<DSPToolkit::simd::F64x4> (in, out);
}

void downsample (DSPToolkit::HalfBandOverSampler<double, 8>& overSampler,
    const DSPToolkit::IMultiChannelBufferBase<double>& in, DSPToolkit::IMultiChannelBufferBase<double>& out)
{
    overSampler.downsample<DSPToolkit::simd::F64x4> (in, out);
}
} // namespace morl3test::avx2
