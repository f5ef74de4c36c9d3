// SPDX-License-Identifier: GPL-3.0-or-later
// The section switch, the polarity, measurement and link buttons: clicks, host gestures, drawing,
// hover help; and a gallery PNG of every input control for a person to look at.
#include "BrisvaleKnob.h"
#include "BrisvaleToggle.h"
#include "ButtonStyle.h"
#include "Buttons.h"
#include "EditorTestSupport.h"

#include "../platform/igraphics/TestDelegate.h"
#include "CaseName.h"
#include "igraphics/CairoBackend.h"
#include "igraphics/EditorSession.h"
#include "igraphics/RecorderBackend.h"
#include "plugin/Parameters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

using namespace BrisvaleAudio;
using enum EKnobLabelPlacement;
using namespace iplug::igraphics;
using morl3test::TestDelegate;

namespace
{
using morl3test::withoutFrameCalls;

// One control alone on a recorder canvas.
class ButtonCanvas : public ::testing::Test
{
protected:
    // Loading the bundled face means every recorded text call carries the name "Roboto-Regular",
    // which expectButton checks on the label.
    ButtonCanvas()
    {
        // The fonts of the bundle, so the recorder shows the face the text asked for.
        mG.SetResourcePath (morl3test::editorFontDir());
        mG.LoadFont ("Roboto-Regular", "Roboto-Regular.ttf");
    }
    // Keeps the attached pointer so draw() can target it, and returns the reference as its own
    // type so a test can chain SetValue or keep it for later checks.
    template <typename C> C& attach (C* c)
    {
        mControl = mG.AttachControl (c);
        return *c;
    }
    // Marks the control for redraw before the frame so the recording holds its calls even when
    // nothing changed since the last frame. Filtering leaves the control's own calls, which is why
    // tests index from calls[0] as the control's first shape.
    std::vector<DrawCall> draw()
    {
        mRec.Clear();
        mControl->SetDirty (false);
        mG.Frame();
        return withoutFrameCalls (mRec.Calls());
    }

    TestDelegate mDelegate;
    RecorderBackend mRec;
    // A 680 x 650 canvas at scale 1, so the rects and centres in the expectations equal the
    // recorded coordinates one to one.
    IGraphics mG { mDelegate, 680, 650, 60, 1.f, &mRec };
    IControl* mControl = nullptr;
};

// Every button draws exactly three calls on the same rect: the fill, the border, then the label,
// so the text is placed within the whole button rect. The fill gets args {3} and the border {3,
// 0.5}.
void expectButton (const std::vector<DrawCall>& calls, const IRECT& r, const BrisvaleAudio::ButtonColours& c,
    const char* text, float size)
{
    ASSERT_EQ (calls.size(), 3u);
    EXPECT_EQ (calls[0].mOp, "fillRoundRect");
    EXPECT_EQ (calls[0].mRect, r);
    EXPECT_EQ (calls[0].mColor, c.fill);
    EXPECT_EQ (calls[0].mArgs, (std::vector<float> { 3 }));
    EXPECT_EQ (calls[1].mOp, "drawRoundRect");
    EXPECT_EQ (calls[1].mRect, r);
    EXPECT_EQ (calls[1].mColor, c.border);
    EXPECT_EQ (calls[1].mArgs, (std::vector<float> { 3, 0.5f }));
    EXPECT_EQ (calls[2].mOp, "text");
    EXPECT_EQ (calls[2].mText, text);
    EXPECT_EQ (calls[2].mRect, r);
    EXPECT_EQ (calls[2].mColor, c.text);
    EXPECT_EQ (calls[2].mSize, size);
    EXPECT_EQ (calls[2].mFont, "Roboto-Regular");
}

// Fields in the order fill, border, text. The link test relies on the idle border (42, 42, 44),
// and the gallery samples the fills as 0xFF19191B and 0xFF261C0E.
const BrisvaleAudio::ButtonColours kIdle { IColor::RGB (25, 25, 27), IColor::RGB (42, 42, 44),
    IColor::RGB (80, 80, 85) };
const BrisvaleAudio::ButtonColours kActive { IColor::RGB (38, 28, 14), IColor::RGB (90, 54, 16),
    IColor::RGB (210, 120, 40) };
} // namespace

