// SPDX-License-Identifier: GPL-3.0-or-later
// The whole editor as layoutEditor builds it, over the real parameter table and a stand-in for the
// plug-in's shared members: order, rectangles, tags and groups of every control, the greyed knob
// groups, the hidden overlays, the frame's drawing, the hover texts, and a gallery of the window.
#include "BandListControl.h"
#include "BrisvaleKnob.h"
#include "BrisvaleToggle.h"
#include "Buttons.h"
#include "DriveStripControl.h"
#include "EQCurveControl.h"
#include "EditorFrame.h"
#include "EditorTestSupport.h"
#include "GRMeterControl.h"
#include "InputMeterControl.h"
#include "MeasurementOverlays.h"
#include "PresetStripControl.h"
#include "StatusBarControl.h"

#include "CaseName.h"
#include "igraphics/CairoBackend.h"
#include "igraphics/EditorSession.h"
#include "igraphics/IGraphics.h"
#include "igraphics/ILambdaControl.h"
#include "igraphics/RecorderBackend.h"
#include "plugin/Parameters.h"
#include "services/PresetManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace BrisvaleAudio;
using namespace iplug::igraphics;
using morl3test::FakePlug;

namespace
{
enum class Kind
{
    Panel,
    StatusBar,
    PresetStrip,
    Knob,
    Toggle,
    LevelMeter,
    Polarity,
    Measure,
    BandList,
    Curve,
    DriveStrip,
    Link,
    GRMeter,
    GainStageOverlay,
    AutoMatchOverlay,
    Other
};

// Tests c against each listed control class with dynamic_cast in turn and returns the kind of the
// first match, or Other when none matches. ILambdaControl comes first, so any control drawn by a
// lambda counts as a Panel. If one listed class derived from another, the earlier check would win.
Kind kindOf (IControl* c)
{
    if (dynamic_cast<ILambdaControl*> (c) != nullptr)
        return Kind::Panel;
    if (dynamic_cast<StatusBarControl*> (c) != nullptr)
        return Kind::StatusBar;
    if (dynamic_cast<BrisvaleAudio::PresetStripControl*> (c) != nullptr)
        return Kind::PresetStrip;
    if (dynamic_cast<BrisvaleKnob*> (c) != nullptr)
        return Kind::Knob;
    if (dynamic_cast<BrisvaleToggle*> (c) != nullptr)
        return Kind::Toggle;
    if (dynamic_cast<InputMeterControl*> (c) != nullptr)
        return Kind::LevelMeter;
    if (dynamic_cast<PolarityButton*> (c) != nullptr)
        return Kind::Polarity;
    if (dynamic_cast<GainStageButton*> (c) != nullptr)
        return Kind::Measure;
    if (dynamic_cast<BandListControl*> (c) != nullptr)
        return Kind::BandList;
    if (dynamic_cast<EQCurveControl*> (c) != nullptr)
        return Kind::Curve;
    if (dynamic_cast<DriveStripControl*> (c) != nullptr)
        return Kind::DriveStrip;
    if (dynamic_cast<DriveLinkButton*> (c) != nullptr)
        return Kind::Link;
    if (dynamic_cast<GRMeterControl*> (c) != nullptr)
        return Kind::GRMeter;
    if (dynamic_cast<GainStageOverlay*> (c) != nullptr)
        return Kind::GainStageOverlay;
    if (dynamic_cast<AutoMatchOverlay*> (c) != nullptr)
        return Kind::AutoMatchOverlay;
    return Kind::Other;
}

// Short aliases so the rows of kControls stay narrow. kNone is the tag of a control without one.
constexpr int kNone = iplug::kNoTag;
constexpr int kNoParam = iplug::kNoParameter;
// Rows carrying this marker skip the GetParamIdx check in the attachment test, so controls that
// bind several parameters need no single expected index.
constexpr int kOwnParams = -100; // binds the band parameters itself

// One row of the expected layout, compared field by field with the control at the same index.
struct Expected
{
    Kind kind;
    // Edges in the unscaled 680 x 650 layout. The scaling test shows these stay the same after
    // SetScale.
    IRECT rect;
    int tag;
    // The empty string stands for "no group"; it is compared with EXPECT_STREQ, so it must never
    // be null.
    const char* group;
    int param;
};

// Every control of the window in attachment (drawing) order.
const std::vector<Expected> kControls {
    { Kind::Panel, { 0, 0, 680, 26 }, kNone, "", kNoParam }, // header
    { Kind::StatusBar, { 0, 630, 680, 650 }, kCtrlTagStatusBar, "", kNoParam },
    { Kind::PresetStrip, { 0, 26, 680, 54 }, kCtrlTagPresetStrip, "", kNoParam },
    { Kind::Panel, { 0, 96, 74, 538 }, kNone, "Dyn", kNoParam }, // column panels
    { Kind::Panel, { 606, 96, 680, 538 }, kNone, "Dyn", kNoParam },
    { Kind::Panel, { 0, 54, 680, 90 }, kNone, "", kNoParam }, // Input row
    { Kind::Panel, { 90, 54, 91, 90 }, kNone, "", kNoParam }, // dividers
    { Kind::Panel, { 588, 54, 589, 90 }, kNone, "", kNoParam },
    { Kind::Knob, { 8, 57, 84, 87 }, kNone, "", kInputGain },
    { Kind::LevelMeter, { 97, 58, 582, 86 }, kNone, "", kNoParam },
    { Kind::Polarity, { 595, 58, 623, 86 }, kNone, "", kInputPolarity },
    { Kind::Panel, { 629, 54, 630, 90 }, kNone, "", kNoParam },
    { Kind::Measure, { 636, 58, 672, 86 }, kNone, "", kNoParam }, // AUTO
    { Kind::BandList, { 80, 300, 600, 532 }, kCtrlTagBandList, "", kOwnParams },
    { Kind::Curve, { 80, 102, 600, 276 }, kNone, "EQ", kOwnParams },
    { Kind::Toggle, { 317, 276, 363, 300 }, kNone, "EQ", kEQActive },
    { Kind::DriveStrip, { 0, 544, 680, 588 }, kNone, "Drive", kDriveActive },
    { Kind::Knob, { 65, 544, 145, 588 }, kNone, "SATKnobs", kDriveAmount },
    { Kind::Knob, { 155, 544, 235, 588 }, kNone, "SATKnobs", kDriveMakeup },
    { Kind::Knob, { 245, 544, 325, 588 }, kNone, "SATKnobs", kDriveMix },
    { Kind::Link, { 335, 557, 367, 575 }, kNone, "SATKnobs", kNoParam },
    { Kind::Panel, { 0, 594, 680, 630 }, kNone, "", kNoParam }, // Output row
    { Kind::Panel, { 90, 594, 91, 630 }, kNone, "", kNoParam },
    { Kind::Knob, { 8, 597, 84, 627 }, kNone, "", kOutputGain },
    { Kind::LevelMeter, { 97, 598, 611, 626 }, kNone, "", kNoParam },
    { Kind::Panel, { 617, 594, 618, 630 }, kNone, "", kNoParam },
    { Kind::Measure, { 624, 598, 672, 626 }, kNone, "", kNoParam }, // MATCH
    { Kind::GRMeter, { 6, 102, 68, 222 }, kNone, "Dyn", kNoParam },
    { Kind::Toggle, { 6, 496, 68, 532 }, kNone, "Dyn", kExpanderActive },
    { Kind::Knob, { 6, 233, 68, 283.4f }, kNone, "ExpKnobs", kExpThreshold },
    { Kind::Knob, { 6, 283.4f, 68, 333.8f }, kNone, "ExpKnobs", kExpRatio },
    { Kind::Knob, { 6, 333.8f, 68, 384.2f }, kNone, "ExpKnobs", kExpRange },
    { Kind::Knob, { 6, 384.2f, 68, 434.6f }, kNone, "ExpKnobs", kExpAttack },
    { Kind::Knob, { 6, 434.6f, 68, 485 }, kNone, "ExpKnobs", kExpRelease },
    { Kind::GRMeter, { 612, 102, 674, 222 }, kNone, "Dyn", kNoParam },
    { Kind::Toggle, { 612, 496, 674, 532 }, kNone, "Dyn", kCompressorActive },
    { Kind::Knob, { 612, 230, 674, 272 }, kNone, "CompKnobs", kCompThreshold },
    { Kind::Knob, { 612, 272, 674, 314 }, kNone, "CompKnobs", kCompRatio },
    { Kind::Knob, { 612, 314, 674, 356 }, kNone, "CompKnobs", kCompKnee },
    { Kind::Knob, { 612, 356, 674, 398 }, kNone, "CompKnobs", kCompAttack },
    { Kind::Knob, { 612, 398, 674, 440 }, kNone, "CompKnobs", kCompRelease },
    { Kind::Knob, { 612, 440, 674, 482 }, kNone, "CompKnobs", kCompMix },
    { Kind::GainStageOverlay, { 0, 0, 680, 650 }, kCtrlTagGainStageOverlay, "", kNoParam },
    { Kind::AutoMatchOverlay, { 0, 0, 680, 650 }, kCtrlTagAutoMatchOverlay, "", kNoParam },
};

// Compares each edge within 1e-3 instead of exactly, so the fractional edges of the expander knobs
// (283.4, 333.8, …) pass despite float rounding. The index names the failing control in the
// message.
void expectRect (const IRECT& got, const IRECT& want, int index)
{
    EXPECT_NEAR (got.L, want.L, 1e-3) << "control " << index;
    EXPECT_NEAR (got.T, want.T, 1e-3) << "control " << index;
    EXPECT_NEAR (got.R, want.R, 1e-3) << "control " << index;
    EXPECT_NEAR (got.B, want.B, 1e-3) << "control " << index;
}

/// The plug-in's editor: graphics of 680 x 650 on the recorder (or Cairo), fonts from the source tree.
class EditorFrame : public morl3test::OpenEditorTest<FakePlug>
{
protected:
    // With cairo false every draw call goes to mRec for the text and line checks. With cairo true
    // no recorder is passed, so real pixels exist for PixelAt and WritePNG. The callback points
    // the resource path at the source tree's font directory and then builds the whole layout.
    void open (bool cairo = false)
    {
        openEditor (
            [this] (IGraphics* g)
            {
                g->SetResourcePath (morl3test::editorFontDir());
                layoutEditor (mPlug.context(), g);
            },
            cairo ? nullptr : &mRec);
        ASSERT_NE (mG, nullptr);
    }
    // Sets a plain (unnormalised) value on the plug's own parameter. Called before open() it fixes
    // the state the editor opens with; called after, it changes the value under a live editor.
    void setParam (int idx, double plain) { mPlug.GetParam (idx)->Set (plain); }
    // Casts without a check. It relies on the status-bar tag belonging to a StatusBarControl,
    // which the attachment test confirms.
    const std::string& statusText() const
    {
        return static_cast<StatusBarControl*> (mG->GetControlWithTag (kCtrlTagStatusBar))->message();
    }
    // A full left-button press and release at one point, as a user click.
    void click (float x, float y)
    {
        mG->OnMouseDown (x, y, IMouseMod { .L = true });
        mG->OnMouseUp (x, y, IMouseMod { .L = true });
    }

