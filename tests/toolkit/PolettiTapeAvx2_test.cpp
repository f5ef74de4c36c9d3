// SPDX-License-Identifier: GPL-3.0-or-later
// The two-circuit tape kernel in the AVX2 form: bit for bit both circuits (built for AVX2 and FMA).
#include "TapeStereo.h"
#include "toolkit/simd/Cpu.h"

#include <gtest/gtest.h>

TEST (PolettiTapeStereoAvx2, GivesEachCircuitsOwnSamplesBitForBit)
{
    if (!DSPToolkit::simd::cpuRunsAvx2())
        GTEST_SKIP() << "no AVX2 and FMA here";
    morl3test::expectTapeStereoIsBothCircuits<DSPToolkit::simd::F64x4>();
}