// Switch drawing -----------------------------------------------------------------------------------

TEST_F (ButtonCanvas, LitSwitchDrawsSocketRingGlowGradientLampHighlightAndLabelBelow)
{
    attach (new BrisvaleToggle ({ 0, 0, 40, 40 }, TestDelegate::kActive, "EXP", "help", false))
        .SetValue (1.0);
    const auto calls = draw(); // switch area 40 x 26: centre (20, 13), d 14, lamp 4.5
    ASSERT_EQ (calls.size(), 6u);
    EXPECT_EQ (calls[0].mOp, "fillCircle");
    EXPECT_EQ (calls[0].mColor, IColor::RGB (10, 10, 12));
    // Socket radius 7 is half the switch diameter d = 14.
    EXPECT_EQ (calls[0].mArgs, (std::vector<float> { 20, 13, 7 }));
    EXPECT_EQ (calls[1].mOp, "drawCircle");
    EXPECT_EQ (calls[1].mColor, IColor::RGB (64, 64, 72));
    EXPECT_EQ (calls[1].mArgs, (std::vector<float> { 20, 13, 7, 1 }));
    // The glow is a translucent red at alpha 64, spreading to 7.7, which is 1.1 times the socket
    // radius.
    EXPECT_EQ (calls[2].mColor, IColor::RGBA (204, 34, 34, 64));
    EXPECT_FLOAT_EQ (calls[2].mArgs[2], 7.7f);

    const auto& lamp = calls[3];
    // Lamp radius 4.5 is (14 - 5) / 2, the rule the layout test checks as ro - 2.5.
    EXPECT_EQ (lamp.mArgs, (std::vector<float> { 20, 13, 4.5f }));
    ASSERT_EQ (lamp.mPattern.mType, EPatternType::Radial);
    EXPECT_EQ (lamp.mPattern.mCX, 20.f);
    EXPECT_EQ (lamp.mPattern.mCY, 13.f);
    EXPECT_EQ (lamp.mPattern.mRadius, 4.5f);
    ASSERT_EQ (lamp.mPattern.mStops.size(), 2u);
    EXPECT_EQ (lamp.mPattern.mStops[0].mColor, IColor::RGB (255, 85, 85));
    EXPECT_EQ (lamp.mPattern.mStops[0].mOffset, 0.f);
    EXPECT_EQ (lamp.mPattern.mStops[1].mColor, IColor::RGB (153, 17, 17));
    EXPECT_EQ (lamp.mPattern.mStops[1].mOffset, 1.f);

    EXPECT_EQ (calls[4].mColor, IColor::RGBA (255, 255, 255, 76));
    // The highlight sits up and left of the lamp centre by 0.28 and 0.38 lamp radii: (20 - 1.26,
    // 13 - 1.71) = (18.74, 11.29), with radius 0.9, a fifth of 4.5.
    EXPECT_FLOAT_EQ (calls[4].mArgs[0], 20.f - 0.28f * 4.5f);
    EXPECT_FLOAT_EQ (calls[4].mArgs[1], 13.f - 0.38f * 4.5f);
    EXPECT_FLOAT_EQ (calls[4].mArgs[2], 0.9f);

    EXPECT_EQ (calls[5].mOp, "text");
    EXPECT_EQ (calls[5].mText, "EXP");
    // The label takes the 14-high band under the 26-high switch area.
    EXPECT_EQ (calls[5].mRect, IRECT (0, 26, 40, 40));
    EXPECT_EQ (calls[5].mSize, 13.f);
    EXPECT_EQ (calls[5].mColor, IColor::RGB (180, 180, 180));
}

