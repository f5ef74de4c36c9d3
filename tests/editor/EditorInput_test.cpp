// SPDX-License-Identifier: GPL-3.0-or-later
// The whole editor as layoutEditor builds it, used the way a person does: press and release pairs timed
// by the layer's clock, drags of one point per move, wheel notches. Checked on the parameter values and on
// the begin/value/end sequence the host receives.
#include "BrisvaleKnob.h"
#include "EditorFrame.h"
#include "EditorTestSupport.h"
#include "StatusBarControl.h"

#include "igraphics/EditorSession.h"
#include "igraphics/IGraphics.h"
#include "igraphics/RecorderBackend.h"
#include "plugin/Parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace BrisvaleAudio;
using namespace iplug::igraphics;
using morl3test::FakePlug;
using Event = morl3test::PluginParamsDelegate::Event;

namespace
{
// The left-button modifier used for every press, move and release below; wheel events pass an
// empty modifier instead.
const IMouseMod kLeft { .L = true };

/// The plug-in's editor on the recorder, its clock in the test's hands. Public: the case tables below
/// arrange and check through it.
struct EditorInput : morl3test::OpenEditorTest<FakePlug>
{
    using OpenEditorTest::mG;
    using OpenEditorTest::mRec;

    // Opens the editor on the recorder, then points its clock at mNow, so which presses count as a
    // double-click depends only on how far a test advances mNow.
    void open()
    {
        openEditor (
            [this] (IGraphics* g)
            {
                // The layout draws text, so the fonts must be reachable before layoutEditor runs.
                g->SetResourcePath (morl3test::editorFontDir());
                layoutEditor (mPlug.context(), g);
            });
        ASSERT_NE (mG, nullptr);
        // Set after opening, so every timed input after this reads mNow rather than real time.
        mG->SetClock ([this] { return mNow; });
        // One frame lays the controls out and draws them. Clearing the host events afterwards
        // means a test sees only what its own input caused.
        mG->Frame();
        mPlug.mEvents.clear();
    }
    // Sets the plain value on the parameter object itself. Tests call it before open() so the
    // editor starts with the value, or pair it with SendParameterValueToUI when the editor is
    // already up.
    void set (int idx, double plain) { mPlug.GetParam (idx)->Set (plain); }
    // The cast picks the const GetParam so this accessor can stay const.
    double value (int idx) const { return static_cast<const FakePlug&> (mPlug).GetParam (idx)->Value(); }
    const std::string& statusText() const
    {
        // Assumes the control tagged kCtrlTagStatusBar is a StatusBarControl; the static_cast does
        // not check this.
        return static_cast<StatusBarControl*> (mG->GetControlWithTag (kCtrlTagStatusBar))->message();
    }

    /// A press and its release, a second after whatever came before.
    void click (float x, float y)
    {
        // A full second keeps this press out of any double-click with an earlier one. The 0.5 s
        // test below shows that 0.5 s is already enough.
        mNow += 1.0;
        mG->OnMouseDown (x, y, kLeft);
        mG->OnMouseUp (x, y, kLeft);
    }
    /// Two clicks on one point, the second 0.1 s after the first.
    void doubleClick (float x, float y)
    {
        // The first click advances the clock by 1 s. Only the 0.1 s gap to the second press puts
        // both presses inside the double-click time.
        click (x, y);
        mNow += 0.1;
        mG->OnMouseDown (x, y, kLeft);
        mG->OnMouseUp (x, y, kLeft);
    }
    /// With the button down, `steps` moves of (dx, dy) each.
    void dragBy (float& x, float& y, float dx, float dy, int steps)
    {
        // x and y are updated in place, so after the call they hold where the drag ended and the
        // caller can release there.
        for (int i = 0; i < steps; ++i)
            mG->OnMouseMove (x += dx, y += dy, kLeft);
    }
    /// The plain values the host received for a parameter, in order.
    std::vector<double> valuesSentTo (int idx) const
    {
        // Filters the recorded events to value events for this parameter. Each one holds a
        // normalized value, which FromNormalized turns back into plain units, so the result can be
        // compared with grid steps.
        std::vector<double> out;
        for (const auto& e : mPlug.mEvents)
            if (e.kind == "value" && e.param == idx)
                out.push_back (static_cast<const FakePlug&> (mPlug).GetParam (idx)->FromNormalized (e.value));
        return out;
    }

