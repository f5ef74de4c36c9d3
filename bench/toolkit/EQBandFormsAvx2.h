// SPDX-License-Identifier: GPL-3.0-or-later
// The EQ's AVX2 form for the plainly built benchmarks: EQBandFormsAvx2.cpp, built for AVX2 and FMA,
// instantiates it. Call it only where DSPToolkit::simd::cpuRunsAvx2().
#pragma once

#include "toolkit/EQBand.h"

namespace morl3bench::avx2
{
/// EQBand<double>::processAll<simd::F64x4>.
void processAll (
    DSPToolkit::EQBand<double>* bands, int numBands, double* const* channels, int numChannels, int numFrames);
} // namespace morl3bench::avx2
