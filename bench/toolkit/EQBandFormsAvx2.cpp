// SPDX-License-Identifier: GPL-3.0-or-later
// The EQ's AVX2 form, built for AVX2 and FMA, for the plainly built benchmarks.
#include "EQBandFormsAvx2.h"

namespace morl3bench::avx2
{
void processAll (
    DSPToolkit::EQBand<double>* bands, int numBands, double* const* channels, int numChannels, int numFrames)
{
    DSPToolkit::EQBand<double>::processAll<DSPToolkit::simd::F64x4> (
        bands, numBands, channels, numChannels, numFrames);
}
} // namespace morl3bench::avx2