    // The fixture's delegate, seen as the FakePlug that holds the shared members the controls
    // write to.
    FakePlug& mPlug = mDelegate;
};
} // namespace

// Compares control i with kControls[i], so inserting or reordering one control in the layout
// shifts every later index and needs the table changed in step.
TEST_F (EditorFrame, AttachesEveryControlInDrawingOrderWithItsRectangleTagGroupAndParameter)
{
    open();
    // An ASSERT rather than an EXPECT, so the loop below never reads past the end of kControls.
    ASSERT_EQ (mG->NControls(), int (kControls.size()));
    for (int i = 0; i < mG->NControls(); ++i)
    {
        IControl* c = mG->GetControl (i);
        const auto& want = kControls[std::size_t (i)];
        EXPECT_EQ (kindOf (c), want.kind) << "control " << i;
        expectRect (c->GetRECT(), want.rect, i);
        EXPECT_EQ (c->GetTag(), want.tag) << "control " << i;
        EXPECT_STREQ (c->GetGroup(), want.group) << "control " << i;
        // Controls that bind their own parameters have no single index to compare.
        if (want.param != kOwnParams)
        {
            EXPECT_EQ (c->GetParamIdx(), want.param) << "control " << i;
        }
    }
    EXPECT_TRUE (mG->HasCornerResizer());
}

