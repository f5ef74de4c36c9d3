// SPDX-License-Identifier: GPL-3.0-or-later
// The gain-staging and auto-match assistants: capture by audio blocks, evaluation by idle ticks, and what
// the open editor is told. The update notice of the idle hook.
#include "ChainRig.h"
#include "EditorStub.h"

#include "CaseName.h"
#include "plugin/MeasurementAssistant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace BrisvaleAudio;
using namespace morl3test;

namespace
{
// These are the texts the editor's status bar is expected to show.
constexpr const char* kTooQuiet = "Signal too quiet — play audio during the measurement window";
constexpr const char* kSilent = "Output is silent — check the expander and output settings";

// What the AUTO and MATCH buttons start.
void startGainStaging (MORL3& p)
{
    // This goes through the plug-in's own assistant, so idle ticks evaluate it against the
    // plug-in's shared state.
    p.mMeasurements.start (EMeasurement::kGainStaging);
}

void startAutoMatch (MORL3& p)
{
    p.mMeasurements.start (EMeasurement::kAutoMatch);
}

/// Runs the whole window: per idle tick, 960 frames (20 ms at 48 kHz) of `signal` in blocks of 480, the
/// signal repeated from its start; `audioTicks` limits the ticks that carry audio.
void measure (ChainRig& rig, const std::vector<std::vector<double>>& signal, int audioTicks = 1 << 30)
{
    auto x = signal;
    // The output buffers are two channels, each as long as the input.
    std::vector<std::vector<double>> y (2, std::vector<double> (x[0].size()));
    const int length = static_cast<int> (x[0].size());
    int at = 0;
    for (int tick = 0; tick < kMeasurementWindow.ticks; ++tick)
    {
        // Each tick carries two blocks of 480 frames, which is 960 frames or 20 ms at 48 kHz.
        // After `audioTicks` ticks no more audio is sent: the default never stops it, and 0 sends
        // none.
        for (int b = 0; b < 2 && tick < audioTicks; ++b)
        {
            // The read position returns to the start when the next block would run past the end; a
            // 48000-frame signal gives 100 blocks before the first wrap.
            if (at + 480 > length)
                at = 0;
            rig.block (x, y, at, 480);
            at += 480;
        }
        // The idle tick comes after that tick's blocks, so each evaluation sees the audio already
        // captured.
        rig.OnIdle();
    }
}

// A constant level on both channels, one second at 48 kHz by default, so peak and RMS agree.
std::vector<std::vector<double>> constant (double value, int frames = 48000)
{
    return std::vector<std::vector<double>> (
        2, std::vector<double> (static_cast<std::size_t> (frames), value));
}
} // namespace

TEST (GainStaging, EndsAtTheTickThatClosesTheWindowAndKeepsTheCount)
{
    auto rig = makeRig();
    startGainStaging (*rig);
    auto x = sine (480, 0.5, 48.0), y = x;
    // There are ticks - 1 rounds of one block followed by an idle tick; the measurement must still
    // be running after them.
    for (int tick = 1; tick < kMeasurementWindow.ticks; ++tick)
    {
        rig->block (x, y, 0, 480);
        rig->OnIdle();
    }
    EXPECT_TRUE (rig->mShared.gainStaging.measuring.load());
    // This idle tick is the 150th and ends the capture with a ready result.
    rig->OnIdle();
    EXPECT_FALSE (rig->mShared.gainStaging.measuring.load());
    EXPECT_TRUE (rig->mShared.gainStaging.ready.load());
    EXPECT_EQ (rig->mShared.gainStaging.ticks, kMeasurementWindow.ticks);
    // A further idle tick leaves the count at the window's length.
    rig->OnIdle();
    EXPECT_EQ (rig->mShared.gainStaging.ticks, kMeasurementWindow.ticks);
}

struct GainStageCase
{
    const char* name;
    double level; // constant input sample
    double inputGain; // dB
    bool ready;
    double suggestion, peakDb, rmsDb;
};

void PrintTo (const GainStageCase& c, std::ostream* os)
{
    *os << c.name;
}

class GainStagingCases : public ::testing::TestWithParam<GainStageCase>
{
};

