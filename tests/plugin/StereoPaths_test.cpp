// SPDX-License-Identifier: GPL-3.0-or-later
// The chain's stereo fast paths against the per-channel, band-by-band forms they replace (bit for bit), and
// the oversampler and the EQ built for AVX2 against them (within rounding), over several blocks so the
// memories carry across.
#include "toolkit/EQBand.h"
#include "toolkit/HalfBandOverSampler.h"
#include "toolkit/MultiChannelBuffer.h"
#include "toolkit/VectorMath.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

using DSPToolkit::EQBand;
using DSPToolkit::EQBandSettings;
using DSPToolkit::EQBandType;

namespace
{
using Signal = std::vector<double>;

// Draws n samples uniformly from [-0.8, 0.8) with a Mersenne Twister seeded by seed. The same seed
// repeats the same signal, so two runs of one test feed identical input, and different seeds give
// each channel different content.
Signal noiseSignal (std::size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-0.8, 0.8);
    Signal x (n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// Compares bit patterns rather than values, so 0.0 against -0.0 counts as a difference. A failed
// ASSERT leaves only this helper, so the calling test goes on to its next statement.
void expectSameBits (const Signal& a, const Signal& b)
{
    ASSERT_EQ (a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (std::bit_cast<std::uint64_t> (a[i]), std::bit_cast<std::uint64_t> (b[i])) << "at " << i;
}

// The stereo and mono instances keep their filter memories between blocks. The outputs of all
// blocks are joined and compared at the end, so any state that is carried differently shows up.
TEST (StereoOverSampler, two_channels_give_the_bits_of_two_separate_one_channel_oversamplers)
{
    using OverSampler = DSPToolkit::HalfBandOverSampler<double, 8>;
    using Buffer = DSPToolkit::MultiChannelBuffer<double>;
    OverSampler stereo (2, DSPToolkit::HalfBandCoefs::C94);
    OverSampler left (1, DSPToolkit::HalfBandCoefs::C94), right (1, DSPToolkit::HalfBandCoefs::C94);
    const Signal x[2] = { noiseSignal (2000, 1), noiseSignal (2000, 2) };
    Signal outStereo[2], outSingle[2];
    // Read offset into x for the current block. The block lengths add up to 512 + 1 + 37 + 450 +
    // 1000 = 2000, exactly the signal length, so the input copy never reads past x.
    std::size_t at = 0;
    for (std::size_t n : { 512u, 1u, 37u, 450u, 1000u })
    {
        Buffer in2, up2, down2;
        in2.resize (2, n);
        // Upsampling doubles the frame count, so the up buffers hold 2n frames and the down
        // buffers n again.
        up2.resize (2, 2 * n);
        down2.resize (2, n);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < n; ++i)
                in2[c][i] = x[c][at + i];
        stereo.upsample (in2, up2);
        for (std::size_t i = 0; i < 2 * n; ++i) // something to bring down that is not the upsampled input
            up2[0][i] = 0.5 * up2[0][i] + x[1][(at + i) % x[1].size()];
        stereo.downsample (up2, down2);

        // Reference pass: each channel goes through its own one-channel instance, which keeps its
        // own memories across blocks.
        for (std::size_t c = 0; c < 2; ++c)
        {
            Buffer in1, up1, down1;
            in1.resize (1, n);
            up1.resize (1, 2 * n);
            down1.resize (1, n);
            for (std::size_t i = 0; i < n; ++i)
                in1[0][i] = x[c][at + i];
            OverSampler& single = c == 0 ? left : right;
            single.upsample (in1, up1);
            // The same change as the stereo side makes to channel 0, so both downsamplers get
            // equal input whenever upsampling matched.
            if (c == 0)
                for (std::size_t i = 0; i < 2 * n; ++i)
                    up1[0][i] = 0.5 * up1[0][i] + x[1][(at + i) % x[1].size()];
            // The upsampled frames are compared after the change, which both sides applied alike,
            // before either side downsamples.
            for (std::size_t i = 0; i < 2 * n; ++i)
                ASSERT_EQ (std::bit_cast<std::uint64_t> (up1[0][i]),
                    std::bit_cast<std::uint64_t> (up2[c][i]));
            single.downsample (up1, down1);
            // Outputs of every block are appended for the whole-signal comparison below.
            outSingle[c].insert (outSingle[c].end(), down1[0], down1[0] + n);
            outStereo[c].insert (outStereo[c].end(), down2[c], down2[c] + n);
        }
        at += n;
    }
    expectSameBits (outStereo[0], outSingle[0]);
    expectSameBits (outStereo[1], outSingle[1]);
}

// Runs only where the CPU offers AVX2 and FMA. Each block is compared up and down within an
// absolute 1e-14, because fused multiply-adds round differently from the plain form.
TEST (StereoOverSampler, the_form_built_for_AVX2_stays_within_rounding_up_and_down)
{
    if (!DSPToolkit::avx2::available())
        GTEST_SKIP() << "no AVX2 and FMA here";
    using OverSampler = DSPToolkit::HalfBandOverSampler<double, 8>;
    using Buffer = DSPToolkit::MultiChannelBuffer<double>;
    OverSampler fast (2, DSPToolkit::HalfBandCoefs::C94), plain (2, DSPToolkit::HalfBandCoefs::C94);
    const Signal x[2] = { noiseSignal (2000, 3), noiseSignal (2000, 4) };
    std::size_t at = 0;
    // The zero-length block between others checks that an empty call leaves the later blocks
    // unaffected. The lengths again add up to 2000.
    for (std::size_t n : { 512u, 1u, 37u, 0u, 450u, 1000u })
    {
        Buffer in, upFast, upPlain, downFast, downPlain;
        in.resize (2, n);
        for (auto* b : { &upFast, &upPlain })
            b->resize (2, 2 * n);
        for (auto* b : { &downFast, &downPlain })
            b->resize (2, n);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < n; ++i)
                in[c][i] = x[c][at + i];
        fast.upsampleAvx2 (in, upFast);
        plain.upsample (in, upPlain);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < 2 * n; ++i)
            {
                // Checked before the next line overwrites both buffers. Both are set from upPlain,
                // so the downsamplers receive identical input and any difference comes from
                // downsampling alone.
                ASSERT_NEAR (upFast[c][i], upPlain[c][i], 1e-14) << "up, channel " << c << ", frame " << i;
                // Something to bring down that is not the upsampled input.
                upFast[c][i] = upPlain[c][i] = 0.5 * upPlain[c][i] + x[1 - c][(at + i) % x[0].size()];
            }
        fast.downsampleAvx2 (upFast, downFast);
        plain.downsample (upPlain, downPlain);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_NEAR (downFast[c][i], downPlain[c][i], 1e-14) << "down, channel " << c << ", frame " << i;
        at += n;
    }
}