TEST_F (ButtonCanvas, DarkSwitchDrawsTheDarkLampOnly)
{
    attach (new BrisvaleToggle ({ 0, 0, 40, 40 }, TestDelegate::kActive, "EXP", "help", false))
        .SetValue (0.5);
    draw();
    // Only the socket and the dark lamp fill circles here, with no lit lamp; 0.5 falls short of
    // on.
    const auto fills = mRec.CallsOf ("fillCircle");
    ASSERT_EQ (fills.size(), 2u) << "socket and dark lamp: 0.5 is not on";
    EXPECT_EQ (fills[1].mColor, IColor::RGB (42, 16, 16));
    EXPECT_EQ (fills[1].mArgs, (std::vector<float> { 20, 13, 4.5f }));
}

// One layout case: the control bounds and label, whether the label sits beside the switch, the
// expected socket centre and radius, and the expected label rect and alignment.
struct ToggleGeometry
{
    IRECT bounds;
    const char* label;
    bool beside;
    float cx, cy, ro;
    IRECT text; // empty: no text
    bool leftAligned;
};

// Lets gtest name a failing case readably, telling a null label apart from an empty one.
void PrintTo (const ToggleGeometry& c, std::ostream* os)
{
    *os << (c.label == nullptr ? "no label"
            : *c.label == 0    ? "empty label"
                               : c.label)
        << (c.beside ? " beside" : " above") << ", " << c.bounds.W() << " x " << c.bounds.H();
}

class SwitchLayout : public ButtonCanvas, public ::testing::WithParamInterface<ToggleGeometry>
{
};

TEST_P (SwitchLayout, PlacesTheLampAndLabel)
{
    const auto& c = GetParam();
    attach (new BrisvaleToggle (c.bounds, TestDelegate::kActive, c.label, "help", c.beside));
    draw();
    // The first fill circle is the socket; the second is the lamp, whose radius follows from the
    // socket's.
    const auto socket = mRec.CallsOf ("fillCircle").at (0);
    EXPECT_EQ (socket.mArgs, (std::vector<float> { c.cx, c.cy, c.ro }));
    EXPECT_FLOAT_EQ (mRec.CallsOf ("fillCircle").at (1).mArgs[2], c.ro - 2.5f) << "lamp radius (d - 5) / 2";
    morl3test::expectLabel (mRec.CallsOf ("text"), c.text, c.leftAligned);
}

// In the beside case the 14-wide switch sits at x 10 and the label starts 24 in, left-aligned. A
// null or empty label leaves no text and centres the switch in the whole bounds. In the 24-high
// case the label band is again 14 high, leaving a 10-high switch area: d = 8, ro = 4, centre y 5,
// lamp radius 1.5.
INSTANTIATE_TEST_SUITE_P (Layouts, SwitchLayout,
    ::testing::Values (
        ToggleGeometry { { 0, 0, 100, 20 }, "COMP", true, 10, 10, 7, { 24, 0, 100, 20 }, true },
        ToggleGeometry { { 0, 0, 40, 40 }, nullptr, false, 20, 20, 7, {}, false }, // centred in the whole
        ToggleGeometry { { 0, 0, 40, 40 }, "", true, 20, 20, 7, {}, false },
        ToggleGeometry { { 0, 0, 40, 24 }, "EQ", false, 20, 5, 4, { 0, 10, 40, 24 }, false }), // 0.8 x 10
    morl3test::CaseName {});

// Button drawing -----------------------------------------------------------------------------------

TEST_F (ButtonCanvas, PolarityButtonDrawsIdleAndActiveColoursWithItsTextSize)
{
    // Value 0 draws the idle colours and value 1 the active ones, with the text size given to the
    // constructor (12 here).
    auto& b = attach (new PolarityButton ({ 10, 10, 40, 30 }, TestDelegate::kActive, "Ø", "help", 12.f));
    b.SetValue (0.0);
    expectButton (draw(), { 10, 10, 40, 30 }, kIdle, "Ø", 12.f);
    b.SetValue (1.0);
    expectButton (draw(), { 10, 10, 40, 30 }, kActive, "Ø", 12.f);
}

