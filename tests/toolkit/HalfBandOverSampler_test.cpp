// SPDX-License-Identifier: GPL-3.0-or-later
// Half-band 2x oversampler: step and ramp figures, pass band and image rejection, a brute-force
// reference at the doubled rate, block-split invariance, lifecycle, and its stereo forms against one
// channel at a time.
#include "toolkit/HalfBandOverSampler.h"
#include "toolkit/simd/Cpu.h"

#include "AllocationCounter.h"
#include "CaseName.h"
#include "FilterFormsAvx2.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <random>
#include <vector>

// Checks the half-band 2x oversampler built from the C94 table, mostly on one channel of doubles:
// upsample turns n frames into 2n, and downsample turns 2n back into n. Small helpers load vectors
// into MultiChannelBuffer objects and read channels back out. A direct-form reference rebuilds the
// filter as two all-pass chains in z^2 at the doubled rate, so upsample and downsample can be
// matched sample by sample. Further tests hold it to fixed step and ramp figures, measure
// pass-band gain and image level with least-squares sine fits, and check block splitting, channel
// handling, reset, zero-frame calls, allocation, and the float and AVX2 forms.
template class DSPToolkit::HalfBandOverSampler<float, 8>;
template class DSPToolkit::HalfBandOverSampler<double, 8>;

using DSPToolkit::HalfBandOverSampler;
using DSPToolkit::MultiChannelBuffer;
namespace HalfBandCoefs = DSPToolkit::HalfBandCoefs;

using morl3test::seededNoise;