TEST_P (GainStagingCases, SuggestsTheSmallerCorrectionWithinTheClamps)
{
    const auto& c = GetParam();
    auto rig = makeRig();
    // The reported levels include this input gain. For the 3 dB case, the peak is -12.04 + 3 =
    // -9.04 and the suggestion is 3 - 18 + 9.04 = -5.96.
    rig->set (kInputGain, c.inputGain);
    // Opening the stub editor lets the idle hook's report reach the status bar and the overlay.
    EditorStub editor (*rig);
    startGainStaging (*rig);
    measure (*rig, constant (c.level));
    ASSERT_FALSE (rig->mShared.gainStaging.measuring.load());
    ASSERT_EQ (rig->mShared.gainStaging.ready.load(), c.ready);
    if (!c.ready)
    {
        EXPECT_EQ (editor.statusText(), kTooQuiet);
        EXPECT_TRUE (editor.gainStageOverlay().IsHidden());
        return;
    }
    EXPECT_NEAR (rig->mShared.gainStaging.suggestion.load(), c.suggestion, 0.01);
    EXPECT_NEAR (rig->mShared.gainStaging.peakDb.load(), c.peakDb, 0.01);
    EXPECT_NEAR (rig->mShared.gainStaging.rmsDb.load(), c.rmsDb, 0.01);
    EXPECT_EQ (rig->mShared.gainStaging.inputGain.load(), static_cast<float> (c.inputGain));
    // On success the overlay is marked for redraw and shown, and the status bar is cleared.
    EXPECT_TRUE (editor.gainStageOverlay().IsDirty());
    EXPECT_FALSE (editor.gainStageOverlay().IsHidden());
    EXPECT_EQ (editor.statusText(), "");
}

