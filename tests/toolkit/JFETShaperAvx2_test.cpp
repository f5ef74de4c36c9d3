// SPDX-License-Identifier: GPL-3.0-or-later
// The JFET curve in the lane types of the AVX2 form: bit for bit the curve (built for AVX2 and FMA).
#include "CurveLanes.h"
#include "toolkit/JFETShaper.h"
#include "toolkit/simd/Cpu.h"

#include <gtest/gtest.h>

// The four lanes the AVX2 chain runs, and its scalar type for the frames past them, must be the curve itself.
TEST (JFETCurveFourLanes, IsTheCurveBitForBit)
{
    if (!DSPToolkit::simd::cpuRunsAvx2())
        GTEST_SKIP() << "no AVX2 and FMA here";
    morl3test::expectCurveLanesAreTheCurve<DSPToolkit::JFETShaper<double>, DSPToolkit::simd::F64x4>();
    morl3test::expectCurveLanesAreTheCurve<DSPToolkit::JFETShaper<double>, DSPToolkit::simd::FusedDouble>();
}
