// SPDX-License-Identifier: GPL-3.0-or-later
// The triode curve in the lane types of the AVX2 form: bit for bit the curve (built for AVX2 and FMA).
#include "CurveLanes.h"
#include "toolkit/Triode12AX7.h"
#include "toolkit/simd/Cpu.h"

#include <gtest/gtest.h>

// The four lanes the AVX2 chain runs, and its scalar type for the frames past them, must be the curve itself.
TEST (TriodeCurveFourLanes, IsTheCurveBitForBit)
{
    if (!DSPToolkit::simd::cpuRunsAvx2())
        GTEST_SKIP() << "no AVX2 and FMA here";
    morl3test::expectCurveLanesAreTheCurve<DSPToolkit::Triode12AX7<double>, DSPToolkit::simd::F64x4>();
    morl3test::expectCurveLanesAreTheCurve<DSPToolkit::Triode12AX7<double>, DSPToolkit::simd::FusedDouble>();
}