// Index 16 is the DriveStripControl row of kControls, counting from the header at 0. Its first
// parameter is kDriveActive (checked above) and its second is the drive mode.
TEST_F (EditorFrame, DriveStripGetsTheDividerCentreAndTheStartOfTheModeButtons)
{
    open();
    auto* strip = dynamic_cast<DriveStripControl*> (mG->GetControl (16));
    ASSERT_NE (strip, nullptr);
    EXPECT_FLOAT_EQ (strip->dividerX(), 54.5f);
    EXPECT_FLOAT_EQ (strip->modeX(), 442.f);
    EXPECT_EQ (strip->GetParamIdx (1), kDriveMode);
}

namespace
{
// One on/off state for each of the three stage switches the editor opens with.
struct StageCase
{
    bool expander, compressor, drive;
};

// Gives gtest a readable description of each case in failure output.
void PrintTo (const StageCase& c, std::ostream* os)
{
    *os << "expander " << (c.expander ? "on" : "off") << ", compressor " << (c.compressor ? "on" : "off")
        << ", drive " << (c.drive ? "on" : "off");
}

class EditorFrameStages : public EditorFrame, public ::testing::WithParamInterface<StageCase>
{
};
} // namespace

// The switches are set before open(), so the greyed state has to come from the layout reading the
// parameter values when it builds the controls. Every control is checked, so anything outside the
// three knob groups, including the column toggles and the drive strip, must stay enabled.
TEST_P (EditorFrameStages, OpensWithTheKnobsOfEveryStageThatIsOffDisabledAndNothingElse)
{
    const auto s = GetParam();
    setParam (kExpanderActive, s.expander ? 1 : 0);
    setParam (kCompressorActive, s.compressor ? 1 : 0);
    setParam (kDriveActive, s.drive ? 1 : 0);
    open();
    // Counting the group members keeps the test from passing without checking anything if a group
    // were renamed.
    int expKnobs = 0, compKnobs = 0, satControls = 0;
    for (int i = 0; i < mG->NControls(); ++i)
    {
        IControl* c = mG->GetControl (i);
        const std::string group = c->GetGroup();
        bool wantDisabled = false;
        if (group == "ExpKnobs")
        {
            wantDisabled = !s.expander;
            ++expKnobs;
        }
        else if (group == "CompKnobs")
        {
            wantDisabled = !s.compressor;
            ++compKnobs;
        }
        else if (group == "SATKnobs")
        {
            wantDisabled = !s.drive;
            ++satControls;
        }
        EXPECT_EQ (c->IsDisabled(), wantDisabled) << "control " << i << " in group '" << group << "'";
    }
    EXPECT_EQ (expKnobs, 5);
    EXPECT_EQ (compKnobs, 6);
    EXPECT_EQ (satControls, 4); // three knobs and the link button; the strip itself stays live
}

