// SPDX-License-Identifier: GPL-3.0-or-later
// The oversampled chain's stages in the form built for AVX2 and FMA (this file is compiled with both):
// instantiated on the four-lane type only, so no function of ours is built here for the plain form too.
#include "OversampledChainForms.h"

namespace BrisvaleAudio
{
OversampledChain::Process OversampledChain::avx2Process() noexcept
{
    return &OversampledChain::processIn<DSPToolkit::simd::F64x4>;
}
} // namespace BrisvaleAudio