namespace
{
using Signal = std::vector<double>;
using OverSampler = HalfBandOverSampler<double, 8>;

// Every test builds through this, so all of them use the same eight-coefficient C94 table; the
// channel count decides how many buffer channels are processed.
OverSampler makeOverSampler (std::size_t numChannels = 2)
{
    return OverSampler (numChannels, HalfBandCoefs::C94);
}

/// Loads equal-length signals, one per channel.
void load (MultiChannelBuffer<double>& buffer, const std::vector<Signal>& channels)
{
    // The frame count comes from the first channel; an empty list gives a buffer with no channels
    // and zero frames.
    buffer.resize (channels.size(), channels.empty() ? 0 : channels[0].size());
    for (std::size_t ch = 0; ch < channels.size(); ++ch)
        for (std::size_t i = 0; i < channels[ch].size(); ++i)
            buffer[ch][i] = channels[ch][i];
}

Signal channelOf (const MultiChannelBuffer<double>& buffer, std::size_t ch)
{
    // Copies the whole channel, getNumSamples frames, into a vector so results can be compared
    // exactly with EXPECT_EQ.
    return Signal (buffer[ch], buffer[ch] + buffer.getNumSamples());
}

Signal upsampleMono (OverSampler& os, const Signal& x)
{
    // The buffers are fresh on each call, so only os carries state between calls; the output is
    // sized to twice the input because upsample gives two frames for each input frame.
    MultiChannelBuffer<double> in, out;
    load (in, { x });
    out.resize (1, 2 * x.size());
    os.upsample (in, out);
    return channelOf (out, 0);
}

Signal downsampleMono (OverSampler& os, const Signal& x2)
{
    MultiChannelBuffer<double> in, out;
    load (in, { x2 });
    // Integer division sets the output length: 2000 samples give 1000 frames, and an odd length
    // drops its last sample.
    out.resize (1, x2.size() / 2);
    os.downsample (in, out);
    return channelOf (out, 0);
}

Signal upThenDown (const Signal& x)
{
    // One object runs both directions, as a caller would, and the result has the input's length.
    auto os = makeOverSampler (1);
    return downsampleMono (os, upsampleMono (os, x));
}

/// Applies the all-pass chain prod (c + z^-2) / (1 + c z^-2) at the doubled rate, direct form.
Signal allPassInZSquared (const Signal& x, const std::array<double, 4>& coefs)
{
    Signal y = x;
    for (double c : coefs)
    {
        // Each pass overwrites y, so its input is copied first; without the copy in[m - 2] would
        // already be filtered. Samples before the start count as zero, so every stage starts at
        // rest.
        Signal in = y;
        for (std::size_t m = 0; m < y.size(); ++m)
        {
            const double in2 = m >= 2 ? in[m - 2] : 0.0, out2 = m >= 2 ? y[m - 2] : 0.0;
            y[m] = c * in[m] + in2 - c * out2;
        }
    }
    return y;
}

/// H(z) = 1/2 [A0(z^2) + z^-1 A1(z^2)] run sample by sample at the doubled rate.
Signal halfBandAtDoubledRate (const Signal& x)
{
    const auto& c = HalfBandCoefs::C94;
    // Coefficients 0, 2, 4 and 6 form the A0 branch on x itself, and 1, 3, 5 and 7 form the A1
    // branch on x delayed by one doubled-rate sample; the two branches are averaged.
    const Signal a = allPassInZSquared (x, { c[0], c[2], c[4], c[6] });
    Signal delayed (x.size(), 0.0);
    for (std::size_t m = 1; m < x.size(); ++m)
        delayed[m] = x[m - 1];
    const Signal b = allPassInZSquared (delayed, { c[1], c[3], c[5], c[7] });
    Signal y (x.size());
    for (std::size_t m = 0; m < x.size(); ++m)
        y[m] = 0.5 * (a[m] + b[m]);
    return y;
}

/// Least-squares amplitudes of sinusoids at the given frequencies (cycles per sample) over x[from, to).
std::vector<double> fitAmplitudes (
    const Signal& x, std::size_t from, std::size_t to, const std::vector<double>& freqs)
{
    // Each frequency adds a cosine column and a sine column, giving k unknowns. Row r of normal
    // sums basis[r] * basis[c] and, in column k, basis[r] * x[m]: the normal equations of the fit.
    const std::size_t k = 2 * freqs.size();
    std::vector<std::vector<double>> normal (k, std::vector<double> (k + 1, 0.0));
    std::vector<double> basis (k);
    for (std::size_t m = from; m < to; ++m)
    {
        for (std::size_t f = 0; f < freqs.size(); ++f)
        {
            // The phase uses the absolute index m, not m - from, so the window only limits which
            // samples count; only the amplitude is returned.
            const double phase = 2.0 * std::numbers::pi * freqs[f] * double (m);
            basis[2 * f] = std::cos (phase);
            basis[2 * f + 1] = std::sin (phase);
        }
        for (std::size_t r = 0; r < k; ++r)
        {
            for (std::size_t c = 0; c < k; ++c)
                normal[r][c] += basis[r] * basis[c];
            normal[r][k] += basis[r] * x[m];
        }
    }
    for (std::size_t p = 0; p < k; ++p) // Gauss-Jordan; the system is well conditioned
        for (std::size_t r = 0; r < k; ++r)
            if (r != p)
            {
                const double factor = normal[r][p] / normal[p][p];
                // Starting at column p is enough, because earlier pivots have already zeroed the
                // columns before p in row p. There is no pivoting, so every diagonal entry ends up
                // alone in its row.
                for (std::size_t c = p; c <= k; ++c)
                    normal[r][c] -= factor * normal[p][c];
            }
    std::vector<double> amplitudes;
    // Each unknown is its right side divided by its diagonal, and the amplitude of a cos + b sin
    // is hypot(a, b).
    for (std::size_t f = 0; f < freqs.size(); ++f)
        amplitudes.push_back (std::hypot (
            normal[2 * f][k] / normal[2 * f][2 * f], normal[2 * f + 1][k] / normal[2 * f + 1][2 * f + 1]));
    return amplitudes;
}

Signal sine (std::size_t n, double cyclesPerSample)
{
    Signal s (n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = std::sin (2.0 * std::numbers::pi * cyclesPerSample * double (i) + 0.3);
    return s;
}
} // namespace

TEST (HalfBandOverSampler, StepComesOutOfUpsampleAsTheKnownFiguresAndSettlesAtOne)
{
    // 1000 ones give 2000 doubled-rate samples. The first six follow the filter's step start,
    // overshooting above 1 at sample 5, and the last two show unity gain once it has settled.
    auto os = makeOverSampler (1);
    const Signal y = upsampleMono (os, Signal (1000, 1.0));
    const std::array<double, 6> expected { 0.00773, 0.05701, 0.21401, 0.52636, 0.92860, 1.22191 };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (y[i], expected[i], 5e-6) << "sample " << i;
    EXPECT_NEAR (y[1998], 1.0, 1e-9);
    EXPECT_NEAR (y[1999], 1.0, 1e-9);
}

TEST (HalfBandOverSampler, StepUpThenDownStartsAsTheKnownFiguresAndSettlesAtOne)
{
    // These figures are one per base-rate frame after both filters, and y.back() is frame 999.
    const Signal y = upThenDown (Signal (1000, 1.0));
    const std::array<double, 5> expected { 0.00044, 0.01583, 0.15876, 0.65316, 1.22403 };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (y[i], expected[i], 5e-6) << "sample " << i;
    EXPECT_NEAR (y.back(), 1.0, 1e-9);
}

TEST (HalfBandOverSampler, RampUpThenDownIsDelayedByAboutThreeSamples)
{
    Signal ramp (2000);
    for (std::size_t j = 0; j < ramp.size(); ++j)
        ramp[j] = double (j);
    const Signal y = upThenDown (ramp);
    // From frame 500 on, every 101st frame up to 1914 sits 2.9553 below its index, a constant
    // delay through the chain; earlier frames hold the start transient.
    for (std::size_t j = 500; j < ramp.size(); j += 101)
        EXPECT_NEAR (y[j], double (j) - 2.9553, 1e-4) << "frame " << j;
}

TEST (HalfBandOverSampler, UpsampleMatchesZeroStuffingThroughTheHalfBandAtTheDoubledRate)
{
    const Signal x = seededNoise (1000, 11);
    auto os = makeOverSampler (1);
    const Signal y = upsampleMono (os, x);

    // Even slots hold twice the input and odd slots hold zero; the 1e-12 tolerance leaves room
    // only for rounding.
    Signal stuffed (2 * x.size(), 0.0);
    for (std::size_t j = 0; j < x.size(); ++j)
        stuffed[2 * j] = 2.0 * x[j]; // zero stuffing loses half the energy
    const Signal reference = halfBandAtDoubledRate (stuffed);
    for (std::size_t m = 0; m < y.size(); ++m)
        ASSERT_NEAR (y[m], reference[m], 1e-12) << "sample " << m;
}

TEST (HalfBandOverSampler, DownsampleMatchesTheHalfBandAtTheDoubledRateKeepingOddSamples)
{
    const Signal x2 = seededNoise (2000, 12);
    auto os = makeOverSampler (1);
    const Signal y = downsampleMono (os, x2);

    const Signal reference = halfBandAtDoubledRate (x2);
    ASSERT_EQ (y.size(), 1000u);
    for (std::size_t j = 0; j < y.size(); ++j)
        ASSERT_NEAR (y[j], reference[2 * j + 1], 1e-12) << "frame " << j;
}

// Tones in cycles per base-rate sample: the pass band ends at 0.46 (0.23 of the doubled rate) and the
// image at 1 - f stays at or above 0.27 of the doubled rate, inside the stop band.
class HalfBandTone : public ::testing::TestWithParam<double>
{
};

TEST_P (HalfBandTone, PassesUpAndDownWithinAThousandthOfADecibel)
{
    const double f = GetParam();
    const Signal y = upThenDown (sine (8000, f));
    // The sine runs for 8000 frames and the fit skips the first 1000 to leave out the start
    // transient; 0.001 dB allows a gain between about 0.99988 and 1.00012.
    const double amplitude = fitAmplitudes (y, 1000, 8000, { f })[0];
    EXPECT_NEAR (20.0 * std::log10 (amplitude), 0.0, 0.001);
}

TEST_P (HalfBandTone, ImageAboveBaseNyquistIsAtLeast94DbDown)
{
    const double f = GetParam();
    auto os = makeOverSampler (1);
    const Signal y2 = upsampleMono (os, sine (8000, f));
    // At the doubled rate a base-rate tone f sits at 0.5 f cycles per sample and its image at 0.5
    // (1 - f); for f = 0.4 that is 0.2 and 0.3. The fit starts at 2000, the same moment as base
    // frame 1000.
    const auto amps = fitAmplitudes (y2, 2000, 16000, { 0.5 * f, 0.5 * (1.0 - f) });
    EXPECT_LT (20.0 * std::log10 (amps[1] / amps[0]), -94.0) << "tone " << amps[0] << ", image " << amps[1];
}

INSTANTIATE_TEST_SUITE_P (
    Tones, HalfBandTone, ::testing::Values (0.01, 0.1, 0.25, 0.4, 0.45, 0.46), morl3test::CaseName {});

TEST (HalfBandOverSampler, OutputDoesNotDependOnHowTheSignalIsCutIntoBlocks)
{
    const std::size_t total = 3000;
    const std::vector<Signal> input { seededNoise (total, 1), seededNoise (total, 2) };

    // Each run builds its own oversampler and resizes the buffers for every block, so only the
    // split differs between runs; EXPECT_EQ then compares the doubles exactly.
    auto run = [&] (const std::vector<std::size_t>& blocks)
    {
        auto os = makeOverSampler (2);
        MultiChannelBuffer<double> in, up, down;
        std::vector<Signal> result (2);
        std::size_t pos = 0;
        for (std::size_t n : blocks)
        {
            in.resize (2, n);
            for (std::size_t ch = 0; ch < 2; ++ch)
                for (std::size_t i = 0; i < n; ++i)
                    in[ch][i] = input[ch][pos + i];
            up.resize (2, 2 * n);
            down.resize (2, n);
            os.upsample (in, up);
            os.downsample (up, down);
            for (std::size_t ch = 0; ch < 2; ++ch)
                result[ch].insert (result[ch].end(), down[ch], down[ch] + n);
            pos += n;
        }
        return result;
    };

    const auto whole = run ({ total });
    std::mt19937 rng (99);
    for (int trial = 0; trial < 8; ++trial)
    {
        std::vector<std::size_t> blocks;
        std::size_t left = total;
        while (left > 0)
        {
            // Sizes are drawn from 0 to 700 and cut to what is left, so every split sums to
            // exactly 3000.
            const std::size_t n
                = std::min<std::size_t> (left, std::uniform_int_distribution<std::size_t> (0, 700) (rng));
            blocks.push_back (n); // zero-frame blocks included
            left -= n;
        }
        EXPECT_EQ (run (blocks), whole) << "trial " << trial;
    }
}

TEST (HalfBandOverSampler, ChannelsAreFilteredIndependently)
{
    const std::vector<Signal> x { seededNoise (300, 5), seededNoise (300, 6) };
    auto stereo = makeOverSampler (2);
    MultiChannelBuffer<double> in, out;
    load (in, x);
    out.resize (2, 600);
    stereo.upsample (in, out);

    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        auto mono = makeOverSampler (1);
        // Exact equality: filtering two channels together must give each channel the same bits it
        // would get alone.
        EXPECT_EQ (channelOf (out, ch), upsampleMono (mono, x[ch])) << "channel " << ch;
    }
}