    // A second name for the fixture's delegate, so the cases read as acting on the plug-in.
    FakePlug& mPlug = mDelegate;
    // Advanced only by click, doubleClick and the tests themselves, never by the editor.
    double mNow = 100.0;
};

// Band list rows under the result panel's buttons need three enabled bands.
void enableThreeBands (EditorInput& t)
{
    // Bands 0, 1 and 2 are enabled, which fills the first three rows of the band list.
    for (int b = 0; b < 3; ++b)
        t.set (bandParamIndex (b, kBandEnabled), 1.0); // Enabled
}

// Puts a finished gain-staging result in the shared state, then shows the overlay that reads it.
void showGainStageResult (EditorInput& t, float suggestion)
{
    // The result must be marked ready before the overlay is shown and drawn.
    t.mPlug.mShared.gainStaging.ready = true;
    t.mPlug.mShared.gainStaging.suggestion = suggestion;
    t.mG->GetControlWithTag (kCtrlTagGainStageOverlay)->Hide (false);
    // Without this frame APPLY and CANCEL would have no rectangles yet, and a click would fall
    // through to the controls underneath.
    t.mG->Frame(); // lays out APPLY and CANCEL
}
} // namespace

// A double-click's second press never acts on what its first press opened or closed ------------------

namespace
{
// One double-click case: where to click, how to prepare the editor first, and what must hold
// afterwards.
struct OpenedOrClosedCase
{
    const char* name;
    float x, y;
    // Called after open(), so it can rely on controls and shared state that already exist.
    std::function<void (EditorInput&)> arrange; // after the editor opened
    std::function<void (EditorInput&)> check;
    // Makes gtest print the case's name instead of its bytes.
    friend void PrintTo (const OpenedOrClosedCase& c, std::ostream* os) { *os << c.name; }
};
struct EditorDoubleClick : EditorInput, ::testing::WithParamInterface<OpenedOrClosedCase>
{
};
} // namespace

// The first press opens or closes something at (x, y). The second press, 0.1 s later, lands on the
// same point and must neither act on that thing nor reach whatever lies underneath.
TEST_P (EditorDoubleClick, SecondPressLeavesWhatTheFirstOpenedOrClosedAlone)
{
    const auto& c = GetParam();
    open();
    c.arrange (*this);
    // Drops the events arrange caused, such as parameter sets, so check sees only the
    // double-click's events.
    mPlug.mEvents.clear();
    doubleClick (c.x, c.y);
    c.check (*this);
}