// All stages on, each stage off alone, and all stages off.
INSTANTIATE_TEST_SUITE_P (Switches, EditorFrameStages,
    ::testing::Values (StageCase { true, true, true }, StageCase { false, true, true },
        StageCase { true, false, true }, StageCase { true, true, false }, StageCase { false, false, false }),
    morl3test::CaseName {});

// The overlays are attached last and span the whole window at { 0, 0, 680, 650 }. Only their
// hidden state decides whether clicks pass through to the controls beneath.
TEST_F (EditorFrame, OverlaysStartHiddenAndTakeNoClicksUntilAutoOrMatchShowsThem)
{
    setParam (kDriveActive, 1); // the link button is live
    open();
    IControl* gainStage = mG->GetControlWithTag (kCtrlTagGainStageOverlay);
    IControl* autoMatch = mG->GetControlWithTag (kCtrlTagAutoMatchOverlay);
    ASSERT_NE (gainStage, nullptr);
    ASSERT_NE (autoMatch, nullptr);
    EXPECT_TRUE (gainStage->IsHidden());
    EXPECT_TRUE (autoMatch->IsHidden());

    // A click on the link button reaches it through the hidden overlays.
    click (351, 566);
    EXPECT_FALSE (mPlug.mDriveLink.on());

    // (654, 72) lies in the AUTO button's rectangle { 636, 58, 672, 86 }. The click starts the
    // gain-staging measurement and shows only that measurement's overlay.
    click (654, 72); // AUTO
    EXPECT_TRUE (mPlug.mShared.gainStaging.measuring.load());
    EXPECT_FALSE (gainStage->IsHidden());
    EXPECT_TRUE (autoMatch->IsHidden());

    // While shown the overlay covers the window: the link button no longer gets the click.
    click (351, 566);
    EXPECT_FALSE (mPlug.mDriveLink.on());
}

// (648, 612) lies in the MATCH button's rectangle { 624, 598, 672, 626 }. The click sets both the
// measuring and the reset flags of the auto-match state and shows only the auto-match overlay.
TEST_F (EditorFrame, MatchStartsTheAutoMatchMeasurementAndShowsItsOverlay)
{
    open();
    click (648, 612); // MATCH
    EXPECT_TRUE (mPlug.mShared.autoMatch.measuring.load());
    EXPECT_TRUE (mPlug.mShared.autoMatch.reset.load());
    EXPECT_FALSE (mG->GetControlWithTag (kCtrlTagAutoMatchOverlay)->IsHidden());
    EXPECT_TRUE (mG->GetControlWithTag (kCtrlTagGainStageOverlay)->IsHidden());
}