TEST (HalfBandOverSampler, ChannelsBeyondItsOwnCountAreLeftAlone)
{
    // A one-channel oversampler gets two-channel buffers, and channel 1 of each output is
    // prefilled with 7 or 9 so that any write there would show.
    auto os = makeOverSampler (1);
    MultiChannelBuffer<double> in, up, down;
    load (in, { seededNoise (64, 1), seededNoise (64, 2) });
    load (up, { Signal (128, 7.0), Signal (128, 7.0) });
    load (down, { Signal (64, 9.0), Signal (64, 9.0) });
    os.upsample (in, up);
    os.downsample (up, down);
    EXPECT_EQ (channelOf (up, 1), Signal (128, 7.0));
    EXPECT_EQ (channelOf (down, 1), Signal (64, 9.0));
}

TEST (HalfBandOverSampler, ResetMakesItBehaveLikeANewOne)
{
    const Signal probe = seededNoise (256, 3);
    // The reference runs up and then down on one fresh object, the same sequence replayed on used
    // after reset.
    auto fresh = makeOverSampler (1);
    const Signal expectedUp = upsampleMono (fresh, probe);
    const Signal expectedDown = downsampleMono (fresh, expectedUp);

    auto used = makeOverSampler (1);
    downsampleMono (used, upsampleMono (used, seededNoise (500, 4)));
    used.reset();
    const Signal up = upsampleMono (used, probe);
    EXPECT_EQ (up, expectedUp);
    EXPECT_EQ (downsampleMono (used, up), expectedDown);
}