INSTANTIATE_TEST_SUITE_P (Layers, EditorDoubleClick,
    ::testing::Values (OpenedOrClosedCase { "FreeEQGraphSpace", 300, 190, [] (EditorInput&) {},
                           [] (EditorInput& t)
                           {
                               // The first click on empty curve space opens the band-type menu.
                               // The second press must not count as a choice from it.
                               EXPECT_NE (t.mG->GetPendingMenu(), nullptr) << "the type menu stays open";
                               EXPECT_EQ (t.value (kBand1Enabled), 0.0) << "no band was created";
                               // Choosing no item means no gesture of any kind reached the host.
                               EXPECT_TRUE (t.mPlug.mEvents.empty());
                           } },
        OpenedOrClosedCase { "SaveAs", 652, 40, [] (EditorInput&) {},
            [] (EditorInput& t) { EXPECT_TRUE (t.mG->IsTextEntryOpen()) << "the name field stays open"; } },
        OpenedOrClosedCase { "PresetName", 200, 40,
            [] (EditorInput& t)
            {
                // An empty folder argument with the preset extension. The save below gives the
                // list one entry, so the first click has a menu to open.
                t.mPlug.mPresetManager.init ({}, ".morl3");
                ASSERT_GE (t.mPlug.mPresetManager.save ("Vocal", t.mPlug), 0);
            },
            [] (EditorInput& t) { EXPECT_NE (t.mG->GetPendingMenu(), nullptr) << "the list stays open"; } },
        OpenedOrClosedCase { "OverlayCancelOverASoloButton", 542, 370,
            [] (EditorInput& t)
            {
                enableThreeBands (t);
                // A negative suggestion. The first press hits CANCEL, which hides the overlay and
                // uncovers a solo button at the same point.
                showGainStageResult (t, -3.f);
            },
            [] (EditorInput& t)
            {
                EXPECT_TRUE (t.mG->GetControlWithTag (kCtrlTagGainStageOverlay)->IsHidden());
                // Band 3's solo stays off, so the second press did not reach the button under
                // CANCEL.
                EXPECT_EQ (t.value (kBand3Solo), 0.0) << "the band under CANCEL was not soloed";
                EXPECT_TRUE (t.mPlug.mEvents.empty());
            } },
        OpenedOrClosedCase { "OverlayApplyOverABandRow", 200, 370,
            [] (EditorInput& t)
            {
                enableThreeBands (t);
                // The first press hits APPLY. It sets input gain to +3, hides the overlay and
                // uncovers a band row at the same point.
                showGainStageResult (t, 3.f);
            },
            [] (EditorInput& t)
            {
                EXPECT_TRUE (t.mG->GetControlWithTag (kCtrlTagGainStageOverlay)->IsHidden());
                EXPECT_EQ (t.value (kInputGain), 3.0);
                EXPECT_EQ (t.mPlug.mShared.selectedBand, -1) << "the row under APPLY was not selected";
                // APPLY sends exactly one gesture. (3 − (−24)) / 48 = 27/48, taking the −24 to +24
                // range that the knob text cases below use for this parameter.
                EXPECT_EQ (t.mPlug.mEvents,
                    (std::vector<Event> { { "begin", kInputGain, 0 }, { "value", kInputGain, 27.0 / 48.0 },
                        { "end", kInputGain, 0 } }));
            } }),
    [] (const auto& info) { return std::string (info.param.name); });

// Here the second press comes 0.5 s after the first, so it is a separate click. It reaches the
// menu the first click opened and picks the item under the pointer.
TEST_F (EditorInput, APressLaterThanTheDoubleClickTimeActsOnTheOpenMenu)
{
    open();
    click (300, 190);
    ASSERT_NE (mG->GetPendingMenu(), nullptr);
    // With click's 1 s step and this 0.5 s, the presses are 0.5 s apart, too far apart for the
    // double-click time.
    mNow += 0.5;
    mG->OnMouseDown (300, 190, kLeft); // on the first item, now a choice of its own
    mG->OnMouseUp (300, 190, kLeft);
    EXPECT_EQ (mG->GetPendingMenu(), nullptr);
    // Choosing the item creates band 1: it is enabled and its type is 0.
    EXPECT_EQ (value (kBand1Enabled), 1.0);
    EXPECT_EQ (value (kBand1Type), 0.0) << "High Pass";
}

// Greyed controls ------------------------------------------------------------------------------------

namespace
{
// The three inputs each greyed-control case sends to one point.
enum class Gesture
{
    DoubleClick,
    WheelUp,
    WheelDown
};
struct GreyedCase
{
    const char* name;
    float x, y;
    Gesture gesture;
    friend void PrintTo (const GreyedCase& c, std::ostream* os) { *os << c.name; }
};
struct EditorGreyedControl : EditorInput, ::testing::WithParamInterface<GreyedCase>
{
};
} // namespace

