// SPDX-License-Identifier: GPL-3.0-or-later
// The whole chain's output, bit for bit: a seeded noise+sine input through every stage (all eight bands,
// mixed types and slopes) with each drive model, and through the defaults, in stereo and mono. The plain
// kernels' hashes were taken from the chain before any speed work, and they stay its reference output; the
// AVX2 kernels have hashes of their own and must stay within 1e-9 of the reference, here and over the
// full-load scene with each model and each of its inputs. A change in any output bit fails here.
#include "CaseName.h"
#include "tests/plugin/ChainRig.h"
#include "tests/support/ChainScene.h"
#include "toolkit/simd/Cpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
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
    std::uint64_t hash; ///< of the plain kernels: the reference output
    std::uint64_t avx2Hash;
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

/// The largest magnitude of a difference between two outputs, over the first `channels` channels.
double largestDifference (
    const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b, int channels)
{
    double largest = 0.0;
    for (std::size_t c = 0; c < static_cast<std::size_t> (channels); ++c)
        for (std::size_t i = 0; i < a[c].size(); ++i)
            largest = std::max (largest, std::abs (a[c][i] - b[c][i]));
    return largest;
}

/// The bound on the AVX2 kernels' output: far below what a listener or a null test could tell.
constexpr double kAvx2Bound = 1e-9;

/// The difference measured, kept in the test's report beside the bound it is held to.
void expectWithinBound (double largest)
{
    char text[32];
    std::snprintf (text, sizeof text, "%.3g", largest);
    testing::Test::RecordProperty ("largest_difference", text);
    EXPECT_LE (largest, kAvx2Bound);
}

class GoldenOutput : public testing::TestWithParam<GoldenCase>
{
protected:
    void requireAvx2()
    {
        if (!DSPToolkit::simd::cpuRunsAvx2())
            GTEST_SKIP() << "no AVX2 and FMA here";
    }

    std::vector<std::vector<double>> output (ChainKernels kernels)
    {
        const auto& c = GetParam();
        auto rig = makeRig (48000.0, 512, c.channels, c.channels);
        rig->useKernels (kernels);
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
        return rig->run (in, { 512, 100, 37, 512, 1, 255 });
    }

    static void expectHash (
        const std::vector<std::vector<double>>& out, std::uint64_t expected, const char* form)
    {
        const auto& c = GetParam();
        const auto h = hashOf (out, c.channels);
        if (h != expected)
            std::printf ("%s, %s kernels: 0x%016llxull\n", c.name, form, static_cast<unsigned long long> (h));
        EXPECT_EQ (h, expected);
    }
};

TEST_P (GoldenOutput, the_plain_kernels_give_the_recorded_bits)
{
    expectHash (output (ChainKernels::plain), GetParam().hash, "plain");
}

TEST_P (GoldenOutput, the_avx2_kernels_give_their_recorded_bits)
{
    requireAvx2();
    expectHash (output (ChainKernels::avx2), GetParam().avx2Hash, "AVX2");
}

TEST_P (GoldenOutput, the_avx2_kernels_stay_within_the_bound_of_the_plain_ones)
{
    requireAvx2();
    expectWithinBound (
        largestDifference (output (ChainKernels::avx2), output (ChainKernels::plain), GetParam().channels));
}

