// SPDX-License-Identifier: GPL-3.0-or-later
// The EQ curve: analyser rings into the smoothed spectrum, the bands' response against the audio filter,
// what each frame draws, and a gallery picture.
#include "EQCurveControl.h"
#include "EditorTestSupport.h"

#include "AllocationCounter.h"
#include "CaseName.h"
#include "igraphics/CairoBackend.h"
#include "igraphics/IGraphics.h"
#include "igraphics/RecorderBackend.h"
#include "plugin/Parameters.h"
#include "toolkit/EQBand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace BrisvaleAudio;
using DSPToolkit::EQBand;
using DSPToolkit::EQBandSettings;
using DSPToolkit::EQBandType;
using namespace iplug::igraphics;

namespace
{
// Tests the EQ curve control against a recording backend and against a Cairo one. Samples go into
// the shared analyser rings with the counter raised, and then updateSpectrum or a frame turns them
// into a smoothed 2049-bin spectrum, which is checked against a direct reference DFT. Band
// responses from responseDb and biquadTF are compared with the impulse response of the audio
// EQBand at 96 kHz. Frames are recorded as draw calls and picked apart by operation and colour to
// check the grid, scale, response line, tint, handles and spectrum fill. A gallery test writes a
// PNG.
constexpr IRECT kCurveRect { 80, 102, 600, 276 }; // where the editor places it
// graphArea of kCurveRect: 8 px in from the top, 14 from the bottom and a 32 px strip on the right
// for the scale, leaving 488 by 152.
constexpr IRECT kGraph { 80, 110, 568, 262 };
// Colours used to pick the response line, its tint and the spectrum fill out of the recorded
// calls; only() matches colours exactly.
const IColor kCurveColour = IColor::RGB (120, 190, 255);
const IColor kTintColour = IColor::RGBA (80, 180, 240, 45);
const IColor kSpectrumColour = IColor::RGBA (80, 200, 180, 55);

/// Float samples into one of the plug-in's real rings, through the push its audio thread uses (floats go
/// there as doubles and come back unchanged).
void push (AnalyserRingBuffer& ring, const std::vector<float>& samples)
{
    // The ring takes doubles, so the floats are widened first.
    const std::vector<double> wide (samples.begin(), samples.end());
    ring.push (wide.data(), int (wide.size()));
}

// Uniform noise in ±amplitude from a fixed seed, so a test and its reference see the same samples
// every run.
std::vector<float> noise (std::size_t n, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v (n);
    for (auto& s : v)
        s = dist (rng);
    return v;
}

/// The spectrum one transform should produce from -120 dB: a direct DFT in double of the window of
/// (l + r) / 2, oldest sample first, missing samples as zeros.
std::vector<double> referenceFirstSpectrum (const std::vector<float>& left, const std::vector<float>& right)
{
    // Only the newest n samples count; a shorter input fills the front of the window and leaves
    // the rest zero, as a ring still filling after a reset does.
    constexpr int n = 4096;
    std::vector<double> x (n, 0.0);
    const std::size_t have = std::min<std::size_t> (left.size(), n);
    const std::size_t first = left.size() - have; // the newest 4096
    for (std::size_t i = 0; i < have; ++i)
    {
        // Hann window with denominator n - 1, so its first and last taps are zero.
        const double w = 0.5 * (1.0 - std::cos (2.0 * std::numbers::pi * double (i) / (n - 1)));
        x[i] = 0.5 * (double (left[first + i]) + double (right[first + i])) * w;
    }
    std::vector<double> out (n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k)
    {
        std::complex<double> acc;
        for (int j = 0; j < n; ++j)
            acc += x[std::size_t (j)] * std::polar (1.0, -2.0 * std::numbers::pi * double (k) * j / n);
        const double m = std::abs (acc) / n;
        // One smoothing step from the initial -120 dB: 0.7 of the old level plus 0.3 of
        // 20·log10(m), that is -84 + 6·log10(m). For example, m = 0.25 (-12.04 dB) gives about
        // -87.6, and m at or below 1e-9 counts as -120 dB.
        out[std::size_t (k)] = 0.7 * -120.0 + (m > 1e-9 ? 6.0 * std::log10 (m) : -36.0);
    }
    return out;
}

// One band as setBand writes it: band index from 0, type as its menu item, unmuted and one section
// unless given.
struct BandSetup
{
    int band;
    int typeItem;
    double freq, gain, q;
    bool muted = false;
    int slope = 1;
};

// Recorder-backed editor with one curve reading the fixture's shared state; tests drive it by
// writing parameters, feeding rings and running frames.
class EQCurve : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The editor draws into mRec, so every call the curve makes can be inspected afterwards.
        mGraphics = std::make_unique<IGraphics> (mDelegate, 680, 650, 60, 1.f, &mRec);
        mCurve = static_cast<EQCurveControl*> (
            mGraphics->AttachControl (new EQCurveControl (kCurveRect, EQCurveSources::of (mShared))));
    }

    void setBand (const BandSetup& b)
    {
        const auto set
            = [&] (int offset, double v) { mDelegate.GetParam (bandParamIndex (b.band, offset))->Set (v); };
        // Offset 0 is written 1.0, so every band set here is enabled.
        set (0, 1.0);
        set (kBandType, b.typeItem);
        set (kBandFreq, b.freq);
        set (kBandGain, b.gain);
        set (kBandQ, b.q);
        set (kBandMuted, b.muted ? 1.0 : 0.0);
        set (kBandSlope, b.slope);
    }

    /// Both rings get the samples and the counter rises by their number, as after audio blocks.
    void feed (const std::vector<float>& left, const std::vector<float>& right)
    {
        push (mShared.analyserBuffers[0], left);
        push (mShared.analyserBuffers[1], right);
        // The counter rises by the left length only; both channels must be fed the same number of
        // samples.
        mNewSamples.fetch_add (int (left.size()));
    }

    /// One frame of the editor; returns what the curve drew.
    std::vector<DrawCall> frame()
    {
        // Clearing first keeps calls from earlier frames out of the result.
        mRec.Clear();
        mGraphics->Frame();
        return mRec.Calls();
    }

    // Keeps one operation in one exact colour, in drawing order; tests index into the result by
    // that order.
    static std::vector<DrawCall> only (const std::vector<DrawCall>& calls, const char* op, const IColor& c)
    {
        std::vector<DrawCall> out;
        for (const auto& call : calls)
            if (call.mOp == op && call.mColor == c)
                out.push_back (call);
        return out;
    }

    morl3test::PluginParamsDelegate mDelegate;
    SharedState mShared; // the plug-in's, as the editor gets it
    // These references bind into mShared, which is declared before them, so it is built by the
    // time they bind.
    std::atomic<int>& mNewSamples = mShared.analyserNewSamples;
    int& mSelectedBand = mShared.selectedBand;
    RecorderBackend mRec;
    // Declared after mRec, whose address it holds, so it is destroyed before the recorder.
    std::unique_ptr<IGraphics> mGraphics;
    EQCurveControl* mCurve = nullptr;
};
} // namespace

