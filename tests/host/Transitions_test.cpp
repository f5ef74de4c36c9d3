// SPDX-License-Identifier: GPL-3.0-or-later
// The bundle at the transitions of its set-up: a new rate starts from the new rate's steady output, rates no
// host can mean are refused, and no floating-point trap fires on the processing thread, whatever it is fed.
#include "BundleRig.h"
#include "CaseName.h"
#include "FloatingPointTraps.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

using namespace morl3host;
using namespace morl3host::rig;
using Steinberg::kResultOk;

// ---------------------------------------------------------------------------------------------------------
// A new rate

namespace
{
/// The stopped instance set up anew at rate (kResultOk or what the refusal gave), then started again.
tresult restartAt (Plugin& plugin, double rate, int maxBlock, vst::SymbolicSampleSizes size)
{
    EXPECT_EQ (plugin.setProcessing (false), kResultOk);
    EXPECT_EQ (plugin.setActive (false), kResultOk);
    const tresult result = plugin.setupProcessing (rate, maxBlock, size);
    EXPECT_EQ (plugin.setActive (true), kResultOk);
    EXPECT_EQ (plugin.setProcessing (true), kResultOk);
    return result;
}

struct RatePair
{
    double from, to;
};

void PrintTo (const RatePair& c, std::ostream* os)
{
    *os << c.from << " Hz to " << c.to << " Hz";
}

/// Noise at 0.1 RMS through a 1 kHz low pass and an 8 kHz high pass, both 48 dB/oct: nearly nothing
/// passes, while the filters' memories hold the full band below 1 kHz.
void setBandStop (ParameterChanges& changes)
{
    const auto band = [&changes] (int b, int typeItem, double hz)
    {
        const vst::ParamID base = kBand1Enabled + 8 * static_cast<vst::ParamID> (b);
        changes.add (base, 0, 1.0);
        changes.add (base + 1, 0, typeItem / 4.0);
        changes.add (base + 2, 0, (hz - 20.0) / 19980.0);
        changes.add (base + 7, 0, 1.0); // four sections
    };
    band (0, 4, 1000.0); // "Low Pass"
    band (1, 0, 8000.0); // "High Pass"
}

/// The largest output magnitude of channel 0 over the seconds from … to, at the rate.
double peakOver (
    Plugin& plugin, ProcessBuffers& buffers, std::mt19937& rng, double rate, double from, double to)
{
    const int frames = buffers.maxFrames();
    const auto first = static_cast<long> (from * rate), end = static_cast<long> (to * rate);
    double peak = 0.0;
    for (long at = 0; at < end; at += frames)
    {
        fillNoise (buffers, frames, rng, 0.17);
        EXPECT_EQ (plugin.process (buffers, frames), kResultOk);
        for (int i = 0; i < frames; ++i)
            if (at + i >= first && at + i < end)
                peak = std::max (peak, std::abs (buffers.output (0, i)));
    }
    return peak;
}

class BundleRateChange : public ::testing::TestWithParam<RatePair>
{
};
} // namespace

TEST_P (BundleRateChange, StartsAtTheSteadyLevelOfTheNewRate)
{
    const auto& c = GetParam();
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->prepare (2, c.from, 256, vst::kSample64), kResultOk);
    ProcessBuffers buffers (vst::kSample64, 2, 2, 256);
    ParameterChanges changes;
    setBandStop (changes);
    ASSERT_EQ (plugin->process (buffers, 0, &changes), kResultOk);
    std::mt19937 rng (3);
    peakOver (*plugin, buffers, rng, c.from, 0.0, 0.3);

    ASSERT_EQ (restartAt (*plugin, c.to, 256, vst::kSample64), kResultOk);
    // The first 20 ms after the change against the 280 ms that follow them.
    const double first = peakOver (*plugin, buffers, rng, c.to, 0.0, 0.02);
    const double steady = peakOver (*plugin, buffers, rng, c.to, 0.0, 0.28);
    ASSERT_GT (steady, 0.0);
    char text[32];
    std::snprintf (text, sizeof text, "%+.1f", 20.0 * std::log10 (first / steady));
    testing::Test::RecordProperty ("first_20_ms_over_steady_db", text);
    EXPECT_LT (first, 2.0 * steady) << "the first 20 ms peak " << 20.0 * std::log10 (first / steady)
                                    << " dB over the steady output";
}