// Drive is turned off, and every drive setting is moved away from its default, so any change a
// gesture makes shows up in one of the checks below.
TEST_P (EditorGreyedControl, TakesTheInputAndPassesNothingToTheDriveStripBelow)
{
    const auto& c = GetParam();
    set (kDriveActive, 0.0); // the drive knobs and LINK are greyed
    set (kDriveMode, 2.0); // JFET
    set (kDriveAmount, 6.0);
    set (kDriveMakeup, -3.0);
    set (kDriveMix, 50.0);
    open();
    // Only the double-click advances the clock. A wheel notch is not timed.
    if (c.gesture == Gesture::DoubleClick)
        doubleClick (c.x, c.y);
    else
        mG->OnMouseWheel (c.x, c.y, {}, c.gesture == Gesture::WheelUp ? 1.f : -1.f);
    EXPECT_TRUE (mPlug.mEvents.empty());
    EXPECT_EQ (value (kDriveMode), 2.0);
    EXPECT_EQ (value (kDriveActive), 0.0);
    EXPECT_EQ (value (kDriveAmount), 6.0);
    EXPECT_EQ (value (kDriveMakeup), -3.0);
    EXPECT_EQ (value (kDriveMix), 50.0);
    // The link state is checked as well, so a double-click or notch on the greyed LINK button must
    // not toggle it.
    EXPECT_TRUE (mPlug.mDriveLink.on());
}

INSTANTIATE_TEST_SUITE_P (DriveRow, EditorGreyedControl,
    ::testing::Values (GreyedCase { "DoubleClickOnDrive", 105, 566, Gesture::DoubleClick },
        GreyedCase { "DoubleClickOnMakeup", 195, 566, Gesture::DoubleClick },
        GreyedCase { "DoubleClickOnMix", 285, 566, Gesture::DoubleClick },
        GreyedCase { "DoubleClickOnLink", 351, 566, Gesture::DoubleClick },
        GreyedCase { "WheelUpOnDrive", 105, 566, Gesture::WheelUp },
        GreyedCase { "WheelDownOnMakeup", 195, 566, Gesture::WheelDown },
        GreyedCase { "WheelUpOnLink", 351, 566, Gesture::WheelUp }),
    [] (const auto& info) { return std::string (info.param.name); });

// Snapping knobs -------------------------------------------------------------------------------------

namespace
{
// One snapping knob: where it is drawn, which parameter it edits, and the grid that parameter
// moves on.
struct SnapCase
{
    const char* name;
    float x, y; // the knob's centre
    int param;
    // start is set before the editor opens. step is the grid spacing, counted from the parameter's
    // minimum.
    double start, step;
    friend void PrintTo (const SnapCase& c, std::ostream* os) { *os << c.name; }
};
struct EditorSnappingKnob : EditorInput, ::testing::WithParamInterface<SnapCase>
{
    // Both stages are switched on so their knobs are not greyed. A greyed knob takes input without
    // acting on it.
    void SetUp() override
    {
        set (kExpanderActive, 1.0);
        set (kCompressorActive, 1.0);
        set (GetParam().param, GetParam().start);
        open();
    }
    // A value is on the grid when its distance from the minimum is a whole number of steps. With a
    // step of 0.5, a value 3.5 above the minimum gives k = 7 and passes; one 0.75 above gives k =
    // 1.5 and fails.
    bool onGrid (double v) const
    {
        const double k = (v - mPlug.GetParam (GetParam().param)->GetMin()) / GetParam().step;
        // The 1e-9 tolerance allows for rounding in the normalized round trip inside valuesSentTo.
        return std::fabs (k - std::round (k)) < 1e-9;
    }
};
} // namespace

