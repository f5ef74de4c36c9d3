// SPDX-License-Identifier: GPL-3.0-or-later
// The two measurement assistants over a shared state that the test fills as the audio thread would,
// without an editor: what a start sets, the window of idle ticks, the evaluations and their failures,
// and the value APPLY sets.
#include "CaseName.h"
#include "plugin/MeasurementAssistant.h"
#include "plugin/Parameters.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>

using namespace BrisvaleAudio;

namespace
{
// EMeasurement also indexes the two-element array that tick returns: gain staging is at 0 and
// auto-match at 1.
constexpr auto kGain = EMeasurement::kGainStaging;
constexpr auto kMatch = EMeasurement::kAutoMatch;

// Converts a linear amplitude to dB; for example, dB(0.5) is about -6.02. A zero or negative input
// gives no finite result, so the cases avoid it.
double dB (double linear)
{
    return 20.0 * std::log10 (linear);
}

// The fixture runs the assistant directly on a SharedState, with no audio thread and no editor;
// the test writes the fields the audio thread would.
class Assistant : public ::testing::Test
{
protected:
    /// Ticks until one ends m, at most the window's length; the ends of that tick.
    std::array<MeasurementEnd, 2> runWindow (EMeasurement m, const MeasurementInputs& now = {})
    {
        // Ticks 1 to ticks - 1 must not end m; the window closes on tick number
        // kMeasurementWindow.ticks, which is 150 given the 3000 ms at 20 ms checked below.
        for (int tick = 1; tick < kMeasurementWindow.ticks; ++tick)
            if (mAssistant.tick (now)[static_cast<std::size_t> (m)].ended)
                ADD_FAILURE() << "ended early, at tick " << tick;
        // Returns the ends of the closing tick for both measurements, so callers index the one
        // they ran.
        return mAssistant.tick (now);
    }
    /// What the audio thread leaves after blocks of input: it takes the reset request, then publishes.
    void autoMatchBlocks (double inEnergy, double outEnergy, std::int64_t frames)
    {
        AutoMatchState& am = mShared.autoMatch;
        // Clearing reset stands for the audio thread taking the start's request; the sums are then
        // written as if accumulated over `frames`.
        am.reset = false;
        am.inEnergy = inEnergy;
        am.outEnergy = outEnergy;
        am.samples = frames;
    }

    SharedState mShared;
    MeasurementAssistant mAssistant { mShared };
};
} // namespace

// Starting

TEST_F (Assistant, GainStagingStartsFromAnyStateWithAnEmptyCapture)
{
    // Every field is set away from its initial value so that the start can be seen to clear each
    // one.
    GainStagingState& gs = mShared.gainStaging;
    gs.ready = true;
    gs.maxPeak = 0.7f;
    gs.maxRMS = 0.3f;
    gs.ticks = kMeasurementWindow.ticks;
    gs.suggestion = 5.f;
    mAssistant.start (kGain);
    EXPECT_TRUE (gs.measuring);
    EXPECT_FALSE (gs.ready);
    EXPECT_EQ (gs.maxPeak, 0.f);
    EXPECT_EQ (gs.maxRMS, 0.f);
    EXPECT_EQ (gs.ticks, 0);
    // Starting one measurement leaves the other one off.
    EXPECT_FALSE (mShared.autoMatch.measuring);
}

TEST_F (Assistant, AutoMatchStartLeavesTheSumsToTheAudioThread)
{
    mShared.autoMatch.ready = true;
    mShared.autoMatch.ticks = 12;
    autoMatchBlocks (1.0, 2.0, 3);
    mAssistant.start (kMatch);
    EXPECT_TRUE (mShared.autoMatch.measuring);
    // Start only raises the reset request. The sums stay as published (samples is still 3) until
    // the audio thread takes the request.
    EXPECT_TRUE (mShared.autoMatch.reset);
    EXPECT_FALSE (mShared.autoMatch.ready);
    EXPECT_EQ (mShared.autoMatch.ticks, 0);
    EXPECT_EQ (mShared.autoMatch.samples, 3);
    EXPECT_FALSE (mShared.gainStaging.measuring);
}

// The window

