// SPDX-License-Identifier: GPL-3.0-or-later
// The chain in both forms of its stage loops (plain and AVX2) on a thread that traps division by zero,
// invalid operations and overflow: silence, a real signal and hostile samples through the defaults and
// every stage with each drive model. The bundle's own test covers the form this machine runs fastest.
#include "tests/plugin/ChainRig.h"
#include "tests/support/CaseName.h"
#include "tests/support/FloatingPointTraps.h"

#include "toolkit/simd/Cpu.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <vector>

using namespace BrisvaleAudio;

namespace
{
// Each kind is a different stress on the chain: all zeros, a steady sine, or a repeating pattern
// of special values.
enum class Input
{
    silence,
    music,
    hostile,
};

// One run of the chain; everyCase builds all 2 × 5 × 3 = 30 combinations.
struct TrapCase
{
    ChainKernels kernels;
    int driveMode; ///< −1: the defaults; else every stage on with this model (0 TUBE … 3 BJT)
    Input input;
};

// PrintTo gives each case a readable name, for example avx2, mode 1, music prints "AVX2 loops,
// TAPE, music"; kModels is indexed only when driveMode is 0 or more.
void PrintTo (const TrapCase& c, std::ostream* os)
{
    static const char* const kModels[] = { "TUBE", "TAPE", "JFET", "BJT" };
    *os << (c.kernels == ChainKernels::avx2 ? "AVX2" : "plain") << " loops, "
        << (c.driveMode < 0 ? "defaults" : kModels[c.driveMode]) << ", "
        << (c.input == Input::silence        ? "silence"
                   : c.input == Input::music ? "music"
                                             : "hostile samples");
}

// Both channels have the same length; only the hostile kind differs between the channels.
std::vector<std::vector<double>> input (Input kind, int frames)
{
    if (kind == Input::silence)
        return { 2, std::vector<double> (static_cast<std::size_t> (frames), 0.0) };
    if (kind == Input::music)
        return morl3test::sine (frames, 0.9, 97.0);
    constexpr double inf = std::numeric_limits<double>::infinity();
    // These ten values are cycled through the hostile input.
    const double hostile[] = { std::numeric_limits<double>::quiet_NaN(), inf, -inf,
        std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::denorm_min(), 1e30, 0.0, -0.0, 1.0 };
    std::vector<std::vector<double>> x (2, std::vector<double> (static_cast<std::size_t> (frames)));
    // Each table entry lasts five frames, and channel 1 runs one entry ahead, so frame 7 reads
    // entry 1 (inf) on channel 0 and entry 2 (-inf) on channel 1.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            x[static_cast<std::size_t> (c)][static_cast<std::size_t> (i)]
                = hostile[(i / 5 + c) % std::size (hostile)];
    return x;
}

class ChainFloatingPointTraps : public ::testing::TestWithParam<TrapCase>
{
};

std::vector<TrapCase> everyCase()
{
    std::vector<TrapCase> cases;
    for (auto kernels : { ChainKernels::plain, ChainKernels::avx2 })
        for (int mode : { -1, 0, 1, 2, 3 })
            for (auto kind : { Input::silence, Input::music, Input::hostile })
                cases.push_back ({ kernels, mode, kind });
    return cases;
}
} // namespace

TEST_P (ChainFloatingPointTraps, NeverFire)
{
    const auto& c = GetParam();
    // Only the AVX2 cases need the CPU feature; on other machines they are skipped rather than
    // failed.
    if (c.kernels == ChainKernels::avx2 && !DSPToolkit::simd::cpuRunsAvx2())
        GTEST_SKIP() << "no AVX2 and FMA here";
    auto rig = morl3test::makeRig (48000.0, 512);
    rig->useKernels (c.kernels);
    // Values go through set, which takes plain units (dB, model index) rather than normalised
    // ones.
    if (c.driveMode >= 0)
    {
        for (auto [index, value] : std::initializer_list<std::pair<int, double>> { { kExpanderActive, 1 },
                 { kExpThreshold, -30 }, { kCompressorActive, 1 }, { kCompThreshold, -24 },
                 { kDriveActive, 1 }, { kDriveAmount, 12 }, { kDriveMode, c.driveMode } })
            rig->set (index, value);
        // Type cycles over five values, gain alternates between -6 and +6 dB, and slope runs 1 to
        // 4, so neighbouring bands always differ.
        for (int b = 0; b < kNumBands; ++b)
        {
            rig->set (bandParamIndex (b, kBandEnabled), 1);
            rig->set (bandParamIndex (b, kBandType), b % 5);
            rig->set (bandParamIndex (b, kBandGain), b % 2 ? 6 : -6);
            rig->set (bandParamIndex (b, kBandSlope), 1 + b % 4);
        }
    }
    // 24000 frames is half a second at 48 kHz.
    const auto in = input (c.input, 24000);
    // One cycle of block sizes covers 650 frames, so 36 full cycles reach 23400 and the rest
    // splits into 512 and then 88, a cut-short block.
    const std::string trap = morl3test::trapDuring ([&] { rig->run (in, { 512, 100, 37, 1 }); });
    EXPECT_EQ (trap, "");
}

// The test names come from CaseName, so each name matches what PrintTo prints.
INSTANTIATE_TEST_SUITE_P (EveryFormModelAndInput, ChainFloatingPointTraps, ::testing::ValuesIn (everyCase()),
    morl3test::CaseName {});