TEST_F (ButtonCanvas, LinkButtonHasAnOrangeBorderWhenActive)
{
    // The button reads its colours from the DriveLink it points at, so flipping the flag between
    // frames changes the next drawing without touching the control.
    DriveLink link;
    link.setOn (false);
    attach (new DriveLinkButton ({ 0, 0, 40, 18 }, &link, "help"));
    expectButton (draw(), { 0, 0, 40, 18 }, kIdle, "LINK", 10.f);
    link.setOn (true);
    // Active link drawing uses the active fill and text but an orange border, the same colour as
    // the active text.
    auto activeLink = kActive;
    activeLink.border = IColor::RGB (210, 120, 40);
    expectButton (draw(), { 0, 0, 40, 18 }, activeLink, "LINK", 10.f);
}

TEST_F (ButtonCanvas, MeasurementButtonReadsDotsAndRedrawsEveryFrameWhileItsMeasurementRuns)
{
    std::atomic<bool> running { false };
    // The button watches the atomic flag through its pointer. The empty lambda is the start
    // action, unused because no click happens here.
    auto& b = attach (new GainStageButton (
        { 0, 0, 50, 18 }, &running, [] {}, "help", "AUTO"));
    // Idle: the label "AUTO" at size 11, and the control is clean again after its frame.
    expectButton (draw(), { 0, 0, 50, 18 }, kIdle, "AUTO", 11.f);
    EXPECT_FALSE (b.IsDirty());

    running = true;
    // While the flag is set, the button switches to the active colours and shows "..." in place of
    // its label.
    expectButton (draw(), { 0, 0, 50, 18 }, kActive, "...", 11.f);
    for (int frame = 0; frame < 3; ++frame)
    {
        // A running measurement leaves the button dirty after each frame, so it is drawn again on
        // every following frame.
        ASSERT_TRUE (b.IsDirty()) << "frame " << frame;
        mRec.Clear();
        mG.Frame();
        EXPECT_EQ (mRec.CallsOf ("text").at (0).mText, "...");
    }
    running = false; // the idle hook ends the measurement
    mRec.Clear();
    mG.Frame();
    EXPECT_EQ (mRec.CallsOf ("text").at (0).mText, "AUTO") << "the label is back on the first frame after";
    EXPECT_FALSE (b.IsDirty());
}

// Clicks in an open editor ---------------------------------------------------------------------------

namespace
{
// Opens an editor holding a switch, a polarity button, a measurement button, two link buttons on
// one shared DriveLink (the second without help text) and the status bar. The graphics clock reads
// mNow, so the tests control how far apart presses are.
class ButtonEditor : public morl3test::OpenEditorTest<TestDelegate>
{
protected:
    void SetUp() override
    {
        openEditor (
            [this] (IGraphics* g)
            {
                g->EnableMouseOver (true);
                g->SetClock ([this] { return mNow; });
                mToggle = g->AttachControl (new BrisvaleToggle (
                    { 0, 0, 40, 40 }, TestDelegate::kActive, "EXP", "Expander on or off", false));
                mPolarity = g->AttachControl (new PolarityButton (
                    { 100, 0, 130, 20 }, TestDelegate::kActive, "Ø", "Inverts the input", 13.f));
                mAuto = g->AttachControl (new GainStageButton (
                    { 200, 0, 250, 18 }, &mMeasuring,
                    [this]
                    {
                        // Stands in for a real measurement start: counts each start and raises the
                        // flag the button watches, which stays up until a test clears it.
                        ++mStarts;
                        mMeasuring = true;
                    },
                    "Measures the input level", "AUTO"));
                mLink = g->AttachControl (
                    new DriveLinkButton ({ 300, 0, 340, 18 }, &mDriveLink, "Links makeup to drive"));
                mSilent = g->AttachControl (new DriveLinkButton ({ 400, 0, 440, 18 }, &mDriveLink, nullptr));
                mBar = static_cast<StatusBarControl*> (
                    g->AttachControl (new StatusBarControl ({ 0, 630, 680, 650 }), kCtrlTagStatusBar));
            });
        mG->Frame(); // every control clean, so a redraw request shows
        // Dropping the opening frame's events means each test's summary counts only its own
        // gestures.
        mDelegate.mEvents.clear();
    }