INSTANTIATE_TEST_SUITE_P (Rates, BundleRateChange,
    ::testing::Values (RatePair { 48000.0, 176400.0 }, RatePair { 192000.0, 48000.0 },
        RatePair { 44100.0, 96000.0 }, RatePair { 96000.0, 44100.0 }, RatePair { 44100.0, 48000.0 },
        RatePair { 48000.0, 384000.0 }),
    morl3test::CaseName {});

// ---------------------------------------------------------------------------------------------------------
// Rates no host can mean

namespace
{
struct RateCase
{
    double sampleRate;
    bool accepted;
};

void PrintTo (const RateCase& c, std::ostream* os)
{
    os->precision (10);
    *os << c.sampleRate << " Hz " << (c.accepted ? "accepted" : "refused");
}

/// Blocks of seeded noise with one EQ band lifted at 5 kHz, so the output depends on the rate.
std::vector<double> noiseThroughTheBand (
    Plugin& plugin, ProcessBuffers& buffers, std::mt19937& rng, int blocks)
{
    ParameterChanges changes;
    changes.add (kBand1Enabled, 0, 1.0);
    changes.add (kBand1Freq, 0, (5000.0 - 20.0) / 19980.0);
    changes.add (kBand1Gain, 0, 1.0);
    std::vector<double> out;
    for (int b = 0; b < blocks; ++b)
    {
        fillNoise (buffers, buffers.maxFrames(), rng, 0.3);
        EXPECT_EQ (plugin.process (buffers, buffers.maxFrames(), b == 0 ? &changes : nullptr), kResultOk);
        for (int c = 0; c < buffers.outputChannels(); ++c)
            for (int i = 0; i < buffers.maxFrames(); ++i)
                out.push_back (buffers.output (c, i));
    }
    return out;
}

class BundleRateRange : public ::testing::TestWithParam<RateCase>
{
};
} // namespace

TEST_P (BundleRateRange, RefusesRatesNoHostCanMeanAndKeepsThePreviousSetup)
{
    const auto& c = GetParam();
    auto plugin = makePlugin();
    auto reference = makePlugin();
    ASSERT_TRUE (plugin && reference);
    for (Plugin* p : { plugin.get(), reference.get() })
        ASSERT_EQ (p->prepare (2, 48000.0, 256, vst::kSample64), kResultOk);
    ProcessBuffers buffers (vst::kSample64, 2, 2, 256);
    std::mt19937 rng (5), referenceRng (5);
    noiseThroughTheBand (*plugin, buffers, rng, 4);
    noiseThroughTheBand (*reference, buffers, referenceRng, 4);

    const tresult result = restartAt (*plugin, c.sampleRate, 128, vst::kSample32);
    if (c.accepted)
    {
        ASSERT_EQ (result, kResultOk);
        ProcessBuffers at (vst::kSample32, 2, 2, 128);
        const auto out = noiseThroughTheBand (*plugin, at, rng, 40);
        for (std::size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (out[i])) << "sample " << i;
            ASSERT_LT (std::abs (out[i]), 100.0) << "sample " << i;
        }
        return;
    }
    EXPECT_EQ (result, Steinberg::kResultFalse);
    EXPECT_EQ (restartAt (*reference, 48000.0, 256, vst::kSample64), kResultOk);
    EXPECT_EQ (plugin->processor()->getLatencySamples(), static_cast<Steinberg::uint32> (kLatency));
    // The refused call changed nothing: the same blocks give the same bits as the instance that never got it.
    EXPECT_EQ (noiseThroughTheBand (*plugin, buffers, rng, 8),
        noiseThroughTheBand (*reference, buffers, referenceRng, 8));
}

INSTANTIATE_TEST_SUITE_P (Rates, BundleRateRange,
    ::testing::Values (RateCase { 0.0, false }, RateCase { std::numeric_limits<double>::denorm_min(), false },
        RateCase { 1.0, false }, RateCase { 999.0, false }, RateCase { 1536001.0, false },
        RateCase { 1.7e308, false }, RateCase { std::numeric_limits<double>::infinity(), false },
        RateCase { std::numeric_limits<double>::quiet_NaN(), false }, RateCase { -48000.0, false },
        RateCase { 1000.0, true }, RateCase { 1536000.0, true }),
    morl3test::NumberedCaseName {});