TEST_F (Assistant, EachEndsAtTheTickThatClosesItsOwnWindowAndKeepsTheCount)
{
    // Gain staging starts 10 ticks before auto-match, so the two windows close 10 ticks apart and
    // each keeps its own count.
    mAssistant.start (kGain);
    // A peak of 0.5 is above the -60 dB floor, so the gain evaluation ends with no failure.
    mShared.gainStaging.maxPeak = 0.5f;
    for (int tick = 0; tick < 10; ++tick)
        mAssistant.tick ({});
    mAssistant.start (kMatch);
    // With 150 ticks, this loop is gain staging's ticks 11 to 149. The tick after it is the 150th
    // and closes gain staging, by which point auto-match has counted 140.
    for (int tick = 10; tick < kMeasurementWindow.ticks - 1; ++tick)
        EXPECT_FALSE (mAssistant.tick ({})[0].ended);
    const auto ends = mAssistant.tick ({});
    EXPECT_TRUE (ends[0].ended);
    EXPECT_EQ (ends[0].failure, nullptr);
    EXPECT_FALSE (ends[1].ended);
    EXPECT_EQ (mShared.gainStaging.ticks, kMeasurementWindow.ticks);
    EXPECT_EQ (mShared.autoMatch.ticks, kMeasurementWindow.ticks - 10);
    EXPECT_TRUE (mShared.autoMatch.measuring);

    // Auto-match needs 10 more ticks: 9 pass here and the 10th ends it.
    for (int tick = 1; tick < 10; ++tick)
        EXPECT_FALSE (mAssistant.tick ({})[1].ended);
    EXPECT_TRUE (mAssistant.tick ({})[1].ended);
    EXPECT_EQ (mShared.gainStaging.ticks, kMeasurementWindow.ticks) << "no ticks counted once ended";
    // An ended measurement does not end again on later ticks, and its count stays at the window.
    EXPECT_FALSE (mAssistant.tick ({})[1].ended);
    EXPECT_EQ (mShared.autoMatch.ticks, kMeasurementWindow.ticks);
}

TEST_F (Assistant, NothingEndsWhileNothingRuns)
{
    // Two windows' worth of ticks with nothing started: nothing ends and no count moves.
    for (int tick = 0; tick < 2 * kMeasurementWindow.ticks; ++tick)
    {
        const auto ends = mAssistant.tick ({});
        ASSERT_FALSE (ends[0].ended || ends[1].ended);
    }
    EXPECT_EQ (mShared.gainStaging.ticks, 0);
}

TEST (MeasurementWindow, LastsThreeSecondsOfIdleTicksAndCountsDownWholeSeconds)
{
    EXPECT_EQ (kMeasurementWindow.ticks * 20, 3000); // ms at the 20 ms idle rate
    // The countdown starts at 3 and drops every 50 ticks (1 s), but at tick 150, the window's
    // last, it still shows 1 and not 0.
    EXPECT_EQ (kMeasurementWindow.countdownSeconds (0), 3);
    EXPECT_EQ (kMeasurementWindow.countdownSeconds (49), 3);
    EXPECT_EQ (kMeasurementWindow.countdownSeconds (50), 2);
    EXPECT_EQ (kMeasurementWindow.countdownSeconds (100), 1);
    EXPECT_EQ (kMeasurementWindow.countdownSeconds (150), 1);
}

// Gain staging

namespace
{
// A gain-staging case: the captured linear peak and RMS, the input gain at evaluation, and the
// expected readiness, suggestion and levels in dB.
struct GainCase
{
    const char* name;
    float maxPeak, maxRMS; // linear, as the capture left them
    double inputGain; // dB, at the evaluation
    bool ready;
    double suggestion, peakDb, rmsDb;
    friend void PrintTo (const GainCase& c, std::ostream* os) { *os << c.name; }
};
class GainStagingEvaluation : public Assistant, public ::testing::WithParamInterface<GainCase>
{
};
} // namespace