TEST_F (EQCurve, BindsItsSixtyFourSlotsToTheBandParametersAndStartsSilent)
{
    ASSERT_EQ (mCurve->NVals(), 64);
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ (mCurve->GetParamIdx (k), kBand1Enabled + k);
    // 2049 bins is 4096 / 2 + 1, from DC to Nyquist, and all start at the -120 dB floor before any
    // audio.
    ASSERT_EQ (mCurve->spectrum().size(), 2049u);
    for (float v : mCurve->spectrum())
        EXPECT_EQ (v, -120.f);
}

TEST (EQCurveGeometry, MapsThreeDecadesAcrossAndFortyEightDecibelsDownTheGraph)
{
    EXPECT_EQ (EQCurveGeometry::graphArea (kCurveRect), kGraph);
    EXPECT_FLOAT_EQ (EQCurveGeometry::xForFreq (kGraph, 20.0), 80.f);
    EXPECT_FLOAT_EQ (EQCurveGeometry::xForFreq (kGraph, 20000.0), 568.f);
    // 632.4555 Hz is 20·10^1.5, halfway in log frequency, so x = 80 + 488/2 = 324; each dB moves
    // 152/48 ≈ 3.17 px, and 0 dB lands at 186.
    EXPECT_NEAR (EQCurveGeometry::xForFreq (kGraph, 632.4555), 324.f, 1e-3); // one and a half decades
    EXPECT_FLOAT_EQ (EQCurveGeometry::yForGain (kGraph, 24.0), 110.f);
    EXPECT_FLOAT_EQ (EQCurveGeometry::yForGain (kGraph, 0.0), 186.f);
    EXPECT_FLOAT_EQ (EQCurveGeometry::yForGain (kGraph, -24.0), 262.f);
    // Each inverse mapping must undo its forward one to within a relative 1e-5 in frequency and
    // 1e-4 dB in gain.
    for (double f : { 20.0, 437.0, 19999.0 })
        EXPECT_NEAR (EQCurveGeometry::freqForX (kGraph, EQCurveGeometry::xForFreq (kGraph, f)), f, f * 1e-5);
    for (double db : { -24.0, -3.5, 17.0 })
        EXPECT_NEAR (EQCurveGeometry::gainForY (kGraph, EQCurveGeometry::yForGain (kGraph, db)), db, 1e-4);
}

struct ResponseCase
{
    int typeItem;
    double freq, gain, q;
    int slope;
};

// gtest prints a failing case's parameters through this.
void PrintTo (const ResponseCase& c, std::ostream* os)
{
    *os << "type " << c.typeItem << ", " << c.freq << " Hz, " << c.gain << " dB, Q " << c.q << ", slope "
        << c.slope;
}

class EQCurveResponse : public ::testing::TestWithParam<ResponseCase>
{
};