// ---------------------------------------------------------------------------------------------------------
// Floating-point traps on the processing thread

namespace
{
enum class TrapSignal
{
    silence,
    music, ///< noise and a sine, up to full scale
    hostile, ///< NaN, infinities, the largest and the smallest numbers of the sample type
};

struct TrapCase
{
    int driveMode; ///< −1: the defaults; else every stage on with this model (0 TUBE … 3 BJT)
    TrapSignal signal;
    vst::SymbolicSampleSizes sampleSize;
};

void PrintTo (const TrapCase& c, std::ostream* os)
{
    static const char* const kModels[] = { "TUBE", "TAPE", "JFET", "BJT" };
    *os << (c.driveMode < 0 ? "defaults" : kModels[c.driveMode]) << ", "
        << (c.signal == TrapSignal::silence        ? "silence"
                   : c.signal == TrapSignal::music ? "music"
                                                   : "hostile samples")
        << ", " << (c.sampleSize == vst::kSample64 ? "64" : "32") << " bit";
}

void fillTrapSignal (ProcessBuffers& buffers, TrapSignal signal, int frames, std::mt19937& rng, long start)
{
    const bool wide = buffers.sampleSize() == vst::kSample64;
    const double largest
        = wide ? std::numeric_limits<double>::max() : double (std::numeric_limits<float>::max());
    const double smallest = wide ? std::numeric_limits<double>::denorm_min()
                                 : double (std::numeric_limits<float>::denorm_min());
    const double inf = std::numeric_limits<double>::infinity();
    const double hostile[] = { std::numeric_limits<double>::quiet_NaN(), inf, -inf, largest, -largest,
        smallest, -smallest, 1e30, -1e30, 0.0, -0.0, 1.0 };
    std::uniform_real_distribution<double> noise (-0.5, 0.5);
    for (int c = 0; c < buffers.inputChannels(); ++c)
        for (int i = 0; i < frames; ++i)
        {
            const long n = start + i;
            double x = 0.0;
            if (signal == TrapSignal::music)
                x = noise (rng)
                    + 0.5 * std::sin (2.0 * std::numbers::pi * double (n) / 97.0)
                        * std::sin (double (n) / 9000.0);
            else if (signal == TrapSignal::hostile)
                x = hostile[(n / 7 + c) % std::size (hostile)];
            buffers.setInput (c, i, x);
        }
}

class BundleFloatingPointTraps : public ::testing::TestWithParam<TrapCase>
{
};
} // namespace

TEST_P (BundleFloatingPointTraps, NeverFireOnTheProcessingThread)
{
    const auto& c = GetParam();
    constexpr int kFrames = 256;
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->prepare (2, 48000.0, kFrames, c.sampleSize), kResultOk);
    ProcessBuffers buffers (c.sampleSize, 2, 2, kFrames);
    ParameterChanges changes;
    if (c.driveMode >= 0)
    {
        addEveryStage (changes);
        changes.add (kDriveMode, 0, c.driveMode / 3.0);
    }
    std::mt19937 rng (21);
    const std::string trap = morl3test::trapDuring (
        [&]
        {
            for (int block = 0; block < 60; ++block)
            {
                if (block == 30) // a transport restart on the same thread
                {
                    plugin->setProcessing (false);
                    plugin->setProcessing (true);
                }
                fillTrapSignal (buffers, c.signal, kFrames, rng, long (block) * kFrames);
                plugin->process (buffers, kFrames, block == 0 ? &changes : nullptr);
            }
        });
    EXPECT_EQ (trap, "");
}

namespace
{
std::vector<TrapCase> everyTrapCase()
{
    std::vector<TrapCase> cases;
    for (int mode : { -1, 0, 1, 2, 3 })
        for (TrapSignal signal : { TrapSignal::silence, TrapSignal::music, TrapSignal::hostile })
            for (auto size : { vst::kSample32, vst::kSample64 })
                cases.push_back ({ mode, signal, size });
    return cases;
}
} // namespace

INSTANTIATE_TEST_SUITE_P (ModelsSignalsAndSampleSizes, BundleFloatingPointTraps,
    ::testing::ValuesIn (everyTrapCase()), morl3test::CaseName {});