TEST_P (GainStagingEvaluation, SuggestsTheSmallerCorrectionWithinTheClampsOrFindsItTooQuiet)
{
    const auto& c = GetParam();
    mAssistant.start (kGain);
    mShared.gainStaging.maxPeak = c.maxPeak;
    mShared.gainStaging.maxRMS = c.maxRMS;
    // Only the input gain is given, and the other inputs keep their defaults.
    const auto end = runWindow (kGain, { .inputGainDb = c.inputGain })[0];
    ASSERT_TRUE (end.ended);
    EXPECT_FALSE (mShared.gainStaging.measuring);
    // For gain staging, firstLevel is the peak and secondLevel is the RMS, both in dB.
    const auto r = mAssistant.reading (kGain);
    ASSERT_EQ (r.ready, c.ready);
    if (!c.ready)
    {
        EXPECT_STREQ (end.failure, "Signal too quiet — play audio during the measurement window");
        return;
    }
    EXPECT_EQ (end.failure, nullptr);
    EXPECT_NEAR (r.suggestion, c.suggestion, 0.01);
    EXPECT_NEAR (r.firstLevel, c.peakDb, 0.01);
    EXPECT_NEAR (r.secondLevel, c.rmsDb, 0.01);
    // currentGain is the input gain at evaluation, kept as a float.
    EXPECT_EQ (r.currentGain, static_cast<float> (c.inputGain));
}

// The suggestion is the current gain plus the lower of (-12 minus peak dB) and (-18 minus RMS dB),
// clamped to ±24. For a half-scale sine, min(-5.98, -8.97) = -8.97. For the input-gain case, 3 +
// min(0.04, -5.96) = -2.96. At the floor, min(48, 42) is clamped to 24. A zero RMS counts as -120,
// so the peak term binds.
INSTANTIATE_TEST_SUITE_P (Captures, GainStagingEvaluation,
    ::testing::Values (GainCase { "PeakAtTheFloorIsEvaluated", 0.001f, 0.001f, 0, true, 24, -60, -60 },
        GainCase { "PeakJustBelowTheFloorIsTooQuiet", 0.0009f, 0.0009f, 0, false, 0, 0, 0 },
        // A sine of peak 0.5: the RMS target binds.
        GainCase { "HalfScaleSineSuggestsAboutMinusNine", 0.5f, 0.35355f, 0, true, -8.97, -6.02, -9.03 },
        // Spiky material: the peak target binds.
        GainCase { "SpikyInputIsHeldByThePeak", 0.7f, 0.05f, 0, true, -12 - dB (0.7), dB (0.7), dB (0.05) },
        GainCase { "NoRmsCountsAsMinus120", 0.5f, 0.f, 0, true, -12 - dB (0.5), dB (0.5), -120 },
        GainCase { "QuietInputStopsAtPlus24", 0.002f, 0.002f, 0, true, 24, dB (0.002), dB (0.002) },
        GainCase { "LoudInputStopsAtMinus24", 4.f, 4.f, 0, true, -24, dB (4), dB (4) },
        GainCase { "CurrentInputGainIsTheStartingPoint", 0.25f, 0.25f, 3, true, 3 - 18 - dB (0.25), dB (0.25),
            dB (0.25) }),
    morl3test::CaseName {});

// Auto-match

namespace
{
// An auto-match case: the summed squares of input and output over `frames`, the sample rate, the
// output gain, and the expected failure or result.
struct MatchCase
{
    const char* name;
    double inEnergy, outEnergy; // sums per channel, over `frames`
    std::int64_t frames;
    double rate, outputGain;
    const char* failure; // null: a result
    double suggestion, inputDb, outputDb;
    friend void PrintTo (const MatchCase& c, std::ostream* os) { *os << c.name; }
};
class AutoMatchEvaluation : public Assistant, public ::testing::WithParamInterface<MatchCase>
{
};

constexpr const char* kTooQuiet = "Signal too quiet — play audio during the measurement window";
constexpr const char* kSilent = "Output is silent — check the expander and output settings";
// These are the mean powers of -20 dB and -26 dB: 10^(-20/10) = 0.01 and 10^(-26/10) ≈ 0.00251.
constexpr double kMinus20 = 0.01, kMinus26 = 0.0025118864315095794; // mean powers
} // namespace