// The curve must show what the band does to the sound: the real filter's impulse response, transformed
// at the probe frequencies, at twice the host rate as the EQ runs.
TEST_P (EQCurveResponse, MatchesTheAudioFilterAtTwiceTheHostRate)
{
    const auto& c = GetParam();
    // The EQ's own rate, at which responseDb must be evaluated too.
    constexpr double fs2 = 96000.0;
    EQBand<double> filter;
    filter.setSampleRate (fs2);
    EQBandSettings s;
    s.type = bandTypeForItem (c.typeItem);
    s.freq = c.freq;
    s.gain = c.gain;
    s.q = c.q;
    s.slope = c.slope;
    filter.initialise (s);
    // A unit impulse of 65536 samples through the real filter; the tolerance relies on the
    // response having decayed within this length.
    std::vector<double> h (1 << 16, 0.0);
    h[0] = 1.0;
    double* channels[] = { h.data() };
    filter.process (channels, 1, int (h.size()));

    EQCurveBand band;
    band.enabled = true;
    band.typeItem = c.typeItem;
    band.type = s.type;
    band.freq = c.freq;
    band.gain = c.gain;
    band.q = c.q;
    band.slope = c.slope;
    for (double f : { 25.0, 90.0, 400.0, 1000.0, 3000.0, 12000.0, 19000.0 })
    {
        std::complex<double> acc;
        for (std::size_t n = 0; n < h.size(); ++n)
            acc += h[n] * std::polar (1.0, -2.0 * std::numbers::pi * f * double (n) / fs2);
        // Floored at 1e-10, -200 dB, so log10 never sees zero; the tolerance is 1e-6 dB plus a
        // millionth of the level.
        const double expected = 20.0 * std::log10 (std::max (std::abs (acc), 1e-10));
        EXPECT_NEAR (
            EQCurveControl::responseDb (&band, 1, f, fs2), expected, 1e-6 + 1e-6 * std::fabs (expected))
            << "at " << f << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (BandKinds, EQCurveResponse,
    ::testing::Values (ResponseCase { 2, 1000, 6, 1, 1 }, // bell
        ResponseCase { 2, 3000, -12, 4, 1 }, ResponseCase { 1, 200, 9, 0.7, 1 }, // low shelf
        ResponseCase { 3, 6000, -6, 1.5, 1 }, // high shelf
        ResponseCase { 0, 120, 0, 1, 1 }, // high pass, 12 dB/oct
        ResponseCase { 0, 500, 0, 7, 3 }, // its Q plays no part
        ResponseCase { 4, 2000, 0, 1, 2 }, // low pass
        ResponseCase { 4, 8000, 0, 0.2, 4 }),
    morl3test::CaseName {});

TEST (EQCurveResponseMaths, BellReachesItsGainAtItsCentre)
{
    // Only enabled and gain are set; type, centre and Q keep EQCurveBand's defaults, which this
    // test takes as a bell centred on 1 kHz.
    EQCurveBand bell;
    bell.enabled = true;
    bell.gain = 6.0;
    EXPECT_NEAR (EQCurveControl::responseDb (&bell, 1, 1000.0, 96000.0), 6.0, 1e-9);
    // Evaluated at the host rate instead, the bell would sit elsewhere: the rate matters.
    EXPECT_NEAR (EQCurveControl::responseDb (&bell, 1, 1000.0, 48000.0), 6.0, 1e-9);
    // Away from the centre the two rates must disagree by more than 0.01 dB.
    EXPECT_GT (std::fabs (EQCurveControl::responseDb (&bell, 1, 15000.0, 96000.0)
                   - EQCurveControl::responseDb (&bell, 1, 15000.0, 48000.0)),
        0.01);
}

TEST (EQCurveResponseMaths, ThirdOrderSlopeIsTheProductOfThreeButterworthSections)
{
    EQCurveBand hp;
    hp.enabled = true;
    hp.typeItem = 0;
    hp.type = EQBandType::kHighPass;
    hp.freq = 300.0;
    hp.slope = 3;
    for (double f : { 40.0, 300.0, 2000.0 })
    {
        // z = e^{jw} on the unit circle at f for a 96 kHz rate.
        const double w = 2.0 * std::numbers::pi * f / 96000.0;
        const std::complex<double> z (std::cos (w), std::sin (w));
        std::complex<double> h (1.0);
        // The three section Qs of a sixth-order Butterworth, 1/(2cos θ) for θ of 15°, 45° and 75°;
        // slope 3 must match their cascade.
        for (double qk : { 0.517638, 0.707107, 1.931852 })
            h *= EQCurveControl::biquadTF (EQBandType::kHighPass, 300.0, 0.0, qk, 96000.0, z);
        // With a slope set, the band's own Q must make no difference.
        for (double q : { 0.1, 10.0 })
        {
            hp.q = q;
            EXPECT_NEAR (
                EQCurveControl::responseDb (&hp, 1, f, 96000.0), 20.0 * std::log10 (std::abs (h)), 1e-4);
        }
    }
    hp.slope = 9; // clamped to four sections
    const double four = EQCurveControl::responseDb (&hp, 1, 100.0, 96000.0);
    hp.slope = 4;
    // Slope 9 must give exactly the value slope 4 gives.
    EXPECT_DOUBLE_EQ (EQCurveControl::responseDb (&hp, 1, 100.0, 96000.0), four);
}

TEST (EQCurveResponseMaths, MutedDisabledAndAllPassBandsAreFlat)
{
    EQCurveBand bands[3];
    bands[0].enabled = true;
    bands[0].muted = true;
    bands[0].gain = 12.0;
    bands[1].gain = 12.0; // not enabled
    bands[2].enabled = true;
    bands[2].type = EQBandType::kAllPass;
    // A muted band, a disabled one and an enabled all-pass each add 0 dB, however large their
    // gain.
    EXPECT_DOUBLE_EQ (EQCurveControl::responseDb (bands, 3, 1000.0, 96000.0), 0.0);
    // z = j is a quarter of the sample rate; a type outside the known ones must give unity.
    const std::complex<double> z (0.0, 1.0);
    EXPECT_EQ (EQCurveControl::biquadTF (static_cast<EQBandType> (7), 1000.0, 6.0, 1.0, 96000.0, z),
        std::complex<double> (1.0, 0.0));
}

TEST_F (EQCurve, OneTransformOfTheNewestSamplesOldestFirstMatchesADirectDFT)
{
    // More than the ring holds, so it has wrapped and its oldest sample is not at index 0.
    const auto left = noise (5000, 1), right = noise (5000, 2, 0.2f);
    feed (left, right);
    // The ring has wrapped, so oldest-first order starts mid-ring; the transform also takes the
    // counter down to 0.
    mCurve->updateSpectrum();
    EXPECT_EQ (mNewSamples.load(), 0);
    const auto expected = referenceFirstSpectrum (left, right);
    const auto& got = mCurve->spectrum();
    for (std::size_t k = 0; k < expected.size(); ++k)
        ASSERT_NEAR (got[k], expected[k], 0.02) << "bin " << k;
}

TEST_F (EQCurve, ARingStillFillingAfterAResetCountsItsMissingSamplesAsZerosAtTheEnd)
{
    const auto left = noise (1500, 3), right = noise (1500, 4);
    // Only 1500 samples: the reference puts them first with zeros after, and the control must
    // match that.
    feed (left, right);
    mCurve->updateSpectrum();
    const auto expected = referenceFirstSpectrum (left, right);
    for (std::size_t k = 0; k < expected.size(); ++k)
        ASSERT_NEAR (mCurve->spectrum()[k], expected[k], 0.02) << "bin " << k;
}

TEST_F (EQCurve, FewerThanATransformsWorthOfNewSamplesLeaveSpectrumAndCounterAlone)
{
    // A full window first, so the spectrum leaves -120 and a skipped transform would show.
    feed (noise (4096, 5), noise (4096, 5));
    mCurve->updateSpectrum();
    const auto before = mCurve->spectrum();
    // 1023 new samples, one short of the 1024 needed: no transform, and the counter is kept.
    feed (noise (1023, 6), noise (1023, 6));
    mCurve->updateSpectrum();
    EXPECT_EQ (mCurve->spectrum(), before);
    EXPECT_EQ (mNewSamples.load(), 1023);
    // The 1024th sample makes a transform due; it runs and the counter returns to 0.
    feed ({ 0.1f }, { 0.1f });
    mCurve->updateSpectrum();
    EXPECT_NE (mCurve->spectrum(), before);
    EXPECT_EQ (mNewSamples.load(), 0);
}

TEST_F (EQCurve, ASteadySineSettlesOnItsWindowedLevelWithThreeTenthsPerTransform)
{
    // Bin 64 at 48 kHz (750 Hz), full scale: after the 1/4096 scaling and the Hann window about −12 dB.
    std::vector<float> sine (4096);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = float (std::sin (2.0 * std::numbers::pi * 64.0 * double (i) / 4096.0));
    feed (sine, sine);
    mCurve->updateSpectrum();
    const float first = mCurve->spectrum()[64];
    // Undoes one smoothing step from -120: first = -84 + 0.3·target, so target = (first + 84) /
    // 0.3. The 1/4096 scaling gives 0.5 and the window halves that to 0.25, and 20·log10(0.25) is
    // -12.04.
    const float target = (first - 0.7f * -120.f) / 0.3f; // the level of one transform
    EXPECT_NEAR (target, -12.04f, 0.05f);
    for (int i = 0; i < 60; ++i)
    {
        // Forces a transform of the unchanged window; after 60 steps the old level weighs 0.7^60,
        // about 5e-10.
        mNewSamples.store (1024);
        mCurve->updateSpectrum(); // the same window again
    }
    EXPECT_NEAR (mCurve->spectrum()[64], target, 1e-3f);
    // Bin 400 lies far from the tone; leakage must keep it below -60 dB.
    EXPECT_LT (mCurve->spectrum()[400], -60.f);
}

TEST_F (EQCurve, AnOverflowingOutputDoesNotPinTheSpectrumForTheRestOfTheSession)
{
    auto left = noise (4096, 7);
    // One infinite sample inside the window; every bin must still come out finite.
    left[2000] = std::numeric_limits<float>::infinity();
    feed (left, left);
    mCurve->updateSpectrum();
    for (float v : mCurve->spectrum())
        ASSERT_TRUE (std::isfinite (v));
    // 40 zero blocks, 40960 samples, push the infinite sample out of the 4096-sample window.
    for (int i = 0; i < 40; ++i)
        feed (std::vector<float> (1024, 0.f), std::vector<float> (1024, 0.f));
    // After 200 forced transforms of silence the smoothed level must be back on the floor.
    for (int i = 0; i < 200; ++i)
    {
        mNewSamples.store (1024);
        mCurve->updateSpectrum();
    }
    for (float v : mCurve->spectrum())
        ASSERT_NEAR (v, -120.f, 0.01f);
}

TEST_F (EQCurve, TakingNewSamplesAndTransformingAllocatesNothing)
{
    feed (noise (4096, 8), noise (4096, 9));
    // Counting starts after feed, so only updateSpectrum is measured, and this is its first
    // transform.
    morl3test::AllocationCounter counter;
    mCurve->updateSpectrum();
    EXPECT_EQ (counter.stop(), 0);
    EXPECT_EQ (mNewSamples.load(), 0);
}

// The audio thread pushes blocks and raises the counter while the editor keeps transforming.
TEST_F (EQCurve, TransformsWhileTheAudioThreadPushesStayFiniteAndNeverLoseTheCounter)
{
    std::atomic<bool> done { false };
    std::atomic<int> transforms { 0 }; // a lower bound: counted only when the counter was due beforehand
    std::thread audio (
        [&]
        {
            // Goes on feeding until a transform has run alongside, however the threads are scheduled.
            const auto block = noise (256, 13);
            // At least 3000 blocks; after that, up to 1000000, it keeps going until the editor
            // thread has counted a transform.
            for (int i = 0; i < 3000 || (transforms.load() == 0 && i < 1000000); ++i)
                feed (block, block);
            done.store (true);
        });
    while (!done.load())
    {
        // Read before the call, since pushes during it can raise the counter; a transform counts
        // only when the 1024 needed were already pending.
        const int before = mNewSamples.load();
        mCurve->updateSpectrum();
        if (before >= 1024)
            transforms.fetch_add (1);
        // However the threads interleave, taking samples must never drive the counter below zero.
        EXPECT_GE (mNewSamples.load(), 0);
    }
    audio.join();
    EXPECT_GT (transforms.load(), 0);
    for (float v : mCurve->spectrum())
        ASSERT_TRUE (std::isfinite (v));
    for (int i = 0; i < 40; ++i) // settled, however few transforms ran during the feed
    {
        mNewSamples.store (1024);
        mCurve->updateSpectrum();
    }
    // The 256-sample block repeats, so its energy sits only in every sixteenth bin (4096 / 256);
    // bin 96 is the sixth of these.
    EXPECT_GT (mCurve->spectrum()[96], -70.f) << "the rings hold the 256-periodic noise";
}

TEST_F (EQCurve, WithoutRingsOrCounterTheAnalyserStaysSilent)
{
    // Default sources give no rings and no counter; updateSpectrum must leave every bin at -120.
    EQCurveControl bare (kCurveRect, EQCurveSources {});
    bare.updateSpectrum();
    for (float v : bare.spectrum())
        EXPECT_EQ (v, -120.f);
}

TEST_F (EQCurve, FrameFillsTheBackgroundFirstFramesItLastAndAsksForTheNextFrame)
{
    const auto calls = frame();
    std::vector<DrawCall> own;
    // Leaves out frame and clip calls, keeping what the control itself draws.
    for (const auto& c : calls)
        if (c.mOp != "frame" && c.mOp != "clip")
            own.push_back (c);
    ASSERT_FALSE (own.empty());
    EXPECT_EQ (own.front().mOp, "fillRect");
    EXPECT_EQ (own.front().mColor, IColor::RGB (19, 19, 19));
    EXPECT_EQ (own.front().mRect, kCurveRect);
    EXPECT_EQ (own.back().mOp, "drawRect");
    EXPECT_EQ (own.back().mColor, IColor::RGB (34, 34, 34));
    EXPECT_EQ (own.back().mRect, kCurveRect);
    EXPECT_EQ (own.back().mArgs, std::vector<float> { 0.5f });
    // The control stays dirty after drawing, so it is drawn again on the next frame without any
    // parameter change.
    EXPECT_TRUE (mCurve->IsDirty());
    EXPECT_EQ (mRec.NFrames(), 1);
    frame();
    EXPECT_EQ (mRec.NFrames(), 1) << "drawn again on the next frame";
}

TEST_F (EQCurve, GridHasSevenLevelLinesEightFrequencyLinesAndTheirLabelsInsideTheBottomEdge)
{
    const auto calls = frame();
    // Level lines, the 0 dB line and frequency lines are told apart only by colour.
    const auto grid = only (calls, "drawLine", IColor::RGB (38, 38, 38));
    const auto zero = only (calls, "drawLine", IColor::RGB (60, 60, 60));
    // Six level lines at ±6, ±12 and ±18 dB, the 0 dB line apart in a lighter grey, then eight
    // frequency lines.
    ASSERT_EQ (grid.size(), 6u + 8u);
    ASSERT_EQ (zero.size(), 1u);
    EXPECT_EQ (zero[0].mArgs, (std::vector<float> { 80, 186, 568, 186, 1 }));
    // -18 dB is 186 + 18·152/48 = 243; +18 dB is 186 - 57 = 129.
    EXPECT_EQ (grid[0].mArgs, (std::vector<float> { 80, 243, 568, 243, 1 })); // −18 dB first
    EXPECT_EQ (grid[5].mArgs, (std::vector<float> { 80, 129, 568, 129, 1 })); // +18 dB last

    const char* labels[] = { "50", "100", "200", "500", "1k", "2k", "5k", "10k" };
    const double freqs[] = { 50, 100, 200, 500, 1000, 2000, 5000, 10000 };
    const auto texts = only (calls, "text", IColor::RGB (70, 70, 70));
    ASSERT_EQ (texts.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i)
    {
        const float x = EQCurveGeometry::xForFreq (kGraph, freqs[i]);
        // Frequency lines come after the six level lines and span the graph's full height.
        EXPECT_EQ (grid[6 + i].mArgs, (std::vector<float> { x, 110, x, 262, 1 }));
        EXPECT_EQ (texts[i].mText, labels[i]);
        // Labels are 24 px wide, centred on their line, in the 14 px just above the graph's bottom
        // edge.
        EXPECT_EQ (texts[i].mRect, IRECT (x - 12, 248, x + 12, 262));
        EXPECT_EQ (texts[i].mSize, 11.f);
    }
}

TEST_F (EQCurve, RightScaleLabelsFiveLevelsBesideTheGraph)
{
    const auto calls = frame();
    const auto ticks = only (calls, "drawLine", IColor::RGB (55, 55, 55));
    const auto texts = only (calls, "text", IColor::RGB (100, 100, 100));
    ASSERT_EQ (ticks.size(), 5u);
    ASSERT_EQ (texts.size(), 5u);
    const char* labels[] = { "+24", "+12", "0", "-12", "-24" };
    const float ys[] = { 110, 148, 186, 224, 262 };
    for (std::size_t i = 0; i < 5; ++i)
    {
        // Ticks reach 4 px out from the graph's right edge; levels are 12 dB apart, 38 px each.
        EXPECT_EQ (ticks[i].mArgs, (std::vector<float> { 568, ys[i], 572, ys[i], 1 }));
        EXPECT_EQ (texts[i].mText, labels[i]);
        // Each label fills the strip to the control's right edge at 600, 12 px tall around its
        // level.
        EXPECT_EQ (texts[i].mRect, IRECT (573, ys[i] - 6, 600, ys[i] + 6));
        EXPECT_FLOAT_EQ (texts[i].mArgs[0], 573.f) << "left-aligned";
    }
}

TEST_F (EQCurve, WithNoBandOrOnlyMutedBandsTheCurveIsTheZeroLineWithoutTintAndHandlesStayHollow)
{
    auto calls = frame();
    auto lines = only (calls, "drawLine", kCurveColour);
    ASSERT_EQ (lines.size(), 1u);
    // With no bands the response is one straight 1.5 px segment along 0 dB, not many short ones.
    EXPECT_EQ (lines[0].mArgs, (std::vector<float> { 80, 186, 568, 186, 1.5f }));
    EXPECT_TRUE (only (calls, "fillPath", kTintColour).empty());
    EXPECT_TRUE (mRec.CallsOf ("drawCircle").empty());

    // Band 1 is a muted bell at +12 dB and band 6 a muted high pass; BandSetup's sixth field is
    // muted.
    setBand ({ 1, 2, 1000, 12, 1, true });
    setBand ({ 6, 0, 100, 0, 1, true });
    calls = frame();
    lines = only (calls, "drawLine", kCurveColour);
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_TRUE (only (calls, "fillPath", kTintColour).empty());
    EXPECT_TRUE (mRec.CallsOf ("fillCircle").empty());
    const auto rings = only (calls, "drawCircle", IColor::RGBA (140, 140, 160, 200));
    ASSERT_EQ (rings.size(), 2u);
    const float x1k = EQCurveGeometry::xForFreq (kGraph, 1000.0);
    // The muted bell's ring sits at its gain: y = 186 - 12·152/48 = 148, radius 7.
    EXPECT_EQ (rings[0].mArgs, (std::vector<float> { x1k, 148, 7, 1 }));
    const auto labels = only (calls, "text", IColor::RGBA (180, 180, 200, 180));
    ASSERT_EQ (labels.size(), 2u);
    // Labels number the enabled bands in order, 1 and 2, not by their indices 1 and 6.
    EXPECT_EQ (labels[0].mText, "1");
    EXPECT_EQ (labels[1].mText, "2");
}

TEST_F (EQCurve, BellTintsAndDrawsItsResponseUpToSixDecibelsAtOneKilohertz)
{
    setBand ({ 0, 2, 1000, 6, 1 });
    const auto calls = frame();
    const auto tint = only (calls, "fillPath", kTintColour);
    ASSERT_EQ (tint.size(), 1u);
    const auto& a = tint[0].mArgs; // (kind, x, y) per op, then the fill rule
    // MoveTo on 0 dB at the left, 512 curve points, LineTo to 0 dB at the right, and Close make
    // 515 triples; the fill rule makes 1546 values.
    ASSERT_EQ (a.size(), 3u * (1 + 512 + 1 + 1) + 1);
    EXPECT_EQ (a[0], float (PathOp::MoveTo));
    EXPECT_EQ (a[1], 80.f);
    EXPECT_EQ (a[2], 186.f);
    // Index 3·513 starts the 514th op, right after MoveTo and the 512 points.
    EXPECT_EQ (a[3u * 513], float (PathOp::LineTo));
    EXPECT_FLOAT_EQ (a[3u * 513 + 1], 568.f);
    EXPECT_EQ (a[3u * 513 + 2], 186.f);
    EXPECT_EQ (a[3u * 514], float (PathOp::Close));
    EXPECT_EQ (a.back(), 0.f) << "non-zero winding";
    float top = 1e9f, topX = 0.f;
    // Ops 1 to 512 are the curve points; the highest on screen has the smallest y.
    for (std::size_t i = 1; i <= 512; ++i)
        if (a[3 * i + 2] < top)
            top = a[3 * i + 2], topX = a[3 * i + 1];
    // +6 dB is y = 186 - 19 = 167, and the peak must fall within half a pixel of 1 kHz.
    EXPECT_NEAR (top, EQCurveGeometry::yForGain (kGraph, 6.0), 0.01f);
    EXPECT_NEAR (topX, EQCurveGeometry::xForFreq (kGraph, 1000.0), 0.5f);
    // 512 points joined by 511 segments.
    EXPECT_EQ (only (calls, "drawLine", kCurveColour).size(), 511u);

    const auto fills = only (calls, "fillCircle", IColor::RGB (70, 100, 160));
    ASSERT_EQ (fills.size(), 1u);
    // The handle sits at the band's frequency and gain, radius 7 when not selected.
    EXPECT_EQ (fills[0].mArgs, (std::vector<float> { EQCurveGeometry::xForFreq (kGraph, 1000.0), 167, 7 }));
    EXPECT_EQ (only (calls, "drawCircle", IColor::RGB (130, 160, 220)).size(), 1u);
}

TEST_F (EQCurve, StretchesBelowTheGraphArePinnedToTheBottomAndDrawNoLine)
{
    // Low pass at 300 Hz with four sections, so much of the treble falls below -24 dB.
    setBand ({ 0, 4, 300, 0, 1, false, 4 }); // low pass, 48 dB/oct
    const auto calls = frame();
    const auto tint = only (calls, "fillPath", kTintColour);
    ASSERT_EQ (tint.size(), 1u);
    int pinned = 0;
    for (std::size_t i = 1; i <= 512; ++i)
    {
        const float y = tint[0].mArgs[3 * i + 2];
        EXPECT_GE (y, 110.f);
        EXPECT_LE (y, 262.f);
        // Points off the bottom are clamped exactly to 262.
        pinned += y == 262.f;
    }
    EXPECT_GT (pinned, 100);
    const auto lines = only (calls, "drawLine", kCurveColour);
    // Segments with both ends pinned are skipped; if the pinned points form one run, that removes
    // pinned - 1, so 150 pinned would leave 362 lines.
    EXPECT_EQ (lines.size(), 511u - std::size_t (pinned - 1));
    for (const auto& l : lines)
        EXPECT_FALSE (l.mArgs[1] == 262.f && l.mArgs[3] == 262.f);
}

TEST_F (EQCurve, SoloAndTheEQSwitchChangeNothingInTheGraph)
{
    setBand ({ 0, 2, 1000, 6, 1 });
    setBand ({ 3, 0, 80, 0, 1, false, 2 });
    const auto before = frame();
    mDelegate.GetParam (kBand1Solo)->Set (1.0);
    // Solo on band 1 and the EQ switched off; the graph must still show every band's settings.
    mDelegate.GetParam (kEQActive)->Set (0.0);
    const auto after = frame();
    ASSERT_EQ (after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ (after[i].mOp, before[i].mOp);
        EXPECT_EQ (after[i].mArgs, before[i].mArgs);
        EXPECT_EQ (after[i].mColor, before[i].mColor);
    }
}

TEST_F (EQCurve, HandlesCountEnabledBandsAndTheSelectedOneIsLargerAndBrighter)
{
    setBand ({ 1, 0, 100, 12, 1 }); // high pass: on the middle line whatever its gain
    setBand ({ 4, 1, 200, -12, 1 }); // low shelf
    // selectedBand uses setBand's 0-based index, so band 4, the low shelf, is selected.
    mSelectedBand = 4;
    const auto calls = frame();

    const auto plain = only (calls, "fillCircle", IColor::RGB (70, 100, 160));
    ASSERT_EQ (plain.size(), 1u);
    // The high pass handle at 100 Hz sits on 0 dB (y = 186) with radius 7.
    EXPECT_EQ (plain[0].mArgs, (std::vector<float> { EQCurveGeometry::xForFreq (kGraph, 100.0), 186, 7 }));
    const auto chosen = only (calls, "fillCircle", IColor::RGB (80, 160, 255));
    ASSERT_EQ (chosen.size(), 1u);
    // The selected shelf sits at -12 dB (y = 224) with radius 9, two more than the others.
    EXPECT_EQ (chosen[0].mArgs, (std::vector<float> { EQCurveGeometry::xForFreq (kGraph, 200.0), 224, 9 }));
    EXPECT_EQ (only (calls, "drawCircle", IColor::RGB (180, 220, 255)).size(), 1u);

    const auto labels = only (calls, "text", IColor::RGB (220, 230, 255));
    ASSERT_EQ (labels.size(), 2u);
    EXPECT_EQ (labels[0].mText, "1");
    EXPECT_EQ (labels[0].mSize, 8.f);
    EXPECT_EQ (labels[1].mText, "2");
    EXPECT_EQ (labels[1].mSize, 9.f);
    const float x = EQCurveGeometry::xForFreq (kGraph, 200.0);
    // Its label box is 18 px square, centred on the handle.
    EXPECT_EQ (labels[1].mRect, IRECT (x - 9, 215, x + 9, 233));

    // kBand5Muted belongs to band index 4, the selected one: its ring changes colour and its
    // handle loses the bright fill.
    mDelegate.GetParam (kBand5Muted)->Set (1.0);
    const auto muted = frame();
    EXPECT_EQ (only (muted, "drawCircle", IColor::RGB (180, 100, 255)).size(), 1u);
    EXPECT_TRUE (only (muted, "fillCircle", IColor::RGB (80, 160, 255)).empty());
}

TEST_F (EQCurve, SpectrumSpansTwentyHertzToTwentyKilohertzStartingFromTheBottomEdge)
{
    feed (noise (4096, 10), noise (4096, 11));
    auto calls = frame();
    auto fill = only (calls, "fillPath", kSpectrumColour);
    ASSERT_EQ (fill.size(), 1u);
    auto a = fill[0].mArgs;
    // At 48 kHz the first drawn bin is bin 2 (23.4 Hz); the last is bin 1706 (19.99 kHz).
    const float x2 = EQCurveGeometry::xForFreq (kGraph, 2.0f * 48000.f / 4096.f);
    EXPECT_EQ (a[0], float (PathOp::MoveTo));
    EXPECT_FLOAT_EQ (a[1], x2);
    EXPECT_EQ (a[2], 262.f);
    EXPECT_FLOAT_EQ (a[4], x2);
    const std::size_t ops = (a.size() - 1) / 3;
    // MoveTo at the bottom, one point per bin from 2 to 1706, LineTo to the bottom-right corner,
    // and Close make 1708 ops.
    EXPECT_EQ (ops, 1u + (1706u - 2u + 1u) + 1u + 1u);
    // The corner is at the graph's right edge, 568, not at bin 1706's x.
    EXPECT_EQ (a[3 * (ops - 2) + 1], 568.f);
    EXPECT_EQ (a[3 * (ops - 2) + 2], 262.f);
    EXPECT_EQ (a[3 * (ops - 1)], float (PathOp::Close));
    // Levels map 0 dB to the top and -90 dB to the bottom, clamped; -45 dB would give 186.
    const float y2 = 110.f + 152.f * std::clamp (mCurve->spectrum()[2] / -90.f, 0.f, 1.f);
    EXPECT_FLOAT_EQ (a[5], y2);

    // Silence drives every bin down to the bottom edge.
    for (int i = 0; i < 300; ++i)
    {
        feed (std::vector<float> (1024, 0.f), std::vector<float> (1024, 0.f));
        mCurve->updateSpectrum();
    }
    calls = frame();
    fill = only (calls, "fillPath", kSpectrumColour);
    ASSERT_EQ (fill.size(), 1u);
    // Every op before the Close must lie on the bottom edge.
    for (std::size_t i = 0; i + 1 < (fill[0].mArgs.size() - 1) / 3; ++i)
        ASSERT_EQ (fill[0].mArgs[3 * i + 2], 262.f);
}

TEST_F (EQCurve, SpectrumIsLeftOutWhileTheHostRateIsUnknown)
{
    mDelegate.mSampleRate = 0.0;
    EXPECT_TRUE (only (frame(), "fillPath", kSpectrumColour).empty());
}

TEST_F (EQCurve, DoubleClickIsOneMorePressAndResetsNoBandParameter)
{
    setBand ({ 2, 3, 5000, 9, 2 });
    double t = 0.0;
    // A clock the test controls, so the two presses land 0.1 s apart.
    mGraphics->SetClock ([&t] { return t; });
    // On the band's handle (5 kHz, +9 dB): the first press selects it, the second is the double-click.
    const float hx = kGraph.L + float (488.0 * std::log (5000.0 / 20.0) / std::log (1000.0));
    const float hy = kGraph.T + 152.f * (9.f - 24.f) / -48.f;
    for (int i = 0; i < 2; ++i)
    {
        mGraphics->OnMouseDown (hx, hy, { true });
        mGraphics->OnMouseUp (hx, hy, { true });
        t += 0.1;
    }
    // Band index 2, the kBand3 parameters, is selected.
    EXPECT_EQ (mSelectedBand, 2);
    EXPECT_EQ (mGraphics->GetPendingMenu(), nullptr);
    // No value was sent, so band 3 keeps its frequency and stays enabled.
    EXPECT_EQ (mDelegate.count ("value"), 0u);
    EXPECT_EQ (mDelegate.GetParam (kBand3Freq)->Value(), 5000.0);
    EXPECT_EQ (mDelegate.GetParam (kBand3Enabled)->Value(), 1.0);
}

TEST (EQCurveGallery, RendersFourBandsOverALiveSpectrumToAPng)
{
    morl3test::PluginParamsDelegate dlg;
    const auto set
        = [&dlg] (int band, int offset, double v) { dlg.GetParam (bandParamIndex (band, offset))->Set (v); };
    const double bands[][7] = { // enabled, type, freq, gain, q, muted, slope
        { 1, 0, 60, 0, 1, 0, 2 }, { 1, 2, 400, -6, 1.4, 0, 1 }, { 1, 2, 2500, 5, 0.8, 0, 1 },
        { 1, 3, 9000, 3, 0.7, 1, 1 }
    };
    // Offsets 0 to 5 take the first six columns and offset 7 takes the slope; offset 6 is not
    // written.
    for (int b = 0; b < 4; ++b)
        for (int o : { 0, 1, 2, 3, 4, 5 })
            set (b, o, bands[b][o]);
    for (int b = 0; b < 4; ++b)
        set (b, 7, bands[b][6]);

    SharedState shared;
    std::atomic<int>& newSamples = shared.analyserNewSamples;
    // Index 2 is the +5 dB bell at 2.5 kHz.
    shared.selectedBand = 2;
    // No recorder this time, so the frame is rasterised and can be written as a PNG.
    IGraphics g (dlg, 680, 650, 60, 1.f);
    g.SetResourcePath (morl3test::editorFontDir());
    ASSERT_TRUE (g.LoadFont ("Roboto-Regular", "Roboto-Regular.ttf"));
    auto* curve = static_cast<EQCurveControl*> (
        g.AttachControl (new EQCurveControl (kCurveRect, EQCurveSources::of (shared))));

    // Brown-ish noise: more level in the lows, as music has.
    std::mt19937 rng (12);
    std::normal_distribution<float> dist (0.f, 0.05f);
    float acc = 0.f;
    for (int block = 0; block < 12; ++block)
    {
        std::vector<float> x (1024);
        for (auto& s : x)
            s = acc = 0.98f * acc + dist (rng);
        push (shared.analyserBuffers[0], x);
        push (shared.analyserBuffers[1], x);
        newSamples.fetch_add (1024);
        // Each frame takes the 1024 new samples itself, as the zero count after the loop checks.
        g.Frame();
    }
    EXPECT_EQ (newSamples.load(), 0);

    // After warming up, a whole frame through Cairo allocates nothing in the curve or the layer.
    newSamples.store (1024);
    morl3test::AllocationCounter counter;
    g.Frame();
    EXPECT_EQ (counter.stop(), 0);

    const auto dir = morl3test::editorPngDir();
    const auto* cairo = g.GetCairoBackend();
    ASSERT_TRUE (cairo->WritePNG ((dir / "eq-curve.png").string()));
    // 0xFF131313 is the opaque background RGB(19, 19, 19); y = 270 lies below the graph but inside
    // the control.
    EXPECT_EQ (cairo->PixelAt (300, 270), 0xFF131313u) << "background below the graph";
    // x = 590 lies in the scale strip, and y = 200 lies between the 0 dB and -12 dB labels, which
    // end at 192 and start at 218.
    EXPECT_EQ (cairo->PixelAt (590, 200), 0xFF131313u) << "scale strip between labels";
    const auto spectrum = cairo->PixelAt (200, 255); // low mids, inside the spectrum fill
    // That byte must rise above the background's 19, showing the spectrum fill lightened the
    // pixel.
    EXPECT_GT ((spectrum >> 8) & 0xFF, 19u);
    (void)curve;
}