TEST (HalfBandOverSampler, ZeroFrameCallsWriteNothingAndKeepTheState)
{
    auto os = makeOverSampler (1);
    MultiChannelBuffer<double> empty, target, source, none;
    empty.resize (1, 0);
    load (target, { Signal (16, 5.0) });
    // The target holds 16 frames, but an input of no frames must leave all of them as they were.
    os.upsample (empty, target); // input of 0 frames
    EXPECT_EQ (channelOf (target, 0), Signal (16, 5.0));

    load (source, { seededNoise (16, 1) });
    none.resize (1, 0);
    // If this call consumed any of the 16 input samples, the probes below would differ from a
    // fresh object's outputs.
    os.downsample (source, none); // output of 0 frames, input holding samples

    auto fresh = makeOverSampler (1);
    const Signal probe = seededNoise (32, 8);
    EXPECT_EQ (upsampleMono (os, probe), upsampleMono (fresh, probe));
    EXPECT_EQ (downsampleMono (os, probe), downsampleMono (fresh, probe));
}

TEST (HalfBandOverSampler, WithoutChannelsItWritesNothing)
{
    // With zero channels neither call touches out.
    OverSampler os (0, HalfBandCoefs::C94);
    MultiChannelBuffer<double> in, out;
    load (in, { seededNoise (8, 1) });
    load (out, { Signal (16, 3.0) });
    os.upsample (in, out);
    os.downsample (in, out);
    EXPECT_EQ (channelOf (out, 0), Signal (16, 3.0));
}

