// SPDX-License-Identifier: GPL-3.0-or-later
// Level detectors, the smoother pair on the four-lane type (this file is built for AVX2 and FMA).
#include "toolkit/LevelDetector.h"
#include "toolkit/simd/Cpu.h"

#include "SmootherPairCheck.h"

#include <gtest/gtest.h>

namespace
{
// Its multiply-adds fuse, so each lane follows its smoother within rounding.
TEST (LevelDetector, BranchedSmootherPairOnFourLanesFollowsEachSmootherWithinRounding)
{
    if (!DSPToolkit::simd::cpuRunsAvx2())
        GTEST_SKIP() << "no AVX2 and FMA here";
    morl3test::expectPairFollowsEachSmoother<DSPToolkit::simd::F64x4> (1e-12);
}
} // namespace