TEST_P (AutoMatchEvaluation, MatchesTheOutputsMeanPowerToTheRawInputsOrSaysWhyNot)
{
    const auto& c = GetParam();
    mAssistant.start (kMatch);
    autoMatchBlocks (c.inEnergy, c.outEnergy, c.frames);
    // The sample rate sets the minimum number of frames the sums need.
    const auto end = runWindow (kMatch, { .outputGainDb = c.outputGain, .sampleRate = c.rate })[1];
    ASSERT_TRUE (end.ended);
    EXPECT_FALSE (mShared.autoMatch.measuring);
    const auto r = mAssistant.reading (kMatch);
    // A failure case must give its message and leave no ready reading.
    if (c.failure != nullptr)
    {
        EXPECT_STREQ (end.failure, c.failure);
        EXPECT_FALSE (r.ready);
        return;
    }
    EXPECT_EQ (end.failure, nullptr);
    ASSERT_TRUE (r.ready);
    EXPECT_NEAR (r.suggestion, c.suggestion, 0.01);
    EXPECT_NEAR (r.firstLevel, c.inputDb, 0.01);
    EXPECT_NEAR (r.secondLevel, c.outputDb, 0.01);
    EXPECT_EQ (r.currentGain, static_cast<float> (c.outputGain));
}

// Levels are 10·log10(energy / frames), and the suggestion is the output gain plus (input dB -
// output dB), clamped to ±24. For example, -6 + 6 = 0, 12 + 40 = 52 → 24, and -6 - 40 = -46 → -24.
// Here 14400 frames is 0.3 s at 48 kHz, so 14399 fails at 48 kHz but passes at 44100, and an
// output of -130 dB counts as silent.
INSTANTIATE_TEST_SUITE_P (Sums, AutoMatchEvaluation,
    ::testing::Values (MatchCase { "OutputSixDecibelsDownIsUndone", kMinus20 * 14400, kMinus26 * 14400, 14400,
                           48000, -6, nullptr, 0, -20, -26 },
        MatchCase { "ThreeTenthsOfASecondIsEnough", kMinus20 * 14400, kMinus20 * 14400, 14400, 48000, 0,
            nullptr, 0, -20, -20 },
        MatchCase { "OneFrameLessIsTooQuiet", kMinus20 * 14399, kMinus20 * 14399, 14399, 48000, 0, kTooQuiet,
            0, 0, 0 },
        MatchCase { "TheMinimumFollowsTheRate", kMinus20 * 14399, kMinus20 * 14399, 14399, 44100, 0, nullptr,
            0, -20, -20 },
        MatchCase { "NothingSummedIsTooQuiet", 0, 0, 0, 48000, 0, kTooQuiet, 0, 0, 0 },
        MatchCase {
            "ASilentOutputIsSaidSo", kMinus20 * 14400, 1e-13 * 14400, 14400, 48000, 0, kSilent, 0, 0, 0 },
        MatchCase { "ALargeLossStopsAtPlus24", kMinus20 * 14400, 1e-6 * 14400, 14400, 48000, 12, nullptr, 24,
            -20, -60 },
        MatchCase { "ALargeGainStopsAtMinus24", 1e-6 * 14400, kMinus20 * 14400, 14400, 48000, -6, nullptr,
            -24, -60, -20 }),
    morl3test::CaseName {});

TEST_F (Assistant, AutoMatchWithoutAnyAudioBlockIgnoresTheSumsOfAnEarlierMeasurement)
{
    // The first window evaluates published sums and succeeds.
    mAssistant.start (kMatch);
    autoMatchBlocks (kMinus20 * 48000, kMinus20 * 48000, 48000);
    ASSERT_EQ (runWindow (kMatch, { .sampleRate = 48000 })[1].failure, nullptr);
    // The sums from the first window are still in place, but because the reset request is never
    // cleared, the second window must report too quiet instead of reusing them.
    mAssistant.start (kMatch); // the request to clear the sums is never taken
    EXPECT_STREQ (runWindow (kMatch, { .sampleRate = 48000 })[1].failure, kTooQuiet);
    // After the failed window, the reset flag reads false again.
    EXPECT_FALSE (mShared.autoMatch.reset) << "the evaluation took the stale request";
    EXPECT_FALSE (mAssistant.reading (kMatch).ready);
}