// (27, 566) is inside the strip { 0, 544, 680, 588 } but left of the first drive knob, which
// starts at x 65. The switch is turned off after open(), so the strip must read the parameter
// live. The click then turns the drive stage on.
TEST_F (EditorFrame, ClickInTheDriveRowOutsideItsKnobsReachesTheStrip)
{
    open();
    setParam (kDriveActive, 0);
    click (27, 566);
    EXPECT_EQ (mPlug.GetParam (kDriveActive)->Value(), 1.0);
}

// Keeps only the text draws whose bottom edge is within the 26-pixel header, in drawing order. The
// first two are drawn into the same rectangle { 6, 6, 166, 20 }, the second over the first. The
// name ends at x 340 and the text after it starts at 340, so their seam sits on the window's
// middle, 680 / 2.
TEST_F (EditorFrame, HeaderCentresProductNameAndVersionOnTheMiddleAndOverlaysTheLogo)
{
    open();
    // Clears the draws recorded while opening, so only this frame's calls are counted.
    mRec.Clear();
    mG->Frame();
    std::vector<DrawCall> texts;
    for (const auto& c : mRec.CallsOf ("text"))
        if (c.mRect.B <= 26.f)
            texts.push_back (c);
    ASSERT_EQ (texts.size(), 4u);
    EXPECT_EQ (texts[0].mText, "BRISVALEAUDIO");
    EXPECT_EQ (texts[0].mColor, IColor::RGB (210, 120, 40));
    EXPECT_EQ (texts[1].mText, "BRISVALE");
    EXPECT_EQ (texts[1].mColor, IColor::RGB (236, 236, 236));
    for (int i : { 0, 1 })
    {
        EXPECT_EQ (texts[std::size_t (i)].mFont, "ChakraPetch-Bold");
        expectRect (texts[std::size_t (i)].mRect, { 6, 6, 166, 20 }, i);
    }
    EXPECT_EQ (texts[2].mText, "MO-RL3");
    expectRect (texts[2].mRect, { 0, 5, 340, 21 }, 2);
    EXPECT_EQ (texts[2].mColor, IColor::RGB (210, 120, 40));
    EXPECT_EQ (texts[3].mText, " \xE2\x80\x94 v1.3.5");
    expectRect (texts[3].mRect, { 340, 5, 680, 21 }, 3);
    EXPECT_EQ (texts[3].mColor, IColor::RGBA (210, 210, 210, 220));
    for (int i : { 2, 3 })
    {
        EXPECT_EQ (texts[std::size_t (i)].mFont, "Roboto-Regular");
        EXPECT_EQ (texts[std::size_t (i)].mSize, 14.f);
    }
}

// Picks the divider lines out of all line draws by their colour, by being vertical (args 0 and 2
// equal) and by a length of 28. For the input-row divider { 90, 54, 91, 90 } the line sits at the
// centre x 90.5 and runs from 54 + 4 = 58 to 90 − 4 = 86. The args are x1, y1, x2, y2 and the
// thickness.
TEST_F (EditorFrame, DividersDrawOneLineAtTheirNodeCentreFourInFromTheRow)
{
    open();
    mRec.Clear();
    mG->Frame();
    std::vector<float> xs;
    for (const auto& c : mRec.CallsOf ("drawLine"))
        if (c.mColor == IColor::RGB (48, 48, 52) && c.mArgs[0] == c.mArgs[2]
            && c.mArgs[3] - c.mArgs[1] == 28.f)
        {
            xs.push_back (c.mArgs[0]);
            // Input-row lines start near y 58 and output-row lines near 598, so y 100 separates
            // the two rows.
            const bool inputRow = c.mArgs[1] < 100.f;
            EXPECT_FLOAT_EQ (c.mArgs[1], inputRow ? 58.f : 598.f);
            EXPECT_FLOAT_EQ (c.mArgs[3], inputRow ? 86.f : 626.f);
            EXPECT_FLOAT_EQ (c.mArgs[4], 1.f);
        }
    // Drawing order: the three input-row dividers first, then the two output-row ones.
    EXPECT_EQ (xs, (std::vector<float> { 90.5f, 588.5f, 629.5f, 90.5f, 617.5f }));
}

