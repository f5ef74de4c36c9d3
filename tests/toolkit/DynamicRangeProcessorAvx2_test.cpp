// SPDX-License-Identifier: GPL-3.0-or-later
// Dynamics processor, its block form on the four-lane type (this file is built for AVX2 and FMA): the
// frames of processStereoSample within rounding.
#include "toolkit/DynamicRangeProcessor.h"
#include "toolkit/simd/Cpu.h"

#include "DynamicsCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

using namespace morl3test::dynamics;

namespace
{
class BlockAvx2 : public testing::TestWithParam<KernelCase>
{
protected:
    void SetUp() override
    {
        if (!DSPToolkit::simd::cpuRunsAvx2())
            GTEST_SKIP() << "no AVX2 and FMA here";
    }
};

/// The block form against processStereoSample over blocks of several lengths (remainders of four included),
/// with the detectors of the two channels first apart (`diverge`), then in step.
template <typename Processor>
void expectBlocksMatch (Processor& reference, Processor& blocked, const KernelCase& c, bool diverge)
{
    auto [left, right, l2, r2] = startTwoRuns (reference, blocked, 9000, 31);
    if (diverge) // one channel alone moves its detector on
        for (Processor* p : { &reference, &blocked })
        {
            double x = 0.7;
            p->processSample (0, x, x);
        }
    std::size_t at = 1;
    for (const std::size_t n : { 64u, 1u, 3u, 130u, 777u, 2000u, 6025u })
    {
        const std::size_t end = std::min (left.size(), at + n);
        for (std::size_t i = at; i < end; ++i)
            reference.processStereoSample (left[i], right[i], left[i], right[i]);
        ASSERT_TRUE (blocked.template processLinkedBlock<DSPToolkit::simd::F64x4> (
            l2.data() + at, r2.data() + at, static_cast<int> (end - at)));
        at = end;
        ASSERT_NEAR (reference.lastGainDb[0], blocked.lastGainDb[0], 1e-11) << c.name;
        ASSERT_NEAR (reference.lastGainDb[1], blocked.lastGainDb[1], 1e-11) << c.name;
    }
    // The detectors add up rounding in dB: at 60 dB of attenuation the gains drift apart by a few 1e-13.
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_NEAR (left[i], l2[i], 1e-12 * std::abs (left[i])) << c.name << " left " << i;
        ASSERT_NEAR (right[i], r2[i], 1e-12 * std::abs (right[i])) << c.name << " right " << i;
    }
}
} // namespace

TEST_P (BlockAvx2, GivesTheFramesOfProcessStereoSampleWithinRounding)
{
    const auto& c = GetParam();
    for (const bool diverge : { false, true })
    {
        if (c.compressor)
        {
            Compressor reference, blocked;
            for (Compressor* p : { &reference, &blocked })
            {
                configureComp (*p, c.threshold, 4.0, c.kneeOrRange);
                setUp (*p, c, false);
            }
            expectBlocksMatch (reference, blocked, c, diverge);
        }
        else
        {
            Expander reference, blocked;
            for (Expander* p : { &reference, &blocked })
            {
                configureGate (*p, c.threshold, 3.0, c.kneeOrRange);
                setUp (*p, c, true);
            }
            expectBlocksMatch (reference, blocked, c, diverge);
        }
    }
}

// The four lanes follow no other rule than the frames themselves: where a call ends moves no bit.
TEST_P (BlockAvx2, GivesTheSameBitsHoweverTheFramesAreSplitIntoCalls)
{
    withTwoProcessors (GetParam(),
        [] (auto& whole, auto& split)
        { expectSplitsGiveTheSameBits<DSPToolkit::simd::F64x4> (whole, split, GetParam()); });
}

INSTANTIATE_TEST_SUITE_P (SetUps, BlockAvx2, testing::ValuesIn (kKernelCases), kernelCaseName);
