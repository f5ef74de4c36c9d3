// SPDX-License-Identifier: GPL-3.0-or-later
// The EQ's and the oversampler's AVX2 forms by the names the chain calls them, built for AVX2 and FMA: the
// chain calls them only where DSPToolkit::simd::cpuRunsAvx2().
#include "toolkit/EQBand.h"
#include "toolkit/HalfBandOverSampler.h"

template void DSPToolkit::EQBand<double>::processAllAvx2 (DSPToolkit::EQBand<double>*, int, double* const*, int,
                                                          int) noexcept;
template void DSPToolkit::HalfBandOverSampler<double, 8>::upsampleAvx2 (
    const DSPToolkit::IMultiChannelBufferBase<double>&, DSPToolkit::IMultiChannelBufferBase<double>&) noexcept;
template void DSPToolkit::HalfBandOverSampler<double, 8>::downsampleAvx2 (
    const DSPToolkit::IMultiChannelBufferBase<double>&, DSPToolkit::IMultiChannelBufferBase<double>&) noexcept;