TEST (HalfBandOverSampler, CoefficientsAreCopiedAtConstruction)
{
    std::array<double, 8> table;
    for (std::size_t k = 0; k < 8; ++k)
        table[k] = HalfBandCoefs::C94[k];
    OverSampler os (1, table.data());
    // If the oversampler kept reading the caller's table, zeroing it here would change the output;
    // equality with the C94 reference shows it does not.
    table.fill (0.0);

    auto reference = makeOverSampler (1);
    const Signal x = seededNoise (128, 21);
    EXPECT_EQ (upsampleMono (os, x), upsampleMono (reference, x));
}

TEST (HalfBandOverSampler, SinglePrecisionFollowsDoublePrecision)
{
    std::array<float, 8> coefs;
    for (std::size_t k = 0; k < 8; ++k)
        coefs[k] = float (HalfBandCoefs::C94[k]);
    HalfBandOverSampler<float, 8> os (1, coefs.data());
    const Signal x = seededNoise (512, 31);
    MultiChannelBuffer<float> in, up, down;
    in.resize (1, x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        in[0][i] = float (x[i]);
    up.resize (1, 2 * x.size());
    down.resize (1, x.size());
    os.upsample (in, up);
    os.downsample (up, down);

    const Signal expected = upThenDown (x);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (down[0][i], expected[i], 1e-5) << "frame " << i;
}

TEST (HalfBandOverSampler, ProcessingAndResetDoNotAllocate)
{
    auto os = makeOverSampler (2);
    MultiChannelBuffer<double> in, up, down;
    load (in, { seededNoise (512, 1), seededNoise (512, 2) });
    up.resize (2, 1024);
    down.resize (2, 512);

    // The buffers are sized before counting starts, so only allocations inside upsample,
    // downsample and reset are counted.
    morl3test::AllocationCounter counter;
    os.upsample (in, up);
    os.downsample (up, down);
    os.reset();
    const auto allocations = counter.stop();
    EXPECT_EQ (allocations, 0);
}

TEST (HalfBandOverSampler, TwoChannelsGiveTheBitsOfTwoSeparateOneChannelOverSamplers)
{
    using Buffer = MultiChannelBuffer<double>;
    // The stereo object and the two mono objects get the same blocks, whose sizes 512, 1, 37, 450
    // and 1000 add up to the 2000 input frames.
    OverSampler stereo = makeOverSampler (2), left = makeOverSampler (1), right = makeOverSampler (1);
    const Signal x[2] = { seededNoise (2000, 1, 0.8), seededNoise (2000, 2, 0.8) };
    Signal outStereo[2], outSingle[2];
    std::size_t at = 0;
    for (std::size_t n : { 512u, 1u, 37u, 450u, 1000u })
    {
        Buffer in2, up2, down2;
        in2.resize (2, n);
        up2.resize (2, 2 * n);
        down2.resize (2, n);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < n; ++i)
                in2[c][i] = x[c][at + i];
        stereo.upsample (in2, up2);
        for (std::size_t i = 0; i < 2 * n; ++i) // something to bring down that is not the upsampled input
            up2[0][i] = 0.5 * up2[0][i] + x[1][(at + i) % x[1].size()];
        stereo.downsample (up2, down2);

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
            // Only channel 0 is mixed, in stereo and in left alike, so channel 1 downsamples its
            // own upsampled output and both cases are covered; the index wraps because 2n frames
            // are taken from position at.
            if (c == 0)
                for (std::size_t i = 0; i < 2 * n; ++i)
                    up1[0][i] = 0.5 * up1[0][i] + x[1][(at + i) % x[1].size()];
            // bit_cast compares bit patterns, so a zero of the other sign or a difference in the
            // last bit fails.
            for (std::size_t i = 0; i < 2 * n; ++i)
                ASSERT_EQ (
                    std::bit_cast<std::uint64_t> (up1[0][i]), std::bit_cast<std::uint64_t> (up2[c][i]));
            single.downsample (up1, down1);
            outSingle[c].insert (outSingle[c].end(), down1[0], down1[0] + n);
            outStereo[c].insert (outStereo[c].end(), down2[c], down2[c] + n);
        }
        at += n;
    }
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < outStereo[c].size(); ++i)
            ASSERT_EQ (std::bit_cast<std::uint64_t> (outStereo[c][i]),
                std::bit_cast<std::uint64_t> (outSingle[c][i]))
                << "channel " << c << ", at " << i;
}