TEST_P (EditorSnappingKnob, ADragOfOnePointPerMoveSendsOnlyGridValuesAndEachOnce)
{
    const auto& c = GetParam();
    float x = c.x, y = c.y;
    mG->OnMouseDown (x, y, kLeft);
    // Twelve moves up, one point each. A point of travel is smaller than one grid step, which is
    // why the test also checks for repeated values.
    dragBy (x, y, 0.f, -1.f, 12);
    mG->OnMouseUp (x, y, kLeft);
    const auto sent = valuesSentTo (c.param);
    ASSERT_FALSE (sent.empty());
    for (std::size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_TRUE (onGrid (sent[i])) << "value " << i << ": " << sent[i];
        if (i > 0)
        {
            // Moves that stay within the same grid step must send nothing, so two values in a row
            // are never equal.
            EXPECT_NE (sent[i], sent[i - 1]) << "value " << i << " repeats";
        }
    }
    // Moving up raises the value.
    EXPECT_GT (value (c.param), c.start);
    // The whole drag is one gesture: a begin first and an end last.
    EXPECT_EQ (mPlug.mEvents.front(), (Event { "begin", c.param, 0 }));
    EXPECT_EQ (mPlug.mEvents.back(), (Event { "end", c.param, 0 }));
}

TEST_P (EditorSnappingKnob, OneWheelNotchMovesExactlyOneGridStep)
{
    const auto& c = GetParam();
    mG->OnMouseWheel (c.x, c.y, {}, 1.f);
    // One notch up is exactly one step: 6.0 becomes 6.5 for the ratios and 50 becomes 51 for the
    // mix.
    EXPECT_NEAR (value (c.param), c.start + c.step, 1e-9);
    mG->OnMouseWheel (c.x, c.y, {}, -1.f);
    // Two notches down from start + step ends one step below start.
    mG->OnMouseWheel (c.x, c.y, {}, -1.f);
    EXPECT_NEAR (value (c.param), c.start - c.step, 1e-9);
    // Three notches times begin, value and end is 9 events, so each notch is its own gesture.
    EXPECT_EQ (mPlug.mEvents.size(), 9u) << "one whole gesture per notch";
}

TEST_P (EditorSnappingKnob, ADragPinnedAtTheTopSendsNothingMore)
{
    const auto& c = GetParam();
    const double max = mPlug.GetParam (c.param)->GetMax();
    // The value is set on the parameter, then pushed to the UI, so the knob also starts at the top
    // of its range.
    set (c.param, max);
    SendParameterValueToUI (mPlug, c.param);
    float x = c.x, y = c.y;
    mG->OnMouseDown (x, y, kLeft);
    dragBy (x, y, 0.f, -1.f, 12);
    // A wheel notch during the drag also tries to go past the maximum.
    mG->OnMouseWheel (x, y, {}, 1.f);
    mG->OnMouseUp (x, y, kLeft);
    // The press and release still open and close a gesture, but no value event is sent, because
    // every move and the notch are clamped at the maximum.
    EXPECT_EQ (mPlug.mEvents, (std::vector<Event> { { "begin", c.param, 0 }, { "end", c.param, 0 } }));
    EXPECT_EQ (value (c.param), max);
}

