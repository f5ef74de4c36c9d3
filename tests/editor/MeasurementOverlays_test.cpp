// SPDX-License-Identifier: GPL-3.0-or-later
// The gain-staging and auto-match overlays: geometry, countdown, result lines, buttons, and the six
// actions that start, apply and cancel a measurement.
#include "EditorTestSupport.h"
#include "MeasurementOverlays.h"
#include "StatusBarControl.h"

#include "../platform/igraphics/TestControls.h"
#include "CaseName.h"
#include "igraphics/CairoBackend.h"
#include "igraphics/EditorSession.h"
#include "igraphics/RecorderBackend.h"
#include "plugin/MeasurementAssistant.h"
#include "plugin/Parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace BrisvaleAudio;
using namespace iplug::igraphics;

namespace
{
/// The plug-in as the editor sees it: the real parameter table, a log of what reaches the host, and the
/// real shared state with its assistant.
class MeasurementPlug : public morl3test::PluginParamsDelegate
{
public:
    /// What the idle hook leaves after a successful gain-staging evaluation.
    void finishGainStaging (float peakDb, float rmsDb, float inputGain, float suggestion)
    {
        // Clears measuring before setting ready, and dirties the overlay last so the next frame
        // draws the result.
        mShared.gainStaging.measuring = false;
        mShared.gainStaging.suggestion = suggestion;
        mShared.gainStaging.peakDb = peakDb;
        mShared.gainStaging.rmsDb = rmsDb;
        mShared.gainStaging.inputGain = inputGain;
        mShared.gainStaging.ready = true;
        redraw (kCtrlTagGainStageOverlay);
    }
    // Runs the same sequence for auto-match, whose result is an output gain.
    void finishAutoMatch (float inputDb, float outputDb, float outputGain, float suggestion)
    {
        mShared.autoMatch.measuring = false;
        mShared.autoMatch.suggestion = suggestion;
        mShared.autoMatch.inputDb = inputDb;
        mShared.autoMatch.outputDb = outputDb;
        mShared.autoMatch.outputGain = outputGain;
        mShared.autoMatch.ready = true;
        redraw (kCtrlTagAutoMatchOverlay);
    }