// APPLY and CANCEL

namespace
{
// A suggestion, and the dB value APPLY should set from it on the gain parameter.
struct ApplyCase
{
    float suggestion;
    double expectDb;
    friend void PrintTo (const ApplyCase& c, std::ostream* os) { *os << "suggests " << c.suggestion; }
};
class ApplyValue : public Assistant, public ::testing::WithParamInterface<ApplyCase>
{
protected:
    // The full parameter array is defined so that each measurement's gain parameter has its real
    // range and step.
    ApplyValue() { defineParameters (mParams.get()); }
    std::unique_ptr<iplug::IParam[]> mParams = std::make_unique<iplug::IParam[]> (kNumParams);
};
} // namespace

TEST_P (ApplyValue, IsTheSuggestionOnTheGainsHalfDecibelGridWithinItsRange)
{
    // Both measurements share one rule: round to the 0.5 dB grid and clamp to ±24. Examples: 3.3 →
    // 3.5, 3.2 → 3.0, ties move away from zero (3.25 → 3.5, -3.25 → -3.5), 31 → 24, and -0.2 →
    // 0.0.
    for (const EMeasurement m : kMeasurements)
    {
        const iplug::IParam& gain = mParams[gainParamOf (m)];
        (m == kGain ? mShared.gainStaging.suggestion : mShared.autoMatch.suggestion) = GetParam().suggestion;
        const auto norm = mAssistant.appliedNormalized (m, gain);
        ASSERT_TRUE (norm.has_value());
        EXPECT_NEAR (gain.FromNormalized (*norm), GetParam().expectDb, 1e-9);
        // Given the parameter, appliedSuggestion returns the snapped value; given nullptr, it
        // returns the raw suggestion unchanged.
        EXPECT_NEAR (mAssistant.appliedSuggestion (m, &gain), GetParam().expectDb, 1e-6);
        EXPECT_EQ (mAssistant.appliedSuggestion (m, nullptr), GetParam().suggestion);
    }
}

INSTANTIATE_TEST_SUITE_P (Suggestions, ApplyValue,
    ::testing::Values (ApplyCase { 3.3f, 3.5 }, ApplyCase { 3.2f, 3.0 }, ApplyCase { 3.25f, 3.5 },
        ApplyCase { -3.25f, -3.5 }, ApplyCase { -24.f, -24.0 }, ApplyCase { 23.9f, 24.0 },
        ApplyCase { 31.f, 24.0 }, ApplyCase { -31.f, -24.0 }, ApplyCase { -0.2f, 0.0 }),
    morl3test::CaseName {});

TEST_F (Assistant, ANonFiniteSuggestionHasNoValueToApply)
{
    iplug::IParam gain;
    // A standalone input gain with the same shape as the real one: -24 to 24 dB in 0.5 dB steps.
    gain.InitDouble ("Input Gain", 0.0, -24.0, 24.0, 0.5, "dB");
    // NaN and both infinities give no value at all, rather than being clamped to an end of the
    // range.
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
             -std::numeric_limits<float>::infinity() })
    {
        mShared.gainStaging.suggestion = bad;
        EXPECT_FALSE (mAssistant.appliedNormalized (kGain, gain).has_value()) << bad;
    }
}

TEST_F (Assistant, DismissingAResultHidesItButKeepsItsValues)
{
    mAssistant.start (kGain);
    // A peak and RMS of 0.5 are above the floor, so the window ends with a ready result.
    mShared.gainStaging.maxPeak = 0.5f;
    mShared.gainStaging.maxRMS = 0.5f;
    runWindow (kGain);
    ASSERT_TRUE (mAssistant.reading (kGain).ready);
    const float suggestion = mAssistant.reading (kGain).suggestion;
    // Dismiss clears only the ready flag; the suggestion stays, and no measurement restarts.
    mAssistant.dismiss (kGain);
    EXPECT_FALSE (mAssistant.reading (kGain).ready);
    EXPECT_EQ (mAssistant.reading (kGain).suggestion, suggestion);
    EXPECT_FALSE (mAssistant.reading (kGain).measuring);
}