struct BandSetCase
{
    const char* name;
    int numBands;
    // Only bits 0 to 31 are looked at, because setUpBands never shifts by 32 or more.
    std::uint32_t bypassed; ///< bit b: band b bypassed
    int numChannels;
    // When set, both channel pointers alias the first noise signal.
    bool sameBuffer; ///< channel 1 is channel 0 given again
};

// Lets gtest print a case by its name in failure messages.
void PrintTo (const BandSetCase& c, std::ostream* os)
{
    *os << c.name;
}

class BandsTogether : public testing::TestWithParam<BandSetCase>
{
};

/// The case's bands, set up alike in each of the sets given.
void setUpBands (const BandSetCase& c, std::initializer_list<std::vector<EQBand<double>>*> sets)
{
    constexpr double kRate = 96000.0;
    const EQBandType types[] = { EQBandType::kHighPass, EQBandType::kLowShelf, EQBandType::kPeak,
        EQBandType::kHighShelf, EQBandType::kLowPass, EQBandType::kAllPass };
    // All sets are resized first, so each band index exists in every set before it is initialised.
    for (auto* set : sets)
        set->resize (static_cast<std::size_t> (c.numBands));
    for (int b = 0; b < c.numBands; ++b)
    {
        EQBandSettings s;
        // The six types repeat every six bands, so the 40-band case meets each type several times.
        s.type = types[b % 6];
        // For example, b = 0 gives 30 Hz, b = 1 gives 30 × 2.7 × 2 = 162 Hz, and b = 2 gives 30 ×
        // 4.4 × 3 = 396 Hz. The highest, b = 38, gives 30 × 65.6 × 3 = 5904 Hz, well under half of
        // kRate.
        s.freq = 30.0 * (1 + b * 1.7) * (1 + b % 3);
        s.gain = b % 2 ? 6.5 : -4.25;
        // Q cycles through 0.4, 0.7, 1.0 and 1.3.
        s.q = 0.4 + 0.3 * (b % 4);
        // Slope cycles 4, 1, 2, 3 for b = 0, 1, 2, 3.
        s.slope = 1 + (b + 3) % 4;
        // The b < 32 guard keeps the shift of the 32-bit mask defined; bands 32 to 39 are never
        // bypassed.
        s.bypass = b < 32 && ((c.bypassed >> b) & 1u) != 0;
        // Identical settings in every set, so the forms under comparison start from the same
        // coefficients and memories.
        for (auto* set : sets)
        {
            (*set)[static_cast<std::size_t> (b)].setSampleRate (kRate);
            (*set)[static_cast<std::size_t> (b)].initialise (s);
        }
    }
}