INSTANTIATE_TEST_SUITE_P (EveryModelAndLayout, GoldenOutput,
    testing::Values (GoldenCase { "DefaultStereo", -1, 2, 0x5f792bb402ca17aeull, 0x3da5cfcf7aaa31bcull },
        GoldenCase { "DefaultMono", -1, 1, 0xe96156294015b469ull, 0xcfa4a3d2800a6eeeull },
        GoldenCase { "TubeStereo", 0, 2, 0x9120e87ce7f29b61ull, 0x84ff5f6a96a9f2fbull },
        GoldenCase { "TubeMono", 0, 1, 0x8d99e1414a22724dull, 0x21dde344eddaac0eull },
        GoldenCase { "TapeStereo", 1, 2, 0x8766ff2a437bf61dull, 0xd1f8635be79986f9ull },
        GoldenCase { "TapeMono", 1, 1, 0x14a740b84a55aab3ull, 0x115d3b01727cbb72ull },
        GoldenCase { "JfetStereo", 2, 2, 0x873bd335e533620bull, 0x805b64a8b26a56d8ull },
        GoldenCase { "JfetMono", 2, 1, 0x7a037925d3949974ull, 0xef9783b4aa2ecc17ull },
        GoldenCase { "BjtStereo", 3, 2, 0x291c414b7d4f01d9ull, 0xa2b7ec153762cd8bull },
        GoldenCase { "BjtMono", 3, 1, 0x6d1debaf06b9bf53ull, 0x340da40ba7e216acull },
        GoldenCase {
            "CompressorWithoutDriveStereo", 0, 2, 0xf8281021fa08545bull, 0xc898383e097831a5ull, false },
        GoldenCase {
            "CompressorWithoutDriveMono", 0, 1, 0x28b55d412871f124ull, 0x3d507f0b113de069ull, false },
        GoldenCase {
            "SomeBandsOffStereo", 3, 2, 0x9b065ce2a35ead3full, 0xa6bd6a83fae11ebeull, true, 0b10100101 },
        GoldenCase { "EveryBandOffStereo", 1, 2, 0x3439eaf366705476ull, 0xe3a53d6b7d667cdcull, true, 0xff },
        GoldenCase { "SoloBandStereo", 2, 2, 0x09c8e4d03f69f9d3ull, 0xcb2ab76c72e0a4c7ull, true, 0, true }),
    [] (const testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

/// The full-load scene with one drive model and one of its inputs, through host buffers of 32 or 64 bits.
struct SceneCase
{
    int driveMode; ///< 0 TUBE, 1 TAPE, 2 JFET, 3 BJT
    int bits;
    morl3test::SceneInput input = morl3test::SceneInput::twoSines;
};

void PrintTo (const SceneCase& c, std::ostream* os)
{
    static const char* const kNames[] = { "Tube", "Tape", "Jfet", "Bjt" };
    *os << kNames[c.driveMode] << c.bits << "Bit";
    if (c.input != morl3test::SceneInput::twoSines)
        *os << ", " << morl3test::sceneInputName (c.input);
}

class FullLoadScene : public testing::TestWithParam<SceneCase>
{
protected:
    /** The scene of the chain benchmark in blocks of 512: its two sines for all its 480 000 stereo frames;
        the other inputs, which move the circuits' states much faster from the start, for 96 000 (two
        seconds, eight of the chord's drum hits). A 32-bit host hands the chain its samples as floats and
        takes them back rounded to floats: the input is rounded here, and the output is left unrounded so
        that the bound is held where the two forms compute. */
    static std::vector<std::vector<double>> output (ChainKernels kernels)
    {
        const SceneCase& c = GetParam();
        auto rig = makeRig (48000.0, 512, 2, 2);
        rig->useKernels (kernels);
        for (auto [index, plain] : morl3test::sceneSettings (c.driveMode))
            rig->set (index, plain);
        auto in
            = morl3test::sceneInput (c.input, c.input == morl3test::SceneInput::twoSines ? 480000 : 96000);
        if (c.bits == 32)
            for (auto& channel : in)
                for (auto& v : channel)
                    v = static_cast<float> (v);
        return rig->run (std::move (in), { 512 });
    }
};

TEST_P (FullLoadScene, the_avx2_kernels_stay_within_the_bound_of_the_plain_ones)
{
    if (!DSPToolkit::simd::cpuRunsAvx2())
        GTEST_SKIP() << "no AVX2 and FMA here";
    const auto fast = output (ChainKernels::avx2), reference = output (ChainKernels::plain);
    expectWithinBound (largestDifference (fast, reference, 2));
    if (GetParam().bits == 32)
    {
        // What the host then receives: floats within the bound, or neighbours where the two straddle a
        // rounding (a step of a float near full scale is some 6e-8).
        int apart = 0;
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < fast[c].size(); ++i)
            {
                const auto a = static_cast<float> (fast[c][i]), b = static_cast<float> (reference[c][i]);
                apart += std::abs (a - b) > kAvx2Bound && std::nextafter (a, b) != b;
            }
        EXPECT_EQ (apart, 0) << "samples beyond the bound and more than one float step apart";
    }
}

/// Every model and width with each of the scene's inputs.
std::vector<SceneCase> everySceneCase()
{
    std::vector<SceneCase> cases;
    for (auto input : morl3test::kSceneInputs)
        for (int driveMode = 0; driveMode < 4; ++driveMode)
            for (int bits : { 32, 64 })
                cases.push_back ({ driveMode, bits, input });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (
    EveryModel, FullLoadScene, testing::ValuesIn (everySceneCase()), morl3test::CaseName {});
} // namespace
