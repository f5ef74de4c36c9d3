// SPDX-License-Identifier: GPL-3.0-or-later
// The block form of the expander and compressor on the four-lane type (this file is built for AVX2 and FMA),
// with the chain's fully loaded settings.
#include "LinkedDynamics.h"
#include "toolkit/simd/Cpu.h"

namespace
{
using namespace linkeddynamics;

template <typename Processor> void BM_LinkedBlockAvx2 (benchmark::State& state)
{
    if (!DSPToolkit::simd::cpuRunsAvx2())
    {
        state.SkipWithError ("no AVX2 and FMA here");
        return;
    }
    runLinkedBlocks<DSPToolkit::simd::F64x4, Processor> (state);
}
BENCHMARK (BM_LinkedBlockAvx2<Expander>)->Name ("BM_DynamicsLinkedBlockAvx2/Expander");
BENCHMARK (BM_LinkedBlockAvx2<Compressor>)->Name ("BM_DynamicsLinkedBlockAvx2/Compressor");
} // namespace