    SharedState mShared;
    // Declared after mShared, so the assistant is built on a state object that already exists.
    MeasurementAssistant mMeasurements { mShared };

private:
    // Does nothing when no editor is open or no control carries the tag. This lets the editor-less
    // test below call the finish helpers.
    void redraw (int tag)
    {
        if (GetUI() != nullptr)
            if (auto* c = GetUI()->GetControlWithTag (tag))
                c->SetDirty (false);
    }
};

::testing::AssertionResult rectIs (const IRECT& r, float l, float t, float rr, float b)
{
    // Reports the actual rectangle next to the expected one instead of a bare false.
    if (r == IRECT (l, t, rr, b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
        << "(" << r.L << ", " << r.T << ", " << r.R << ", " << r.B << ") instead of (" << l << ", " << t
        << ", " << rr << ", " << b << ")";
}

const std::filesystem::path kFontDir = morl3test::editorFontDir();
constexpr IRECT kInputKnob { 20, 100, 80, 160 };
constexpr IRECT kOutputKnob { 600, 100, 660, 160 };
// In the default layout, Apply spans x 118 to 337 and Cancel spans 343 to 562, both at y 355 to
// 383.
constexpr float kApplyX = 200, kCancelX = 450, kButtonY = 369; // inside the buttons at 680 × 650

/// An open 680 × 650 editor on the recorder: two knobs, the status bar and both overlays on top.
class Overlays : public morl3test::OpenEditorTest<MeasurementPlug>
{
protected:
    // The actions are built before the layout runs so the overlays attached in it receive them.
    // The overlays are attached last, so they sit above the knobs and the bar.
    void SetUp() override
    {
        mActions = makeMeasurementActions (mPlug, mPlug.mMeasurements);
        mPlug.SetLayoutFunc (
            [this] (IGraphics* g)
            {
                g->EnableMouseOver (true);
                mInputKnob = static_cast<morl3test::ProbeControl*> (
                    g->AttachControl (new morl3test::ProbeControl (kInputKnob, kInputGain)));
                mOutputKnob = static_cast<morl3test::ProbeControl*> (
                    g->AttachControl (new morl3test::ProbeControl (kOutputKnob, kOutputGain)));
                mBar = static_cast<StatusBarControl*> (
                    g->AttachControl (new StatusBarControl ({ 0, 630, 680, 650 }), kCtrlTagStatusBar));
                attachMeasurementOverlays (*g, mPlug.mMeasurements, mActions);
            });
        open();
        // Found by tag, so the tests reach whatever attachMeasurementOverlays created.
        mGainStage = mG->GetControlWithTag (kCtrlTagGainStageOverlay);
        mAutoMatch = mG->GetControlWithTag (kCtrlTagAutoMatchOverlay);
    }
    /// Opens the editor on the layout set up above (again after a close).
    void open()
    {
        // Reuses the stored layout, so a test can close and reopen the editor. The injected clock
        // lets click() control time, and the first frame paints everything so later frames hold
        // only what became dirty.
        openEditor (mPlug.GetLayoutFunc());
        mG->SetResourcePath (kFontDir.string());
        ASSERT_TRUE (mG->LoadFont ("Roboto-Regular", "Roboto-Regular.ttf"));
        mG->SetClock ([this] { return mClock; });
        mG->Frame();
    }
    /// Calls recorded by the next frame that draws.
    std::vector<DrawCall> frame()
    {
        mRec.Clear();
        mG->Frame();
        return mRec.Calls();
    }
    // Makes one full press and release at a point, with the clock moving a second per click.
    void click (float x, float y)
    {
        mClock += 1.0; // never a double-click
        mG->OnMouseDown (x, y, { true });
        mG->OnMouseUp (x, y, { true });
    }
    // The closing frame draws the result, which also places the buttons; clicks before such a
    // frame find no button.
    void showGainStageResult (float peakDb, float rmsDb, float inputGain, float suggestion)
    {
        mActions.startGainStaging();
        mPlug.finishGainStaging (peakDb, rmsDb, inputGain, suggestion);
        frame();
    }
    void showAutoMatchResult (float inputDb, float outputDb, float outputGain, float suggestion)
    {
        mActions.startAutoMatch();
        mPlug.finishAutoMatch (inputDb, outputDb, outputGain, suggestion);
        frame();
    }

    // Gives the fixture's delegate a name under its own type.
    MeasurementPlug& mPlug = mDelegate;
    MeasurementActions mActions;
    morl3test::ProbeControl* mInputKnob = nullptr;
    morl3test::ProbeControl* mOutputKnob = nullptr;
    StatusBarControl* mBar = nullptr;
    IControl* mGainStage = nullptr;
    IControl* mAutoMatch = nullptr;
    // Time read by the editor through SetClock; only click() advances it.
    double mClock = 0.0;
};

// Backdrop colour; its fill marks where an overlay's drawing begins.
constexpr IColor kBackdrop = IColor::RGBA (10, 10, 12, 200);

/// What an overlay drew after its backdrop, which must cover the whole editor.
std::vector<DrawCall> overlayCalls (const std::vector<DrawCall>& calls)
{
    auto it = std::find_if (calls.rbegin(), calls.rend(),
        [] (const DrawCall& c) { return c.mOp == "fillRect" && c.mColor == kBackdrop; });
    if (it == calls.rend())
    {
        ADD_FAILURE() << "no backdrop drawn";
        return {};
    }
    EXPECT_TRUE (rectIs (it->mRect, 0, 0, 680, 650));
    std::vector<DrawCall> out;
    for (auto c = it.base(); c != calls.end(); ++c)
        if (c->mOp != "clip")
            out.push_back (*c);
    return out;
}

// Any call in the backdrop colour counts, whatever its operation.
bool drawsABackdrop (const std::vector<DrawCall>& calls)
{
    return std::any_of (calls.begin(), calls.end(), [] (const DrawCall& c) { return c.mColor == kBackdrop; });
}
} // namespace

// Geometry

TEST (MeasurementOverlayLayout, DefaultEditorSizeGivesTheResultPanelButtonsAndCountdownBox)
{
    // The 460 × 132 panel is centred: (680 − 460) / 2 = 110 and (650 − 132) / 2 = 259. Buttons sit
    // 8 points inside the panel's sides and bottom, each 219 wide and 28 high with a 6-point gap.
    // The 280 × 72 countdown box is centred on its own, and the two 37-point text lines start 10
    // below the panel top.
    const auto l = measurementOverlayLayout ({ 0, 0, 680, 650 });
    EXPECT_TRUE (rectIs (l.panel, 110, 259, 570, 391));
    EXPECT_TRUE (rectIs (l.apply, 118, 355, 337, 383));
    EXPECT_TRUE (rectIs (l.cancel, 343, 355, 562, 383));
    EXPECT_TRUE (rectIs (l.box, 200, 289, 480, 361));
    EXPECT_TRUE (rectIs (l.firstLine, 110, 269, 570, 306));
    EXPECT_TRUE (rectIs (l.secondLine, 110, 306, 570, 343));
}

TEST (MeasurementOverlayLayout, EverythingIsCentredOnTheControlNotOnTheEditorOrigin)
{
    // A control at (100, 50) shifts every rectangle by exactly (100, 50).
    const auto l = measurementOverlayLayout ({ 100, 50, 780, 700 });
    EXPECT_TRUE (rectIs (l.panel, 210, 309, 670, 441));
    EXPECT_TRUE (rectIs (l.apply, 218, 405, 437, 433));
    EXPECT_TRUE (rectIs (l.cancel, 443, 405, 662, 433));
    EXPECT_TRUE (rectIs (l.box, 300, 339, 580, 411));
}

// Countdown

struct CountdownCase
{
    // Pairs a tick count with the text it must produce.
    int ticks;
    const char* text;
};

void PrintTo (const CountdownCase& c, std::ostream* os)
{
    *os << c.ticks << " ticks";
}

class Countdown : public ::testing::TestWithParam<CountdownCase>
{
};

TEST_P (Countdown, ShowsWholeSecondsLeftOfTheMeasurementWindowAndNeverZero)
{
    EXPECT_EQ (measuringText (GetParam().ticks), GetParam().text);
}

constexpr int kPerSecond = kMeasurementWindow.ticksPerSecond;
// The cases read as 3 minus the whole seconds elapsed, never below 1. So kPerSecond ticks reads
// 2s, and every count from 2 × kPerSecond on, including past the window end, reads 1s.
INSTANTIATE_TEST_SUITE_P (WindowTicks, Countdown,
    ::testing::Values (CountdownCase { 0, "Measuring... 3s" }, // help texts promise 3 seconds
        CountdownCase { kPerSecond - 1, "Measuring... 3s" }, CountdownCase { kPerSecond, "Measuring... 2s" },
        CountdownCase { 2 * kPerSecond - 1, "Measuring... 2s" },
        CountdownCase { 2 * kPerSecond, "Measuring... 1s" },
        CountdownCase { kMeasurementWindow.ticks - 1, "Measuring... 1s" },
        CountdownCase { kMeasurementWindow.ticks, "Measuring... 1s" }, // the evaluating tick
        CountdownCase { kMeasurementWindow.ticks + 500, "Measuring... 1s" }),
    morl3test::CaseName {});

// Result lines

struct ResultCase
{
    // Both result tables share this struct. For gain staging, first and second are peak and RMS;
    // for auto-match they are input and output RMS.
    float first, second, gain, suggestion;
    const char* line1;
    const char* line2;
};

void PrintTo (const ResultCase& c, std::ostream* os)
{
    *os << c.first << " and " << c.second << ", gain " << c.gain;
}

class GainStageResultText : public ::testing::TestWithParam<ResultCase>
{
};
class AutoMatchResultText : public ::testing::TestWithParam<ResultCase>
{
};

// The adjustment is the suggestion minus the current gain, e.g. -7 − 2 = -9 in the second case.
// The cases fit showing whichever target needs the lower correction, peak at -12 dBFS or RMS at
// -18 dBFS, with the peak shown on a tie.
TEST_P (GainStageResultText, ShowsBothLevelsAndTheBindingTargetBeforeAndAfter)
{
    const auto& c = GetParam();
    EXPECT_EQ (gainStageLevelsText (c.first, c.second), c.line1);
    EXPECT_EQ (gainStageAdjustText (c.suggestion, c.gain, c.first, c.second), c.line2);
}

// In the last case the RMS needs +24 and the peak +28, so the RMS binds. A -1.5 dB gain with
// suggestion 22.5 then prints +24.0.
INSTANTIATE_TEST_SUITE_P (Cases, GainStageResultText,
    ::testing::Values (
        // A sine of peak 0.5: the RMS target binds.
        ResultCase { -6.f, -9.f, 0.f, -9.f, "Peak -6.0 dBFS   /   RMS -9.0 dBFS",
            "Adjust: -9.0 dB  (RMS: -9.0 -> -18.0 dBFS)" },
        // Spiky material: the peak target binds; the adjustment is relative to the current gain.
        ResultCase { -3.f, -20.f, 2.f, -7.f, "Peak -3.0 dBFS   /   RMS -20.0 dBFS",
            "Adjust: -9.0 dB  (PK: -3.0 -> -12.0 dBFS)" },
        // Both corrections equal: the peak is shown.
        ResultCase { -6.f, -12.f, 0.f, -6.f, "Peak -6.0 dBFS   /   RMS -12.0 dBFS",
            "Adjust: -6.0 dB  (PK: -6.0 -> -12.0 dBFS)" },
        // A quiet input raised; the sign is always printed.
        ResultCase { -40.f, -42.f, -1.5f, 22.5f, "Peak -40.0 dBFS   /   RMS -42.0 dBFS",
            "Adjust: +24.0 dB  (RMS: -42.0 -> -18.0 dBFS)" }),
    morl3test::CaseName {});

// Here too the adjustment is the suggestion minus the gain, 0 − (−6) = +6, followed by the gain
// before and after.
TEST_P (AutoMatchResultText, ShowsInputAndOutputLevelsAndTheGainBeforeAndAfter)
{
    const auto& c = GetParam();
    EXPECT_EQ (autoMatchLevelsText (c.first, c.second), c.line1);
    EXPECT_EQ (autoMatchAdjustText (c.suggestion, c.gain), c.line2);
}

INSTANTIATE_TEST_SUITE_P (Cases, AutoMatchResultText,
    ::testing::Values (ResultCase { -20.f, -26.f, -6.f, 0.f, "RMS   In -20.0   /   Out -26.0 dBFS",
                           "Adjust: +6.0 dB  (Out: -6.0 -> 0.0 dB)" },
        ResultCase { -18.f, -12.5f, 3.f, -2.5f, "RMS   In -18.0   /   Out -12.5 dBFS",
            "Adjust: -5.5 dB  (Out: 3.0 -> -2.5 dB)" }),
    morl3test::CaseName {});

// Drawing

TEST_F (Overlays, BothStartHiddenAndDrawNothing)
{
    EXPECT_TRUE (mGainStage->IsHidden());
    EXPECT_TRUE (mAutoMatch->IsHidden());
    EXPECT_NE (dynamic_cast<GainStageOverlay*> (mGainStage), nullptr);
    EXPECT_NE (dynamic_cast<AutoMatchOverlay*> (mAutoMatch), nullptr);
    // Attached last, auto-match above gain staging.
    EXPECT_EQ (mG->GetControl (mG->NControls() - 1), mAutoMatch);
    EXPECT_EQ (mG->GetControl (mG->NControls() - 2), mGainStage);
    // Dirtying every control still draws no backdrop while both overlays are hidden.
    mG->SetAllControlsDirty();
    EXPECT_FALSE (drawsABackdrop (frame()));
}

// kPerSecond ticks means one second has passed, so the text reads "2s". After the backdrop come
// only the box fill, its border and the text.
TEST_F (Overlays, MeasuringDimsTheEditorAndShowsTheCountdownBox)
{
    mActions.startGainStaging();
    mPlug.mShared.gainStaging.ticks = kPerSecond; // as the idle hook counts
    const auto calls = overlayCalls (frame());
    ASSERT_EQ (calls.size(), 3u);
    EXPECT_EQ (calls[0].mOp, "fillRoundRect");
    EXPECT_EQ (calls[0].mColor, IColor::RGB (28, 28, 30));
    EXPECT_TRUE (rectIs (calls[0].mRect, 200, 289, 480, 361));
    EXPECT_EQ (calls[0].mArgs, (std::vector<float> { 6 }));
    EXPECT_EQ (calls[1].mOp, "drawRoundRect");
    EXPECT_EQ (calls[1].mColor, IColor::RGB (210, 120, 40));
    EXPECT_EQ (calls[1].mArgs, (std::vector<float> { 6, 1 }));
    EXPECT_EQ (calls[2].mOp, "text");
    EXPECT_EQ (calls[2].mText, "Measuring... 2s");
    EXPECT_EQ (calls[2].mSize, 17.f);
    EXPECT_EQ (calls[2].mColor, IColor::RGB (210, 120, 40));
    EXPECT_EQ (calls[2].mFont, "Roboto-Regular");
    EXPECT_TRUE (rectIs (calls[2].mRect, 200, 289, 480, 361));
}

// While measuring, the overlay stays dirty after each frame, so the countdown text follows the
// tick count.
TEST_F (Overlays, CountdownRedrawsOnEveryFrameOnlyWhileTheMeasurementRuns)
{
    mActions.startAutoMatch();
    for (int tick = 1; tick <= 3; ++tick)
    {
        mPlug.mShared.autoMatch.ticks = tick * kPerSecond - 1;
        frame();
        EXPECT_TRUE (mAutoMatch->IsDirty()) << tick;
        EXPECT_EQ (mRec.CallsOf ("text").back().mText, measuringText (mPlug.mShared.autoMatch.ticks));
    }
    // Measuring ends without a result (the evaluation has not hidden it yet): drawn once more, then not.
    mPlug.mShared.autoMatch.measuring = false;
    frame();
    EXPECT_FALSE (mAutoMatch->IsDirty());
    EXPECT_TRUE (frame().empty());
}

// showGainStageResult already drew the result and left the overlay clean, so it is dirtied again
// to capture a frame. Ten calls follow the backdrop: panel fill and border, two lines, then fill,
// border and label for each button.
TEST_F (Overlays, ResultShowsTwoLinesAndBothButtonsAndStopsRedrawing)
{
    showGainStageResult (-6.f, -9.f, 0.f, -9.f);
    EXPECT_FALSE (mGainStage->IsDirty());
    mGainStage->SetDirty (false);
    const auto calls = overlayCalls (frame());
    ASSERT_EQ (calls.size(), 10u);
    EXPECT_EQ (calls[0].mOp, "fillRoundRect");
    EXPECT_TRUE (rectIs (calls[0].mRect, 110, 259, 570, 391));
    EXPECT_EQ (calls[0].mColor, IColor::RGB (28, 28, 30));
    EXPECT_EQ (calls[1].mOp, "drawRoundRect");
    EXPECT_EQ (calls[1].mColor, IColor::RGB (210, 120, 40));
    EXPECT_EQ (calls[1].mArgs, (std::vector<float> { 6, 1 }));

    EXPECT_EQ (calls[2].mText, "Peak -6.0 dBFS   /   RMS -9.0 dBFS");
    EXPECT_EQ (calls[2].mSize, 14.f);
    EXPECT_EQ (calls[2].mColor, IColor::RGB (160, 160, 165));
    EXPECT_TRUE (rectIs (calls[2].mRect, 110, 269, 570, 306));
    EXPECT_EQ (calls[3].mText, "Adjust: -9.0 dB  (RMS: -9.0 -> -18.0 dBFS)");
    EXPECT_EQ (calls[3].mSize, 15.f);
    EXPECT_EQ (calls[3].mColor, IColor::RGB (210, 120, 40));
    EXPECT_TRUE (rectIs (calls[3].mRect, 110, 306, 570, 343));

    struct Button
    {
        const char* label;
        IRECT rect;
        IColor fill, ink;
    };
    const Button buttons[] { { "APPLY", { 118, 355, 337, 383 }, IColor::RGB (28, 48, 20),
                                 IColor::RGB (70, 160, 50) },
        { "CANCEL", { 343, 355, 562, 383 }, IColor::RGB (38, 22, 22), IColor::RGB (130, 60, 60) } };
    for (int b = 0; b < 2; ++b)
    {
        // Each button takes three calls, Apply from index 4 and Cancel from index 7.
        const auto* c = &calls[std::size_t (4 + 3 * b)];
        SCOPED_TRACE (buttons[b].label);
        EXPECT_EQ (c[0].mOp, "fillRoundRect");
        EXPECT_EQ (c[0].mColor, buttons[b].fill);
        EXPECT_EQ (c[0].mRect, buttons[b].rect);
        EXPECT_EQ (c[0].mArgs, (std::vector<float> { 3 }));
        EXPECT_EQ (c[1].mOp, "drawRoundRect");
        EXPECT_EQ (c[1].mColor, buttons[b].ink);
        EXPECT_EQ (c[1].mArgs, (std::vector<float> { 3, 0.8f }));
        EXPECT_EQ (c[2].mText, buttons[b].label);
        EXPECT_EQ (c[2].mSize, 14.f);
        EXPECT_EQ (c[2].mColor, buttons[b].ink);
        EXPECT_EQ (c[2].mRect, buttons[b].rect);
    }
}

// The last four texts are the two lines followed by the two button labels.
TEST_F (Overlays, AutoMatchResultShowsItsOwnLines)
{
    showAutoMatchResult (-20.f, -26.f, -6.f, 0.f);
    const auto texts = mRec.CallsOf ("text");
    ASSERT_GE (texts.size(), 4u);
    EXPECT_EQ (texts[texts.size() - 4].mText, "RMS   In -20.0   /   Out -26.0 dBFS");
    EXPECT_EQ (texts[texts.size() - 3].mText, "Adjust: +6.0 dB  (Out: -6.0 -> 0.0 dB)");
}

// Buttons

TEST_F (Overlays, ApplyIsOneHostGestureThatMovesTheKnobAndHidesTheOverlay)
{
    // Apply at the suggestion -9 sends one begin, one value and one end on parameter 0, moves the
    // input knob and hides the overlay. The knob below receives none of the press.
    showGainStageResult (-6.f, -9.f, 0.f, -9.f);
    mPlug.mEvents.clear();
    mInputKnob->ClearDirty();
    click (kApplyX, kButtonY);
    EXPECT_EQ (mPlug.Summary(), "begin 0, value 0, end 0");
    EXPECT_DOUBLE_EQ (mPlug.GetParam (kInputGain)->Value(), -9.0);
    EXPECT_DOUBLE_EQ (mInputKnob->GetValue(), mPlug.GetParam (kInputGain)->GetNormalized());
    EXPECT_TRUE (mInputKnob->IsDirty());
    EXPECT_FALSE (mPlug.mShared.gainStaging.ready);
    EXPECT_TRUE (mGainStage->IsHidden());
    // The press reached only the overlay.
    EXPECT_TRUE (mInputKnob->mEvents.empty());
}

// showAutoMatchResult writes -6 only into the shared state, so the parameter is set to match
// first. Apply then writes the suggestion 0 dB to parameter 85, and 0 dB lies at normalised 0.5.
TEST_F (Overlays, AutoMatchApplySetsOutputGainAndLeavesInputGainAlone)
{
    showAutoMatchResult (-20.f, -26.f, -6.f, 0.f);
    mPlug.GetParam (kOutputGain)->Set (-6.0);
    mPlug.mEvents.clear();
    click (kApplyX, kButtonY);
    EXPECT_EQ (mPlug.Summary(), "begin 85, value 85, end 85");
    EXPECT_DOUBLE_EQ (mPlug.GetParam (kOutputGain)->Value(), 0.0);
    EXPECT_DOUBLE_EQ (mOutputKnob->GetValue(), 0.5);
    EXPECT_DOUBLE_EQ (mPlug.GetParam (kInputGain)->Value(), 0.0);
    EXPECT_FALSE (mPlug.mShared.autoMatch.ready);
    EXPECT_TRUE (mAutoMatch->IsHidden());
}

struct SnapCase
{
    float suggestion;
    double expectDb;
};

void PrintTo (const SnapCase& c, std::ostream* os)
{
    *os << "suggests " << c.suggestion;
}

class ApplySnapsToTheStep : public Overlays, public ::testing::WithParamInterface<SnapCase>
{
};

// With gain 0 the applied value is the suggestion, rounded to the 0.5 dB step with halves away
// from zero and clamped to ±24. The input knob reads (dB + 24) / 48, so 3.5 gives 27.5 / 48 ≈
// 0.573.
TEST_P (ApplySnapsToTheStep, SetsTheNearestHalfDecibelWithinTheRange)
{
    showGainStageResult (-30.f, -40.f, 0.f, GetParam().suggestion);
    click (kApplyX, kButtonY);
    EXPECT_NEAR (mPlug.GetParam (kInputGain)->Value(), GetParam().expectDb, 1e-9);
    EXPECT_NEAR (mInputKnob->GetValue(), (GetParam().expectDb + 24.0) / 48.0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P (Suggestions, ApplySnapsToTheStep,
    ::testing::Values (SnapCase { 3.3f, 3.5 }, SnapCase { 3.2f, 3.0 }, SnapCase { 3.25f, 3.5 }, // half up
        SnapCase { -3.25f, -3.5 }, // half away from zero
        SnapCase { -24.f, -24.0 }, SnapCase { 24.f, 24.0 }, SnapCase { 23.9f, 24.0 }, SnapCase { 31.f, 24.0 },
        SnapCase { -31.f, -24.0 }, SnapCase { -0.2f, 0.0 }),
    morl3test::CaseName {});

// With a NaN or infinite suggestion no host event is sent and the parameter keeps -3. The overlay
// still hides and the result is still dropped, as after a good Apply.
TEST_F (Overlays, NonFiniteSuggestionIsNeverSentToTheHost)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        mPlug.GetParam (kOutputGain)->Set (-3.0);
        showAutoMatchResult (-20.f, -26.f, -3.f, bad);
        mPlug.mEvents.clear();
        click (kApplyX, kButtonY);
        EXPECT_TRUE (mPlug.mEvents.empty());
        EXPECT_DOUBLE_EQ (mPlug.GetParam (kOutputGain)->Value(), -3.0);
        EXPECT_TRUE (mAutoMatch->IsHidden());
        EXPECT_FALSE (mPlug.mShared.autoMatch.ready);
    }
}

// Cancel sends nothing to the host and leaves the input gain at 0 dB.
TEST_F (Overlays, CancelDiscardsTheResultWithoutTellingTheHost)
{
    showGainStageResult (-6.f, -9.f, 0.f, -9.f);
    mPlug.mEvents.clear();
    click (kCancelX, kButtonY);
    EXPECT_TRUE (mPlug.mEvents.empty());
    EXPECT_DOUBLE_EQ (mPlug.GetParam (kInputGain)->Value(), 0.0);
    EXPECT_FALSE (mPlug.mShared.gainStaging.ready);
    EXPECT_TRUE (mGainStage->IsHidden());
    EXPECT_FLOAT_EQ (mPlug.mShared.gainStaging.suggestion, -9.f); // kept, only no longer shown
    const auto repaint = frame(); // the area is repainted without the overlay
    EXPECT_FALSE (repaint.empty());
    EXPECT_FALSE (drawsABackdrop (repaint));
}

struct ClickCase
{
    float x, y;
    const char* expect; // "apply", "cancel" or ""
};

void PrintTo (const ClickCase& c, std::ostream* os)
{
    *os << "at " << c.x << ", " << c.y;
}

class OverlayClick : public Overlays, public ::testing::WithParamInterface<ClickCase>
{
};

// Builds a fresh editor with only a gain-stage overlay whose callbacks just record. ready is set
// before opening so the first frame draws the result and places the buttons. With such callbacks
// the overlay stays visible after a press, so the hiding seen in other tests comes from the
// actions.
TEST_P (OverlayClick, OnlyTheButtonsReactAndTheOverlayStaysOtherwise)
{
    std::string pressed;
    CloseEditor (mPlug, std::move (mG));
    mPlug.SetLayoutFunc (
        [&] (IGraphics* g)
        {
            g->AttachControl (new GainStageOverlay (
                                  g->GetBounds(), mPlug.mMeasurements, [&] { pressed += "apply"; },
                                  [&] { pressed += "cancel"; }),
                kCtrlTagGainStageOverlay);
        });
    mPlug.mShared.gainStaging.ready = true;
    open();
    click (GetParam().x, GetParam().y);
    EXPECT_EQ (pressed, GetParam().expect);
    EXPECT_FALSE (mG->GetControlWithTag (kCtrlTagGainStageOverlay)->IsHidden());
}

// Buttons contain their left and top edges but not their right and bottom ones; e.g. x 337 is
// outside Apply. Clicks anywhere else in the overlay do nothing.
INSTANTIATE_TEST_SUITE_P (Points, OverlayClick,
    ::testing::Values (ClickCase { 118, 355, "apply" }, // top-left corner is inside
        ClickCase { 336.9f, 382.9f, "apply" }, ClickCase { 337, 369, "" }, // right edge is outside
        ClickCase { 340, 369, "" }, // the gap between the buttons
        ClickCase { 343, 369, "cancel" }, ClickCase { 561.9f, 382.9f, "cancel" }, ClickCase { 562, 369, "" },
        ClickCase { 200, 383, "" }, // below
        ClickCase { 200, 354.9f, "" }, // above, on the panel
        ClickCase { 340, 300, "" }, // the result text
        ClickCase { 30, 130, "" }),
    morl3test::CaseName {}); // the dimmed editor

// Restarting replaces the result with the countdown, so the rectangles the result left behind no
// longer react.
TEST_F (Overlays, ClicksDoNothingWhileMeasuringEvenWhereAResultHadItsButtons)
{
    showGainStageResult (-6.f, -9.f, 0.f, -9.f); // the button rectangles are now set
    mActions.startGainStaging();
    frame();
    mPlug.mEvents.clear();
    click (kApplyX, kButtonY);
    click (kCancelX, kButtonY);
    EXPECT_TRUE (mPlug.mEvents.empty());
    EXPECT_TRUE (mPlug.mShared.gainStaging.measuring);
    EXPECT_FALSE (mGainStage->IsHidden());
}

// The buttons exist only once a frame has drawn the result.
TEST_F (Overlays, ClickBeforeAnyResultWasDrawnFindsNoButton)
{
    mActions.startGainStaging();
    mPlug.finishGainStaging (-6.f, -9.f, 0.f, -9.f); // ready, but no frame has drawn it yet
    click (kApplyX, kButtonY);
    click (kCancelX, kButtonY);
    EXPECT_TRUE (mPlug.mEvents.empty());
    EXPECT_TRUE (mPlug.mShared.gainStaging.ready);
    EXPECT_FALSE (mGainStage->IsHidden());
}

// The first hover reaches the knob. Once the overlay shows, the knob receives only a mouse-out,
// and the move, wheel and click after it all stop at the overlay.
TEST_F (Overlays, VisibleOverlayTakesHoverAndPressesFromTheControlsBelow)
{
    mG->OnMouseMove (50, 130, {});
    ASSERT_FALSE (mInputKnob->mEvents.empty());
    mActions.startGainStaging();
    mInputKnob->mEvents.clear();
    mG->OnMouseMove (52, 130, {});
    mG->OnMouseWheel (52, 130, {}, 1.f);
    click (52, 130);
    EXPECT_EQ (mInputKnob->mEvents, (std::vector<std::string> { "out" }));
    EXPECT_TRUE (mPlug.mEvents.empty());
}

// With both results visible, a click at the shared Apply spot reaches only the auto-match overlay
// on top; the gain-stage overlay stays.
TEST_F (Overlays, WithBothVisibleTheAutoMatchOverlayIsOnTop)
{
    showGainStageResult (-6.f, -9.f, 0.f, -9.f);
    showAutoMatchResult (-20.f, -26.f, -6.f, 0.f);
    mPlug.mEvents.clear();
    click (kApplyX, kButtonY);
    EXPECT_EQ (mPlug.Summary(), "begin 85, value 85, end 85");
    EXPECT_TRUE (mAutoMatch->IsHidden());
    EXPECT_FALSE (mGainStage->IsHidden());
}

// Start actions

TEST_F (Overlays, StartGainStagingClearsTheCaptureShowsTheOverlayAndDropsAnOldResult)
{
    showGainStageResult (-6.f, -9.f, 0.f, -9.f);
    mGainStage->Hide (true); // a result left from an earlier editor
    mPlug.mShared.gainStaging.maxPeak = 0.7f;
    mPlug.mShared.gainStaging.maxRMS = 0.3f;
    mPlug.mShared.gainStaging.ticks = kMeasurementWindow.ticks;
    mGainStage->ClearDirty();
    mActions.startGainStaging();
    EXPECT_FALSE (mPlug.mShared.gainStaging.ready);
    EXPECT_EQ (mPlug.mShared.gainStaging.maxPeak, 0.f);
    EXPECT_EQ (mPlug.mShared.gainStaging.maxRMS, 0.f);
    EXPECT_EQ (mPlug.mShared.gainStaging.ticks, 0);
    EXPECT_TRUE (mPlug.mShared.gainStaging.measuring);
    EXPECT_FALSE (mGainStage->IsHidden());
    EXPECT_TRUE (mGainStage->IsDirty());
    EXPECT_TRUE (mAutoMatch->IsHidden());
    frame();
    EXPECT_EQ (mRec.CallsOf ("text").back().mText, "Measuring... 3s");
}

// Starting auto-match raises the reset flag and clears ready and ticks, without any host event.
TEST_F (Overlays, StartAutoMatchRequestsTheAudioThreadResetAndShowsItsOverlay)
{
    mPlug.mShared.autoMatch.ready = true;
    mPlug.mShared.autoMatch.ticks = 12;
    mActions.startAutoMatch();
    EXPECT_FALSE (mPlug.mShared.autoMatch.ready);
    EXPECT_EQ (mPlug.mShared.autoMatch.ticks, 0);
    EXPECT_TRUE (mPlug.mShared.autoMatch.reset);
    EXPECT_TRUE (mPlug.mShared.autoMatch.measuring);
    EXPECT_FALSE (mAutoMatch->IsHidden());
    EXPECT_TRUE (mGainStage->IsHidden());
    EXPECT_TRUE (mPlug.mEvents.empty());
}

// The loop draws frames without clearing the recorder, so back() is the latest countdown text.
// Apply then sets the suggestion -7 as an absolute value, not relative to the gain 2.
TEST_F (Overlays, WholeGainStagingRoundFromStartToApply)
{
    mPlug.GetParam (kInputGain)->Set (2.0);
    mActions.startGainStaging();
    for (int tick = 1; tick < kMeasurementWindow.ticks; ++tick)
    {
        mPlug.mShared.gainStaging.ticks = tick;
        mG->Frame();
    }
    EXPECT_EQ (mRec.CallsOf ("text").back().mText, "Measuring... 1s");
    mPlug.finishGainStaging (-6.f, -9.f, 2.f, -7.f);
    frame();
    EXPECT_EQ (mRec.CallsOf ("text")[1].mText, "Adjust: -9.0 dB  (RMS: -9.0 -> -18.0 dBFS)");
    // The result frame carries the adjust line as its second text, and the frame after it is empty
    // because the result is drawn once.
    EXPECT_TRUE (frame().empty()); // the result is drawn once
    click (kApplyX, kButtonY);
    EXPECT_EQ (mPlug.Summary(), "begin 0, value 0, end 0");
    EXPECT_DOUBLE_EQ (mPlug.GetParam (kInputGain)->Value(), -7.0);
    const auto calls = frame();
    EXPECT_FALSE (calls.empty());
    EXPECT_FALSE (drawsABackdrop (calls));
}

// Without an editor

TEST (MeasurementActionsClosed, ActionsChangeThePlugInWhileNoEditorIsOpen)
{
    // With no editor open, redraw finds nothing, yet the actions still change the shared state and
    // the host parameter; 3.3 is applied as 3.5.
    MeasurementPlug plug;
    auto actions = makeMeasurementActions (plug, plug.mMeasurements);
    actions.startGainStaging();
    actions.startAutoMatch();
    EXPECT_TRUE (plug.mShared.gainStaging.measuring);
    EXPECT_TRUE (plug.mShared.autoMatch.measuring);
    EXPECT_TRUE (plug.mShared.autoMatch.reset);

    plug.finishGainStaging (-6.f, -9.f, 0.f, 3.3f);
    actions.applyGainStaging();
    EXPECT_EQ (plug.Summary(), "begin 0, value 0, end 0");
    EXPECT_DOUBLE_EQ (plug.GetParam (kInputGain)->Value(), 3.5);
    EXPECT_FALSE (plug.mShared.gainStaging.ready);

    plug.finishAutoMatch (-20.f, -26.f, 0.f, 6.f);
    plug.mEvents.clear();
    // Cancel drops the result without a host event and keeps the suggestion.
    actions.cancelAutoMatch();
    EXPECT_FALSE (plug.mShared.autoMatch.ready);
    EXPECT_TRUE (plug.mEvents.empty());
    EXPECT_FLOAT_EQ (plug.mShared.autoMatch.suggestion, 6.f);
}

// With empty callbacks, clicking Apply after the result was drawn leaves ready set.
TEST (MeasurementOverlayActions, MissingActionsMakeTheButtonsInert)
{
    MeasurementPlug dlg;
    AutoMatchState& state = dlg.mShared.autoMatch;
    state.ready = true;
    state.suggestion = 1.f;
    state.inputDb = -6.f;
    state.outputDb = -9.f;
    RecorderBackend rec;
    IGraphics graphics (dlg, 680, 650, 60, 1.f, &rec);
    graphics.AttachControl (new AutoMatchOverlay (graphics.GetBounds(), dlg.mMeasurements, {}, {}));
    graphics.Frame();
    graphics.OnMouseDown (kApplyX, kButtonY, { true });
    graphics.OnMouseUp (kApplyX, kButtonY, { true });
    EXPECT_TRUE (state.ready);
}

// Gallery

TEST (MeasurementOverlayGallery, RendersBothStatesToPngs)
{
    // Renders the measuring box and then the result through the Cairo backend, reusing one plug,
    // and writes each frame to a PNG.
    const auto out = morl3test::editorPngDir();
    MeasurementPlug plug;
    for (const bool ready : { false, true })
    {
        IGraphics g (plug, 680, 650, 60, 1.f);
        g.SetResourcePath (kFontDir.string());
        ASSERT_TRUE (g.LoadFont ("Roboto-Regular", "Roboto-Regular.ttf"));
        g.AttachPanelBackground (IColor::RGB (18, 18, 18));
        g.AttachControl (
            new morl3test::ProbeControl ({ 20, 20, 660, 200 }, kInputGain, IColor::RGB (90, 90, 96)));
        const auto actions = makeMeasurementActions (plug, plug.mMeasurements);
        attachMeasurementOverlays (g, plug.mMeasurements, actions);
        IControl* overlay = g.GetControlWithTag (kCtrlTagGainStageOverlay);
        overlay->Hide (false);
        // The overlay, shown directly, draws the countdown while measuring and the result after
        // finishGainStaging; the second pass clears measuring.
        plug.mShared.gainStaging.measuring = !ready;
        plug.mShared.gainStaging.ticks = 40;
        if (ready)
            plug.finishGainStaging (-6.f, -9.f, 0.f, -9.f);
        g.Frame();
        const auto* cairo = g.GetCairoBackend();
        ASSERT_TRUE (
            cairo->WritePNG ((out / (ready ? "overlay-result.png" : "overlay-measuring.png")).string()));
        // The backdrop dims what lies below; the panel is opaque.
        const auto dimmed = cairo->PixelAt (40, 100);
        // The probe's red 90 under the 200-alpha backdrop of red 10 blends to about 90 × 55 / 255
        // + 10 × 200 / 255 ≈ 27.
        EXPECT_LT ((dimmed >> 16) & 0xFF, 40u);
        // 0xFF1C1C1E is opaque RGB(28, 28, 30), the panel and box fill. (116, 264) lies in the
        // panel and (206, 294) in the box.
        EXPECT_EQ (cairo->PixelAt (ready ? 116 : 206, ready ? 264 : 294), 0xFF1C1C1Eu);
        if (ready)
        {
            EXPECT_EQ (cairo->PixelAt (124, 360), 0xFF1C3014u); // APPLY fill
        }
    }
}