// Control rectangles stay in layout units when the scale changes. The count is asserted first so
// the comparison by index stays valid.
TEST_F (EditorFrame, ScalingWithTheCornerHandleKeepsEveryRectangleAsLaidOut)
{
    open();
    std::vector<IRECT> before;
    for (int i = 0; i < mG->NControls(); ++i)
        before.push_back (mG->GetControl (i)->GetRECT());
    mG->SetScale (2.f);
    mG->Frame();
    ASSERT_EQ (mG->NControls(), int (before.size()));
    for (int i = 0; i < mG->NControls(); ++i)
        expectRect (mG->GetControl (i)->GetRECT(), before[std::size_t (i)], i);
}

namespace
{
// name labels the case in output and in the test name. (x, y) is a point inside the control's
// rectangle from kControls. text is the exact status-bar message expected.
struct HoverCase
{
    const char* name;
    float x, y;
    const char* text;
    friend void PrintTo (const HoverCase& c, std::ostream* os) { *os << c.name; }
};
class EditorFrameHover : public EditorFrame, public ::testing::WithParamInterface<HoverCase>
{
};
} // namespace

// Moves the pointer with no buttons held and reads the message the hovered control put in the
// status bar.
TEST_P (EditorFrameHover, ShowsTheControlsHelpTextInTheStatusBar)
{
    for (int stage : { kExpanderActive, kCompressorActive, kDriveActive })
        setParam (stage, 1); // disabled controls get no hover
    open();
    const auto& h = GetParam();
    mG->OnMouseMove (h.x, h.y, {});
    EXPECT_EQ (statusText(), h.text);
}

// Each point lies in one control's rectangle. For example, InputKnob's (30, 72) is inside { 8, 57,
// 84, 87 }, and ExpRatio's (37, 300) is inside { 6, 283.4, 68, 333.8 }.
INSTANTIATE_TEST_SUITE_P (Controls, EditorFrameHover,
    ::testing::Values (HoverCase { "InputKnob", 30, 72, "Input gain applied before all processing stages" },
        HoverCase { "Polarity", 609, 72,
            "Invert input polarity \xE2\x80\x94 use when correcting phase relationships between "
            "microphones" },
        HoverCase { "Auto", 654, 72,
            "Measures input peak and RMS over 3 seconds and suggests an input gain adjustment to hit target "
            "levels" },
        HoverCase { "EQSwitch", 340, 288, "Bypasses all EQ bands without affecting other stages" },
        HoverCase { "DriveKnob", 80, 566,
            "Input gain into the waveshaper \xE2\x80\x94 more drive produces more saturation" },
        HoverCase { "MakeupKnob", 170, 566,
            "Output gain after saturation \xE2\x80\x94 compensates for level change from drive" },
        HoverCase { "DriveMixKnob", 260, 566,
            "Parallel blend between dry and saturated signal \xE2\x80\x94 100% is fully wet" },
        HoverCase { "LinkButton", 351, 566,
            "Links Drive and Makeup \xE2\x80\x94 each dB of drive increase is offset by equal Makeup "
            "reduction, "
            "keeping output level consistent" },
        HoverCase { "OutputKnob", 30, 612, "Output gain applied after all processing stages" },
        HoverCase { "Match", 648, 612,
            "Measures raw input and final output RMS over 3 seconds and suggests an output gain that matches "
            "the output level to the input" },
        HoverCase { "ExpSwitch", 37, 510,
            "Enables the expander/gate stage \xE2\x80\x94 attenuates signal below the threshold" },
        HoverCase { "ExpThreshold", 37, 250, "Level below which the expander begins attenuating the signal" },
        HoverCase { "ExpRatio", 37, 300,
            "Expansion ratio \xE2\x80\x94 higher values produce more aggressive gating" },
        HoverCase { "ExpRange", 37, 350, "Maximum attenuation the expander can apply below threshold" },
        HoverCase {
            "ExpAttack", 37, 400, "How quickly the expander reopens when the signal rises above threshold" },
        HoverCase {
            "ExpRelease", 37, 450, "How quickly the expander closes when the signal falls below threshold" },
        HoverCase { "CompSwitch", 643, 510,
            "Enables the compressor stage \xE2\x80\x94 reduces dynamic range above the threshold" },
        HoverCase { "CompThreshold", 643, 245, "Level above which the compressor starts reducing gain" },
        HoverCase { "CompRatio", 643, 287,
            "Compression ratio \xE2\x80\x94 higher values bring peaks closer to the threshold" },
        HoverCase { "CompKnee", 643, 329,
            "Soft knee width \xE2\x80\x94 higher values smooth the transition around threshold" },
        HoverCase {
            "CompAttack", 643, 371, "How quickly compression engages when the signal rises above threshold" },
        HoverCase { "CompRelease", 643, 413,
            "How quickly compression releases when the signal falls below threshold" },
        HoverCase { "CompMix", 643, 455,
            "Parallel blend between dry and compressed signal \xE2\x80\x94 100% is fully compressed" }),
    [] (const auto& info) { return std::string (info.param.name); });