    /// A press and release at the centre, a second after the last one (no double-click).
    void click (IControl* c, IMouseMod mod = { true })
    {
        // Moves the clock a full second on so two calls never read as a double-click; tests step
        // it back to make one.
        mNow += 1.0;
        const IRECT r = c->GetRECT();
        mG->OnMouseDown (r.MW(), r.MH(), mod);
        mG->OnMouseUp (r.MW(), r.MH(), mod);
    }

    double mNow = 0.0;
    std::atomic<bool> mMeasuring { false };
    int mStarts = 0;
    DriveLink mDriveLink; // on, as in a new instance
    IControl *mToggle = nullptr, *mPolarity = nullptr, *mAuto = nullptr, *mLink = nullptr, *mSilent = nullptr;
    StatusBarControl* mBar = nullptr;
};

class OnOffControl : public ButtonEditor, public ::testing::WithParamInterface<int>
{
protected:
    // Case 0 is the switch and case 1 the polarity button, both bound to kActive.
    IControl* control() { return GetParam() == 0 ? mToggle : mPolarity; }
};
} // namespace

TEST_P (OnOffControl, LeftClickFlipsTheParameterInOneHostGesture)
{
    // The parameter defaults to on, and the control shows that on opening.
    ASSERT_EQ (control()->GetValue(), 1.0) << "the parameter's default reached the slot";
    click (control());
    EXPECT_EQ (control()->GetValue(), 0.0);
    EXPECT_FALSE (mDelegate.GetParam (TestDelegate::kActive)->Bool());
    // Exactly one gesture reaches the host, and its value event (index 1) carries the new value.
    EXPECT_EQ (mDelegate.Summary(), "begin 2, value 2, end 2");
    EXPECT_EQ (mDelegate.mEvents[1].value, 0.0);
    // The flip also asks for a redraw.
    EXPECT_TRUE (control()->IsDirty());

    mDelegate.mEvents.clear();
    click (control());
    EXPECT_EQ (control()->GetValue(), 1.0);
    EXPECT_EQ (mDelegate.Summary(), "begin 2, value 2, end 2");
    EXPECT_EQ (mDelegate.mEvents[1].value, 1.0);
}

TEST_P (OnOffControl, RightOrOtherClicksDoNotFlipIt)
{
    // The mod sets right and not left. A right click opens the host's menu for the bound parameter
    // and leaves the value alone.
    click (control(), { false, true });
    EXPECT_EQ (control()->GetValue(), 1.0);
    EXPECT_EQ (mDelegate.mContextMenus.size(), 1u) << "the host's parameter menu instead";
    // With no button flag set at all, the press neither flips the value nor reaches the host.
    control()->OnMouseDown (5, 5, {}); // neither left nor right, straight from the framework
    EXPECT_EQ (control()->GetValue(), 1.0);
    EXPECT_TRUE (mDelegate.mEvents.empty());
}

TEST_P (OnOffControl, ShowsItsHelpTextWhileTheMouseIsOverIt)
{
    const IRECT r = control()->GetRECT();
    mG->OnMouseMove (r.MW(), r.MH(), {});
    // Hovering shows the control's own help, and moving over empty panel clears the bar.
    EXPECT_EQ (mBar->message(), GetParam() == 0 ? "Expander on or off" : "Inverts the input");
    mG->OnMouseMove (600, 300, {});
    EXPECT_EQ (mBar->message(), "");
}

INSTANTIATE_TEST_SUITE_P (SwitchAndPolarity, OnOffControl, ::testing::Values (0, 1),
    [] (const auto& info) { return info.param == 0 ? "Switch" : "PolarityButton"; });

