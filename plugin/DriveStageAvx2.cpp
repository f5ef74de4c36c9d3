// SPDX-License-Identifier: GPL-3.0-or-later
// The drive stage's loops in the form built for AVX2 and FMA (this file is compiled with -mavx2 -mfma).
#include "DriveLoops.h"

#if !defined(__AVX2__) || !defined(__FMA__)
#error "DriveStageAvx2.cpp is built with -mavx2 -mfma"
#endif

namespace BrisvaleAudio
{
template void DriveStage::process<DSPToolkit::simd::F64x4> (
    const DriveSettings&, double*, double*, int) noexcept;
} // namespace BrisvaleAudio