// Draws on Cairo and writes the picture for a person to look at. The pixel checks sample each gap
// between neighbouring areas. For example, (77, 300) lies between the expander panel's right edge
// at 74 and the band list's left edge at 80. (340, 591) lies between the drive strip's bottom at
// 588 and the Output row's top at 594.
TEST_F (EditorFrame, GalleryOfTheWholeWindowShowsTheBackgroundInTheGaps)
{
    setParam (kExpanderActive, 0); // one greyed column in the picture
    open (true);
    mG->Frame();
    const auto* cairo = mG->GetCairoBackend();
    ASSERT_NE (cairo, nullptr);
    ASSERT_TRUE (cairo->WritePNG ((morl3test::editorPngDir() / "editor-window.png").string()));

    constexpr std::uint32_t kBackground = 0xFF121212u;
    EXPECT_EQ (cairo->PixelAt (77, 300), kBackground) << "between the expander panel and the EQ";
    EXPECT_EQ (cairo->PixelAt (603, 300), kBackground) << "between the EQ and the compressor panel";
    EXPECT_EQ (cairo->PixelAt (340, 93), kBackground) << "between the Input row and the EQ";
    EXPECT_EQ (cairo->PixelAt (340, 591), kBackground) << "between the drive and Output rows";
    // The last three samples sit in areas no inner control covers. (40, 99) is in the expander
    // column above its meter, which starts at y 102. (300, 56) is in the Input row above the level
    // meter, which starts at y 58.
    EXPECT_EQ (cairo->PixelAt (250, 3), 0xFF0E0E10u) << "header";
    EXPECT_EQ (cairo->PixelAt (40, 99), 0xFF1C1C1Eu) << "expander column panel";
    EXPECT_EQ (cairo->PixelAt (300, 56), 0xFF161618u) << "Input row panel";

    // The same window at the smallest and a large scale, to look at its texts.
    for (const auto& [scale, file] :
        { std::pair { 0.5f, "editor-window@0.5x.png" }, { 2.f, "editor-window@2x.png" } })
    {
        // Only the writing is asserted at these scales; the pictures exist to be inspected.
        mG->SetScale (scale);
        mG->Frame();
        ASSERT_TRUE (mG->GetCairoBackend()->WritePNG ((morl3test::editorPngDir() / file).string()));
    }
}

namespace
{
// A column knob, a point on it, its parameter, and whether a drag must leave the value on a whole
// step from the minimum.
struct SnapCase
{
    const char* name;
    float x, y;
    int param;
    bool snaps;
    friend void PrintTo (const SnapCase& c, std::ostream* os) { *os << c.name; }
};
class EditorFrameSnap : public EditorFrame, public ::testing::WithParamInterface<SnapCase>
{
};
} // namespace

// Both dynamics stages are switched on so their knobs take drags. The value starts 43% into its
// range so a short drag can move it either way. start must equal before, proving that opening the
// editor left the value untouched. The drag moves the pointer 7 pixels down with the button held.
TEST_P (EditorFrameSnap, OnlyTheRatioKnobsAndTheCompressorMixLandOnTheirStepWhileDragging)
{
    for (int stage : { kExpanderActive, kCompressorActive })
        setParam (stage, 1);
    const auto& c = GetParam();
    const auto* p = mPlug.GetParam (c.param);
    setParam (c.param, p->GetMin() + 0.43 * (p->GetMax() - p->GetMin())); // away from both ends
    const double before = p->Value();
    open();
    const double start = p->Value();
    EXPECT_EQ (start, before);
    mG->OnMouseDown (c.x, c.y, IMouseMod { .L = true });
    mG->OnMouseMove (c.x, c.y + 7.f, IMouseMod { .L = true });
    mG->OnMouseUp (c.x, c.y + 7.f, IMouseMod { .L = true });
    ASSERT_NE (p->Value(), start) << "the drag moved nothing";
    // How many steps the value lies above the minimum. For example, with a minimum of 1, a step of
    // 0.1 and a value of 2.3 this gives 13, a whole number within 1e-9.
    const double steps = (p->Value() - p->GetMin()) / p->GetStep();
    EXPECT_EQ (std::abs (steps - std::round (steps)) < 1e-9, c.snaps) << p->Value();
}