TEST_F (ButtonEditor, MeasurementButtonStartsOnceWithAnyButtonAndIgnoresClicksWhileRunning)
{
    click (mAuto, { false, true }); // no parameter, so a right press reaches the button
    EXPECT_EQ (mStarts, 1);
    EXPECT_TRUE (mAuto->IsDirty());
    // While the flag is up, left presses and quick second presses are ignored, so the start count
    // stays at 1.
    click (mAuto);
    mNow -= 1.0; // and a quick second press, which the framework passes on as a press too
    click (mAuto);
    EXPECT_EQ (mStarts, 1);
    mMeasuring = false;
    // Once the measurement has ended, the next press starts it again.
    click (mAuto);
    EXPECT_EQ (mStarts, 2);
    // The button has no parameter, so nothing reaches the host: no gesture and no menu.
    EXPECT_TRUE (mDelegate.mEvents.empty());
    EXPECT_TRUE (mDelegate.mContextMenus.empty());
}

TEST_F (ButtonEditor, LinkButtonFlipsThePlugInsFlagOnEveryClickAndTellsTheHostNothing)
{
    // Any mouse button flips the flag. Left then right returns it to on.
    click (mLink);
    EXPECT_FALSE (mDriveLink.on());
    click (mLink, { false, true });
    EXPECT_TRUE (mDriveLink.on());
    click (mLink);
    mNow -= 1.0; // a double-click is two clicks
    click (mLink);
    // Four flips in all: off, on, off, on.
    EXPECT_TRUE (mDriveLink.on());
    EXPECT_TRUE (mDelegate.mEvents.empty());
}

// The DriveLink belongs to the fixture and outlives the editor, so a reopened editor must draw the
// link button from the kept state.
TEST_F (ButtonEditor, LinkButtonShowsTheKeptStateAfterTheEditorIsReopened)
{
    click (mLink);
    ASSERT_FALSE (mDriveLink.on());
    CloseEditor (mDelegate, std::move (mG));
    mG = OpenEditor (mDelegate);
    mRec.Clear();
    mG->Frame();
    bool found = false;
    // Finds the border the link button drew by its rect among all rounded-rect outlines.
    for (const auto& c : mRec.CallsOf ("drawRoundRect"))
        if (c.mRect == mLink->GetRECT())
        {
            found = true;
            EXPECT_EQ (c.mColor, IColor::RGB (42, 42, 44)) << "idle border: the link is off";
        }
    EXPECT_TRUE (found);
}

TEST_F (ButtonEditor, ButtonsShowTheirHelpTextAndOneWithoutLeavesTheBarAlone)
{
    // Each point lies inside one button's rect: 225 is in the measurement button, 320 in the first
    // link button, 420 in the silent one, and 500 in none.
    mG->OnMouseMove (225, 9, {});
    EXPECT_EQ (mBar->message(), "Measures the input level");
    mG->OnMouseMove (320, 9, {});
    EXPECT_EQ (mBar->message(), "Links makeup to drive");
    mG->OnMouseMove (500, 9, {});
    EXPECT_EQ (mBar->message(), "");
    // A message set from outside stays while the pointer is over a button with no help text.
    setStatusMessage (mG.get(), "Update available");
    mG->OnMouseMove (420, 9, {});
    EXPECT_EQ (mBar->message(), "Update available");
    mG->OnMouseMove (500, 9, {});
    EXPECT_EQ (mBar->message(), "") << "its mouse-out still clears the bar";
}

// Gallery --------------------------------------------------------------------------------------------

namespace
{
// Where the gallery PNG is written.
std::filesystem::path pngDir()
{
    return morl3test::editorPngDir();
}

} // namespace