// At half scale, the peak term (-12 + 6.02) and the RMS term (-18 + 6.02) are compared and the
// lower, -11.98, wins. A level of 4 gives min(-24.04, -30.04), which is clamped to -24.
INSTANTIATE_TEST_SUITE_P (Boundaries, GainStagingCases,
    ::testing::Values (GainStageCase { "PeakAtTheFloorIsEvaluated", 0.001, 0.0, true, 24.0, -60.0, -60.0 },
        GainStageCase { "PeakJustBelowTheFloorIsTooQuiet", 0.0009, 0.0, false, 0, 0, 0 },
        // A steady level: peak and RMS agree, so the RMS target (-18) binds.
        GainStageCase { "HalfScaleSuggestsTheRmsTarget", 0.5, 0.0, true, -18.0 + 6.0206, -6.0206, -6.0206 },
        GainStageCase { "QuietInputStopsAtPlus24", 0.002, 0.0, true, 24.0, -53.979, -53.979 },
        GainStageCase { "LoudInputStopsAtMinus24", 4.0, 0.0, true, -24.0, 12.0412, 12.0412 },
        GainStageCase { "CurrentInputGainIsTheStartingPoint", 0.25, 3.0, true,
            3.0 - 18.0 - (20 * std::log10 (0.25) + 3.0), 20 * std::log10 (0.25) + 3.0,
            20 * std::log10 (0.25) + 3.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// The sine goes through the full chain, so its levels come from the audio and the tolerances are
// looser than in the assistant test.
TEST (GainStaging, SineAtHalfScaleSuggestsAboutMinusNine)
{
    auto rig = makeRig();
    startGainStaging (*rig);
    measure (*rig, sine (48000, 0.5, 48.0));
    ASSERT_TRUE (rig->mShared.gainStaging.ready.load());
    EXPECT_NEAR (rig->mShared.gainStaging.peakDb.load(), -6.02, 0.02);
    EXPECT_NEAR (rig->mShared.gainStaging.rmsDb.load(), -9.03, 0.05);
    EXPECT_NEAR (rig->mShared.gainStaging.suggestion.load(), -8.97, 0.05);
}

// With every other stage at unity, the suggestion is minus the input gain: 0 → 0, -6 → 6, 4 → -4,
// and -24 → 24.
struct AutoMatchCase
{
    const char* name;
    double inputGain, outputGain;
    double suggestion;
};

void PrintTo (const AutoMatchCase& c, std::ostream* os)
{
    *os << c.name;
}

class AutoMatchCases : public ::testing::TestWithParam<AutoMatchCase>
{
};

TEST_P (AutoMatchCases, SuggestsTheOutputGainThatMatchesTheRawInput)
{
    const auto& c = GetParam();
    auto rig = makeRig();
    rig->set (kInputGain, c.inputGain);
    rig->set (kOutputGain, c.outputGain);
    EditorStub editor (*rig);
    startAutoMatch (*rig);
    measure (*rig, sine (48000, 0.3, 64.0));
    ASSERT_TRUE (rig->mShared.autoMatch.ready.load());
    EXPECT_NEAR (rig->mShared.autoMatch.suggestion.load(), c.suggestion, 0.05);
    // The input level is taken on the raw input, before the input gain: an amplitude of 0.3 has an
    // RMS of 0.3/√2, about -13.47 dB.
    EXPECT_NEAR (rig->mShared.autoMatch.inputDb.load(), 20 * std::log10 (0.3 / std::sqrt (2.0)), 0.05);
    EXPECT_EQ (rig->mShared.autoMatch.outputGain.load(), static_cast<float> (c.outputGain));
    EXPECT_TRUE (editor.autoMatchOverlay().IsDirty());
}

INSTANTIATE_TEST_SUITE_P (Chains, AutoMatchCases,
    ::testing::Values (AutoMatchCase { "OutputGainAloneIsUndone", 0.0, -6.0, 0.0 },
        AutoMatchCase { "InputGainIsCompensated", -6.0, 0.0, 6.0 },
        AutoMatchCase { "BothGainsAdd", 4.0, 2.0, -4.0 },
        AutoMatchCase { "LargestLossGivesPlus24", -24.0, 12.0, 24.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// A chain that loses more than 24 dB besides the output gain: the suggestion stops at +24.
TEST (AutoMatchClamp, SuggestionStopsAtPlus24WhenTheChainLosesMore)
{
    // Input gain and drive makeup at -24 dB each lose more than 30 dB, so the output gain plus
    // that difference is beyond +24 and is clamped.
    auto rig = makeRig();
    rig->set (kInputGain, -24.0);
    rig->set (kDriveActive, 1.0);
    rig->set (kDriveMakeup, -24.0);
    EditorStub editor (*rig);
    startAutoMatch (*rig);
    measure (*rig, sine (48000, 0.3, 64.0));
    ASSERT_TRUE (rig->mShared.autoMatch.ready.load());
    EXPECT_GT (rig->mShared.autoMatch.inputDb.load() - rig->mShared.autoMatch.outputDb.load(), 30.0f);
    EXPECT_EQ (rig->mShared.autoMatch.suggestion.load(), 24.0f);
}

class AutoMatchFrames : public ::testing::TestWithParam<std::pair<int, bool>>
{
};

TEST_P (AutoMatchFrames, NeedsThreeTenthsOfASecondOfAudibleInput)
{
    // 14400 frames is exactly 0.3 s at 48 kHz, and one frame fewer must fail.
    const auto [frames, ready] = GetParam();
    auto rig = makeRig();
    EditorStub editor (*rig);
    startAutoMatch (*rig);
    // The audible frames, then only quiet blocks (below -60 dB RMS) that add nothing.
    auto x = sine (frames, 0.3, 64.0), y = x;
    // The audible part goes in blocks of 512 with a shorter last block; for example, 14400 = 28 ×
    // 512 + 64.
    for (int at = 0; at < frames; at += 512)
        rig->block (x, y, at, std::min (512, frames - at));
    // An amplitude of 0.0005 has an RMS of about -69 dB, below the -60 dB level the capture
    // counts.
    auto quiet = sine (480, 0.0005, 48.0), quietOut = quiet;
    for (int tick = 0; tick < kMeasurementWindow.ticks; ++tick)
    {
        rig->block (quiet, quietOut, 0, 480);
        rig->block (quiet, quietOut, 0, 480);
        rig->OnIdle();
    }
    // Only the audible frames are counted in samples.
    EXPECT_EQ (rig->mShared.autoMatch.samples.load(), frames);
    EXPECT_EQ (rig->mShared.autoMatch.ready.load(), ready);
    EXPECT_EQ (editor.statusText(), ready ? "" : kTooQuiet);
    EXPECT_EQ (editor.autoMatchOverlay().IsHidden(), !ready);
}

INSTANTIATE_TEST_SUITE_P (At48kHz, AutoMatchFrames,
    ::testing::Values (std::pair { 14400, true }, std::pair { 14399, false }), morl3test::CaseName {});

TEST (AutoMatch, SilentOutputIsReportedAsSuch)
{
    auto rig = makeRig();
    // A gate that closes fully on this level, then the quietest output gain.
    rig->set (kExpanderActive, 1.0);
    rig->set (kExpThreshold, 0.0);
    rig->set (kExpRatio, 12.0);
    rig->set (kExpRange, 60.0);
    rig->set (kOutputGain, -24.0);
    EditorStub editor (*rig);
    startAutoMatch (*rig);
    // An amplitude of 0.00142 has an RMS just above 0.001 (about -60 dB), so the input counts
    // while the gated, turned-down output reads as silent.
    measure (*rig, sine (48000, 0.00142, 64.0));
    EXPECT_FALSE (rig->mShared.autoMatch.ready.load());
    EXPECT_EQ (editor.statusText(), kSilent);
    EXPECT_TRUE (editor.autoMatchOverlay().IsHidden());
}

TEST (AutoMatch, WithoutAnyAudioBlockFailsOnAFreshInstanceAndAfterAnEarlierResult)
{
    auto rig = makeRig();
    EditorStub editor (*rig);
    startAutoMatch (*rig);
    // An audioTicks of 0 sends no block, so nothing is summed on a fresh instance.
    measure (*rig, sine (48000, 0.3), 0);
    EXPECT_FALSE (rig->mShared.autoMatch.ready.load());
    EXPECT_EQ (editor.statusText(), kTooQuiet);

    startAutoMatch (*rig);
    measure (*rig, sine (48000, 0.3));
    ASSERT_TRUE (rig->mShared.autoMatch.ready.load());

    // The earlier sums are still published, but the request to clear them was never taken.
    editor.autoMatchOverlay().Hide (false);
    editor.clearStatus();
    startAutoMatch (*rig);
    measure (*rig, sine (48000, 0.3), 0);
    EXPECT_FALSE (rig->mShared.autoMatch.ready.load());
    EXPECT_EQ (editor.statusText(), kTooQuiet);
    EXPECT_TRUE (editor.autoMatchOverlay().IsHidden());
}

// No editor is open: both measurements run together and are still evaluated on the idle ticks.
TEST (Measurements, RunAndAreEvaluatedWithTheEditorClosed)
{
    auto rig = makeRig();
    startGainStaging (*rig);
    startAutoMatch (*rig);
    measure (*rig, sine (48000, 0.5, 48.0));
    EXPECT_TRUE (rig->mShared.gainStaging.ready.load());
    EXPECT_TRUE (rig->mShared.autoMatch.ready.load());
    // With no gains set, input and output match and the suggestion is about 0.
    EXPECT_NEAR (rig->mShared.autoMatch.suggestion.load(), 0.0, 0.05);
}

// The process-wide "shown" mark lives for the whole test program, so one test covers the notice.
TEST (UpdateNotice, IsGivenOnceItReachesAnOpenStatusBarAndThenNeverAgain)
{
    // The two instances share one update flag.
    auto first = makeRig(), second = makeRig();
    auto flag = std::make_shared<std::atomic<bool>> (false);
    first->mUpdateAvailable = second->mUpdateAvailable = flag;
    const std::string notice = "A new version is available at https://www.brisvale.example";
    {
        EditorStub editor (*first);
        // While the flag is false, an open editor gets no notice.
        first->OnIdle();
        EXPECT_EQ (editor.statusText(), ""); // no update yet
    }
    flag->store (true);
    first->OnIdle(); // editor closed: not given yet
    {
        // Passing false builds an editor without a status bar, and such an editor does not take
        // the notice.
        EditorStub withoutBar (*first, false);
        first->OnIdle(); // an editor without a bar: still not given
    }
    {
        EditorStub editor (*second);
        // The second instance is the first to reach an open status bar, so it shows the notice.
        second->OnIdle();
        EXPECT_EQ (editor.statusText(), notice);
    }
    EditorStub editor (*first);
    // The mark is process-wide, so the first instance no longer gives the notice even with its bar
    // open.
    first->OnIdle();
    EXPECT_EQ (editor.statusText(), "");
}