// The two ratio knobs and the compressor mix must snap; the threshold, range and knee knobs must
// not.
INSTANTIATE_TEST_SUITE_P (ColumnKnobs, EditorFrameSnap,
    ::testing::Values (SnapCase { "ExpThreshold", 37, 250, kExpThreshold, false },
        SnapCase { "ExpRatio", 37, 300, kExpRatio, true }, SnapCase { "ExpRange", 37, 350, kExpRange, false },
        SnapCase { "CompRatio", 643, 287, kCompRatio, true },
        SnapCase { "CompKnee", 643, 329, kCompKnee, false },
        SnapCase { "CompMix", 643, 455, kCompMix, true }),
    [] (const auto& info) { return std::string (info.param.name); });

namespace
{
/// The editor on Cairo as the window draws it (areas whose drawing repeats itself are not repainted),
/// with a gain-staging result shown over it.
class OverlayOverLiveMeters : public EditorFrame
{
protected:
    // Opens on Cairo with drawing of unchanged areas skipped, as the live window does. It makes a
    // gain-staging result ready with a suggestion of −3, shows its overlay, and draws a first
    // frame. The later frames then redraw only what changes under the overlay.
    void SetUp() override
    {
        open (true);
        mG->SetSkipUnchangedDrawing (true);
        for (int c = 0; c < 2; ++c)
            mPlug.mShared.inputPeak[c] = 1.f; // the held marker sits at the bars' right end, out of the way
        mPlug.mShared.gainStaging.ready = true;
        mPlug.mShared.gainStaging.suggestion = -3.f;
        mG->GetControlWithTag (kCtrlTagGainStageOverlay)->Hide (false);
        mG->Frame();
    }
    // Reads one pixel of the last Cairo frame as a 32-bit word.
    std::uint32_t pixel (int x, int y) const { return mG->GetCairoBackend()->PixelAt (x, y); }
    /// The left input bar's pixels, row by row.
    std::vector<std::uint32_t> inputBar() const
    {
        std::vector<std::uint32_t> px;
        for (int y = 59; y < 70; ++y)
            for (int x = 98; x < 494; ++x)
                px.push_back (pixel (x, y));
        return px;
    }
    // Bits 8 to 15 of a pixel word.
    static int green (std::uint32_t p) { return int ((p >> 8) & 0xFF); }
};
} // namespace

TEST_F (OverlayOverLiveMeters, KeepsCoveringTheInputMeterAsItsBarMovesUnderIt)
{
    // (440, 64) lies in the left input bar: filled at an RMS of 0.9 (-0.9 dBFS), empty at 0.2 (-14 dBFS).
    constexpr int kX = 440, kY = 64;
    std::uint32_t filled = 0, empty = 0;
    // Alternates loud and quiet input over 30 frames. The first frame of each state records its
    // pixel, and every later frame of that state must match it exactly. If the overlay were
    // blended again over an area that was not repainted, the pixel would drift darker frame by
    // frame.
    for (int frame = 0; frame < 30; ++frame)
    {
        const bool loud = frame % 2 == 0;
        for (int c = 0; c < 2; ++c)
            mPlug.mShared.inputRMS[c] = loud ? 0.9f : 0.2f;
        mG->Frame();
        const auto p = pixel (kX, kY);
        auto& seen = loud ? filled : empty;
        if (seen == 0)
            seen = p;
        ASSERT_EQ (p, seen) << "frame " << frame
                            << ": the same state shows the same pixel (nothing piles up)";
    }
    EXPECT_NE (filled, empty) << "the meter under the overlay moves";
    // Under the backdrop (10, 10, 12) at alpha 200 a bar shows at 55/255 of its own brightness: the
    // meter's green (about 150 there) reads about 40, far from what the bare meter shows.
    EXPECT_LT (green (filled), 50);
    EXPECT_GT (green (filled), green (empty));

    // What the frames left is what a repaint of the whole editor draws over the same meter values.
    const auto partial = inputBar();
    // Marks every control dirty, so the skip setting redraws nothing from earlier frames and this
    // frame is a full repaint over the last quiet meter values.
    mG->SetAllControlsDirty();
    mG->Frame();
    EXPECT_EQ (partial, inputBar());

    // Without the overlay the loud bar is bright: it was the overlay that darkened it.
    for (int c = 0; c < 2; ++c)
        mPlug.mShared.inputRMS[c] = 0.9f;
    mG->GetControlWithTag (kCtrlTagGainStageOverlay)->Hide (true);
    mG->Frame();
    EXPECT_GT (green (pixel (kX, kY)), 100);
}