TEST (HalfBandOverSampler, TheFormBuiltForAvx2StaysWithinRoundingUpAndDown)
{
    if (!DSPToolkit::simd::cpuRunsAvx2())
        GTEST_SKIP() << "no AVX2 and FMA here";
    using Buffer = MultiChannelBuffer<double>;
    OverSampler fast = makeOverSampler (2), plain = makeOverSampler (2);
    const Signal x[2] = { seededNoise (2000, 3, 0.8), seededNoise (2000, 4, 0.8) };
    std::size_t at = 0;
    // The sizes include a zero-frame block and add up to 2000, so both forms must carry their
    // state across uneven and empty calls.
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
        // The helpers from FilterFormsAvx2.h run the AVX2 form on fast, while plain uses its own
        // methods; the 1e-14 bound, rather than bit equality, allows for rounding differences
        // between the forms.
        morl3test::avx2::upsample (fast, in, upFast);
        plain.upsample (in, upPlain);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < 2 * n; ++i)
            {
                ASSERT_NEAR (upFast[c][i], upPlain[c][i], 1e-14) << "up, channel " << c << ", frame " << i;
                // Something to bring down that is not the upsampled input.
                upFast[c][i] = upPlain[c][i] = 0.5 * upPlain[c][i] + x[1 - c][(at + i) % x[0].size()];
            }
        // Both up buffers were given the same mixed values, so the check below measures only how
        // the two downsample forms differ.
        morl3test::avx2::downsample (fast, upFast, downFast);
        plain.downsample (upPlain, downPlain);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_NEAR (downFast[c][i], downPlain[c][i], 1e-14)
                    << "down, channel " << c << ", frame " << i;
        at += n;
    }
}
