// SPDX-License-Identifier: GPL-3.0-or-later
// The whole chain's output, bit for bit: a seeded noise+sine input through every stage (all eight bands,
// mixed types and slopes) with each drive model, and through the defaults, in stereo and mono. The hashes
// were taken from the chain before any speed work; a change in any output bit fails here.
#include "tests/plugin/ChainRig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

using namespace BrisvaleAudio;

namespace
{
using morl3test::makeRig;

struct GoldenCase
{
    const char* name;
    int driveMode; // −1: default settings
    int channels;
    std::uint64_t hash;
    bool driveOn = true;
    int bandsOff = 0; ///< bit b: band b disabled
    bool soloBand2 = false;
};

void PrintTo (const GoldenCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<std::pair<int, double>> everyStage (int driveMode) // normalised values
{
    std::vector<std::pair<int, double>> s { { kExpanderActive, 1 }, { kExpThreshold, 42.0 / 72 },
        { kExpRatio, 0.2 }, { kCompressorActive, 1 }, { kCompThreshold, 40.0 / 64 }, { kCompRatio, 2.0 / 22 },
        { kCompMix, 0.7 }, { kDriveActive, 1 }, { kDriveAmount, 0.5 }, { kDriveMode, driveMode / 3.0 },
        { kDriveMix, 0.8 }, { kEQActive, 1 } };
    for (int b = 0; b < kNumBands; ++b)
    {
        s.push_back ({ bandParamIndex (b, kBandEnabled), 1 });
        s.push_back ({ bandParamIndex (b, kBandType), (b % 5) / 4.0 });
        s.push_back ({ bandParamIndex (b, kBandFreq), (40.0 * std::pow (2.0, b * 1.3) - 20) / 19980 });
        s.push_back ({ bandParamIndex (b, kBandGain), b % 2 ? 0.6 : 0.4 });
        s.push_back ({ bandParamIndex (b, kBandQ), 0.2 + 0.07 * b });
        s.push_back ({ bandParamIndex (b, kBandSlope), ((b + 1) % 4) / 3.0 });
    }
    return s;
}

/// FNV-1a over the bit patterns of every output sample, channel by channel.
std::uint64_t hashOf (const std::vector<std::vector<double>>& out, int channels)
{
    std::uint64_t h = 14695981039346656037ull;
    for (int c = 0; c < channels; ++c)
        for (double v : out[static_cast<std::size_t> (c)])
        {
            const auto bits = std::bit_cast<std::uint64_t> (v);
            for (int k = 0; k < 8; ++k)
            {
                h ^= (bits >> (8 * k)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    return h;
}

class GoldenOutput : public testing::TestWithParam<GoldenCase>
{
};

TEST_P (GoldenOutput, the_chain_output_matches_its_recorded_bits)
{
    const auto& c = GetParam();
    auto rig = makeRig (48000.0, 512, c.channels, c.channels);
    if (c.driveMode >= 0)
    {
        for (auto [id, v] : everyStage (c.driveMode))
            rig->GetParam (id)->SetNormalized (v);
        rig->GetParam (kDriveActive)->SetNormalized (c.driveOn ? 1 : 0);
        for (int b = 0; b < kNumBands; ++b)
            if (c.bandsOff & (1 << b))
                rig->GetParam (bandParamIndex (b, kBandEnabled))->SetNormalized (0);
        rig->GetParam (bandParamIndex (2, kBandSolo))->SetNormalized (c.soloBand2 ? 1 : 0);
    }

    constexpr int kFrames = 3 * 48000;
    auto in = morl3test::noise (kFrames, 7, 0.3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kFrames; ++i)
            in[ch][i] += 0.5 * std::sin (2.0 * 3.141592653589793 * (i / 97.3 + 0.25 * ch))
                * std::sin (2.0 * 3.141592653589793 * i / 48000.0);
    // Full blocks and odd lengths, so both the block loops and their remainders run.
    const auto out = rig->run (in, { 512, 100, 37, 512, 1, 255 });
    const auto h = hashOf (out, c.channels);
    if (h != c.hash)
        std::printf ("%s: 0x%016llxull\n", c.name, static_cast<unsigned long long> (h));
    EXPECT_EQ (h, c.hash);
}

INSTANTIATE_TEST_SUITE_P (EveryModelAndLayout, GoldenOutput,
    testing::Values (GoldenCase { "DefaultStereo", -1, 2, 0x5f792bb402ca17aeull },
        GoldenCase { "DefaultMono", -1, 1, 0xe96156294015b469ull },
        GoldenCase { "TubeStereo", 0, 2, 0x9120e87ce7f29b61ull },
        GoldenCase { "TubeMono", 0, 1, 0x8d99e1414a22724dull },
        GoldenCase { "TapeStereo", 1, 2, 0x8766ff2a437bf61dull },
        GoldenCase { "TapeMono", 1, 1, 0x14a740b84a55aab3ull },
        GoldenCase { "JfetStereo", 2, 2, 0x873bd335e533620bull },
        GoldenCase { "JfetMono", 2, 1, 0x7a037925d3949974ull },
        GoldenCase { "BjtStereo", 3, 2, 0x291c414b7d4f01d9ull },
        GoldenCase { "BjtMono", 3, 1, 0x6d1debaf06b9bf53ull },
        GoldenCase { "CompressorWithoutDriveStereo", 0, 2, 0xf8281021fa08545bull, false },
        GoldenCase { "CompressorWithoutDriveMono", 0, 1, 0x28b55d412871f124ull, false },
        GoldenCase { "SomeBandsOffStereo", 3, 2, 0x9b065ce2a35ead3full, true, 0b10100101 },
        GoldenCase { "EveryBandOffStereo", 1, 2, 0x3439eaf366705476ull, true, 0xff },
        GoldenCase { "SoloBandStereo", 2, 2, 0x09c8e4d03f69f9d3ull, true, 0, true }),
    [] (const testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });
} // namespace