// Draws at scale 2, so every sampled pixel uses twice the layout coordinate.
TEST (InputControlGallery, RendersEveryControlAndStateToAPng)
{
    TestDelegate dlg;
    IGraphics g (dlg, 400, 180, 60, 2.f);
    g.SetResourcePath (morl3test::editorFontDir());
    ASSERT_TRUE (g.LoadFont ("Roboto-Regular", "Roboto-Regular.ttf"));
    g.AttachPanelBackground (IColor::RGB (20, 20, 22));
    g.EnableMouseOver (true);

    // Four knobs at 60-pixel steps show the knob at four positions.
    const float values[] = { 0.f, 0.3f, 0.75f, 1.f };
    for (int i = 0; i < 4; ++i)
        g.AttachControl (new BrisvaleKnob ({ 10.f + 60.f * float (i), 10, 60.f + 60.f * float (i), 74 },
                             TestDelegate::kGain, "GAIN", "help", kLabelBelow, 0.f, false))
            ->SetValue (values[i]);
    auto* disabled = g.AttachControl (
        new BrisvaleKnob ({ 250, 10, 300, 74 }, TestDelegate::kMix, "MIX", "help", kLabelBelow, 0.f, false));
    disabled->SetValue (0.6);
    dlg.GetParam (TestDelegate::kMix)->Set (50.0);
    // A disabled knob next to a knob with its label on the right, so both looks are in the
    // picture.
    disabled->SetDisabled (true);
    g.AttachControl (
         new BrisvaleKnob ({ 310, 10, 395, 50 }, TestDelegate::kMix, "MIX", "help", kLabelRight, 45.f, false))
        ->SetValue (0.5);

    g.AttachControl (new BrisvaleToggle ({ 10, 90, 50, 130 }, TestDelegate::kActive, "EXP", "help", false))
        ->SetValue (1.0);
    g.AttachControl (new BrisvaleToggle ({ 60, 90, 100, 130 }, TestDelegate::kActive, "COMP", "help", false))
        ->SetValue (0.0);
    g.AttachControl (new BrisvaleToggle ({ 110, 100, 180, 120 }, TestDelegate::kActive, "EQ", "help", true))
        ->SetValue (1.0);
    g.AttachControl (new PolarityButton ({ 190, 100, 218, 118 }, TestDelegate::kActive, "Ø", "help", 13.f))
        ->SetValue (0.0);
    g.AttachControl (new PolarityButton ({ 224, 100, 252, 118 }, TestDelegate::kActive, "Ø", "help", 13.f))
        ->SetValue (1.0);
    // One measurement button shows idle ("AUTO") and one running ("..."), set by the flags they
    // watch.
    std::atomic<bool> idle { false }, running { true };
    g.AttachControl (new GainStageButton (
        { 260, 100, 305, 118 }, &idle, [] {}, "help", "AUTO"));
    g.AttachControl (new GainStageButton (
        { 310, 100, 355, 118 }, &running, [] {}, "help", "MATCH"));
    DriveLink linkOn, linkOff;
    linkOff.setOn (false);
    g.AttachControl (new DriveLinkButton ({ 260, 130, 305, 148 }, &linkOn, "help"));
    g.AttachControl (new DriveLinkButton ({ 310, 130, 355, 148 }, &linkOff, "help"));
    g.OnMouseMove (335 * 2, 30 * 2, {}); // view pixels: the last knob shows its value

    g.Frame();
    const auto* cairo = g.GetCairoBackend();
    ASSERT_TRUE (cairo->WritePNG ((pngDir() / "input-controls@2x.png").string()));
    // Pixels read as 0xAARRGGBB: the masks below take red from bits 16 to 23 and green from bits 8
    // to 15.
    EXPECT_EQ (cairo->PixelAt (38 * 2, 32 * 2), 0xFF1C1C20u) << "knob body, away from the pointer";
    // The lit switch spans y 90 to 130, and its 26-high switch area puts the lamp centre at (30,
    // 90 + 13).
    const auto lamp = cairo->PixelAt (30 * 2, 103 * 2);
    EXPECT_GE ((lamp >> 16) & 0xFF, 240u) << "lit lamp centre: bright red";
    EXPECT_LE ((lamp >> 8) & 0xFF, 90u);
    // The dark lamp colour (42, 16, 16), as in the dark switch test.
    EXPECT_EQ (cairo->PixelAt (80 * 2, 103 * 2), 0xFF2A1010u) << "dark lamp";
    // Both points lie just inside the two polarity buttons and read the idle and active fills of
    // kIdle and kActive.
    EXPECT_EQ (cairo->PixelAt (192 * 2, 102 * 2), 0xFF19191Bu) << "idle button fill";
    EXPECT_EQ (cairo->PixelAt (226 * 2, 102 * 2), 0xFF261C0Eu) << "active button fill";
}