/// Two noise channels through `run` (channels, count, frames) in blocks of several lengths, 0 included.
template <typename Run>
std::array<Signal, 2> runBlocks (const BandSetCase& c, Run&& run)
{
    // The block lengths below add up to 512 + 1 + 100 + 0 + 887 + 1500 = 3000, the signal length.
    std::array<Signal, 2> a = { noiseSignal (3000, 5), noiseSignal (3000, 6) };
    std::size_t at = 0;
    for (int n : { 512, 1, 100, 0, 887, 1500 })
    {
        // Pointers move forward by the frames already done, and processing works in place. With
        // sameBuffer, a[1] is never handed on, yet it is still compared.
        double* channels[2] = { a[0].data() + at, (c.sameBuffer ? a[0] : a[1]).data() + at };
        run (channels, c.numChannels, n);
        at += static_cast<std::size_t> (n);
    }
    return a;
}

TEST_P (BandsTogether, all_bands_at_once_give_the_bits_of_band_after_band)
{
    const auto& c = GetParam();
    std::vector<EQBand<double>> together, oneByOne;
    setUpBands (c, { &together, &oneByOne });
    // Each pass starts again from fresh noise, since runBlocks makes its own signals.
    const auto a = runBlocks (c, [&] (double** channels, int numChannels, int n)
        { EQBand<double>::processAll (together.data(), c.numBands, channels, numChannels, n); });
    const auto b = runBlocks (c, [&] (double** channels, int numChannels, int n)
        {
            for (auto& band : oneByOne)
                band.process (channels, numChannels, n);
        });
    expectSameBits (a[0], b[0]);
    expectSameBits (a[1], b[1]);
}

// The tolerance of 1e-10 leaves headroom over the rounding growth described below.
TEST_P (BandsTogether, the_form_built_for_AVX2_stays_within_rounding_of_all_bands_at_once)
{
    if (!DSPToolkit::avx2::available())
        GTEST_SKIP() << "no AVX2 and FMA here";
    const auto& c = GetParam();
    std::vector<EQBand<double>> fast, plain;
    setUpBands (c, { &fast, &plain });
    const auto a = runBlocks (c, [&] (double** channels, int numChannels, int n)
        { EQBand<double>::processAllAvx2 (fast.data(), c.numBands, channels, numChannels, n); });
    const auto b = runBlocks (c, [&] (double** channels, int numChannels, int n)
        { EQBand<double>::processAll (plain.data(), c.numBands, channels, numChannels, n); });
    // Full-scale noise through up to 40 steep sections at +6.5 dB: rounding grows to some 1e-12.
    for (std::size_t ch = 0; ch < 2; ++ch)
        for (std::size_t i = 0; i < a[ch].size(); ++i)
            ASSERT_NEAR (a[ch][i], b[ch][i], 1e-10) << "channel " << ch << ", frame " << i;
}

// The case name becomes the test name, so each name must be unique and a valid identifier.
// 0b01100101 bypasses bands 0, 2, 5 and 6; 0xff bypasses all eight.
INSTANTIATE_TEST_SUITE_P (BandSets, BandsTogether,
    testing::Values (BandSetCase { "EightBandsStereo", 8, 0, 2, false },
        BandSetCase { "SomeBypassed", 8, 0b01100101, 2, false },
        BandSetCase { "AllBypassed", 8, 0xff, 2, false }, BandSetCase { "OneBand", 1, 0, 2, false },
        BandSetCase { "MoreSectionsThanTheFastPathHolds", 40, 0, 2, false },
        BandSetCase { "MonoBuffer", 8, 0, 1, false }, BandSetCase { "OneBufferGivenTwice", 8, 0, 2, true }),
    [] (const testing::TestParamInfo<BandSetCase>& info) { return info.param.name; });
} // namespace