INSTANTIATE_TEST_SUITE_P (ColumnKnobs, EditorSnappingKnob,
    ::testing::Values (SnapCase { "ExpanderRatio", 37, 300, kExpRatio, 6.0, 0.5 },
        SnapCase { "CompressorRatio", 643, 286, kCompRatio, 6.0, 0.5 },
        SnapCase { "CompressorMix", 643, 454, kCompMix, 50.0, 1.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// Texts that fit --------------------------------------------------------------------------------------

namespace
{
// One knob value whose text must fit inside the knob's rectangle.
struct KnobTextCase
{
    const char* name;
    int param; // the knob's parameter
    double plain;
    // When false, the drawn text is the knob's label and x and y are unused.
    bool hover; // the value is shown only while hovered
    float x, y;
    friend void PrintTo (const KnobTextCase& c, std::ostream* os) { *os << c.name; }
};
struct EditorKnobText : EditorInput, ::testing::WithParamInterface<KnobTextCase>
{
};
} // namespace

TEST_P (EditorKnobText, FitsItsTextRectangleWithoutCuttingAGlyph)
{
    const auto& c = GetParam();
    // All three stages are switched on, because a greyed knob would ignore the hover that shows
    // its value.
    for (int stage : { kExpanderActive, kCompressorActive, kDriveActive })
        set (stage, 1.0); // greyed knobs get no hover
    set (c.param, c.plain);
    open();
    BrisvaleKnob* knob = nullptr;
    // Several controls can be bound to one parameter. Only a BrisvaleKnob is kept, and if there
    // were several, the last one visited wins.
    mG->ForControlWithParam (c.param,
        [&] (IControl* ctl, int)
        {
            if (auto* k = dynamic_cast<BrisvaleKnob*> (ctl))
                knob = k;
        });
    ASSERT_NE (knob, nullptr);
    if (c.hover)
        mG->OnMouseMove (c.x, c.y, {});
    // The recorder is emptied and the knob marked for redraw, so the next frame records the knob's
    // draw calls afresh.
    mRec.Clear();
    knob->SetDirty (false);
    mG->Frame();
    const IRECT r = knob->GetRECT();
    std::vector<DrawCall> texts;
    // A text counts as the knob's own when the centre of its rectangle lies inside the knob.
    for (const auto& t : mRec.CallsOf ("text"))
        if (r.Contains (t.mRect.MW(), t.mRect.MH()))
            texts.push_back (t);
    ASSERT_EQ (texts.size(), 1u);
    const auto& t = texts[0];
    // The drawn text is measured again with the same size and font, so its real width can be
    // compared with the rectangle it was drawn in.
    const IText style (t.mSize, COLOR_WHITE, "Roboto-Regular");
    const float width = mG->MeasureText (style, t.mText.c_str());
    // mArgs[0] is taken as the x where the text starts. Both edges must lie within the rectangle,
    // allowing 0.01 for rounding.
    EXPECT_GE (t.mArgs[0], t.mRect.L - 0.01f) << t.mText;
    EXPECT_LE (t.mArgs[0] + width, t.mRect.R + 0.01f) << t.mText << " at size " << t.mSize;
    EXPECT_GE (t.mSize, 9.f) << "still readable";
    if (c.hover)
    {
        // A text that is too wide must be shrunk, down to no smaller than 9 points, rather than
        // cut: the full display string with its label is still drawn.
        EXPECT_EQ (t.mText, mPlug.GetParam (c.param)->GetDisplayWithLabel()) << "shrunk, not shortened";
    }
}

INSTANTIATE_TEST_SUITE_P (Rows, EditorKnobText,
    ::testing::Values (KnobTextCase { "InputAtMinus24", kInputGain, -24.0, true, 30, 72 },
        KnobTextCase { "InputAtPlus24", kInputGain, 24.0, true, 30, 72 },
        KnobTextCase { "OutputAtMinus24", kOutputGain, -24.0, true, 30, 612 },
        KnobTextCase { "DriveAt24", kDriveAmount, 24.0, true, 80, 566 },
        KnobTextCase { "MakeupAtMinus24", kDriveMakeup, -24.0, true, 170, 566 },
        KnobTextCase { "MakeupLabel", kDriveMakeup, 0.0, false, 0, 0 },
        KnobTextCase { "CompressorThresholdAtMinus64", kCompThreshold, -64.0, true, 643, 251 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (EditorInput, AKnobsHelpLeavesTheStatusBarWhenItsDragEndsOverTheEQ)
{
    set (kCompressorActive, 1.0);
    open();
    float x = 643, y = 251; // compressor threshold
    mG->OnMouseMove (x, y, {});
    // Hovering the threshold knob puts its help text in the status bar.
    ASSERT_EQ (statusText(), "Level above which the compressor starts reducing gain");
    mG->OnMouseDown (x, y, kLeft);
    // Forty moves to the right carry the pointer out of the window while the button is still down.
    dragBy (x, y, 1.f, 0.f, 40); // out of the window at its right edge
    mG->OnMouseOut();
    // 40 moves right and 380 left leave x at 643 − 340 = 303, with y still 251, which is on the EQ
    // curve.
    dragBy (x, y, -1.f, 0.f, 380); // back in, across to the EQ curve
    ASSERT_TRUE (IRECT (80, 102, 600, 276).Contains (x, y));
    mG->OnMouseUp (x, y, kLeft);
    // Releasing over another control must still clear the knob's help text rather than leave it
    // standing.
    EXPECT_EQ (statusText(), "");
}

TEST_F (EditorInput, TheAdjustLineShowsTheChangeApplyMakes)
{
    open();
    // The peak and RMS are set before the overlay is shown, so its first frame already draws from
    // them.
    mPlug.mShared.gainStaging.peakDb = -15.3f;
    mPlug.mShared.gainStaging.rmsDb = -24.f;
    // The suggestion is 3.3, but the line below checks +3.5, and APPLY sets 3.5. So the overlay
    // shows and applies a changed figure, not the raw suggestion.
    showGainStageResult (*this, 3.3f);
    mRec.Clear();
    mG->GetControlWithTag (kCtrlTagGainStageOverlay)->SetDirty (false);
    mG->Frame();
    bool seen = false;
    for (const auto& t : mRec.CallsOf ("text"))
        if (t.mText.rfind ("Adjust:", 0) == 0)
        {
            seen = true;
            // -15.3 + 3.5 = -11.8: the peak after APPLY, worked out from the shown change.
            EXPECT_EQ (t.mText, "Adjust: +3.5 dB  (PK: -15.3 -> -11.8 dBFS)");
        }
    EXPECT_TRUE (seen);
    click (200, 370); // APPLY
    EXPECT_EQ (value (kInputGain), 3.5);
}

// The EQ curve's gestures -------------------------------------------------------------------------------

TEST_F (EditorInput, ACurvePressOpensGesturesOnlyOnWhatItEditsAndNoneWhileTheMenuIsUp)
{
    open();
    // One click on empty curve space opens the type menu and sends nothing to the host yet.
    click (300, 190);
    ASSERT_NE (mG->GetPendingMenu(), nullptr);
    EXPECT_EQ (mPlug.mEvents.size(), 0u) << "gestures open while the type menu is up";
    // Choosing an item creates the band. Each parameter it sets gets its own begin, value and end,
    // in the order type, freq, gain, Q, enabled.
    ASSERT_TRUE (mG->ChooseMenuItem (2)); // Bell
    std::vector<std::string> seen, expected;
    // Each event is shortened to its kind's first letter plus the parameter number, such as "b"
    // followed by the type's index, so the order can be compared as one list.
    for (const auto& e : mPlug.mEvents)
        seen.push_back (e.kind.substr (0, 1) + std::to_string (e.param));
    for (int p : { kBand1Type, kBand1Freq, kBand1Gain, kBand1Q, kBand1Enabled })
        for (const char* k : { "b", "v", "e" })
            expected.push_back (k + std::to_string (p));
    EXPECT_EQ (seen, expected) << "one whole gesture per parameter the new band sets";

    // Dragging the new band's handle: its Freq and Gain, one gesture each for the whole drag.
    mPlug.mEvents.clear();
    float x = 300, y = 190;
    // Advancing the clock by 1 s keeps this press from pairing with the menu click as a
    // double-click.
    mNow += 1.0;
    mG->OnMouseDown (x, y, kLeft);
    // Five diagonal moves of one point each. Each move changes both frequency and gain.
    dragBy (x, y, 1.f, 1.f, 5);
    mG->OnMouseUp (x, y, kLeft);
    std::map<int, std::string> seq;
    for (const auto& e : mPlug.mEvents)
        seq[e.param] += e.kind.substr (0, 1);
    // Per parameter, one begin, one value per move and one end: b, then five v, then e. No other
    // parameter is touched.
    EXPECT_EQ (seq, (std::map<int, std::string> { { kBand1Freq, "bvvvvve" }, { kBand1Gain, "bvvvvve" } }));
}
