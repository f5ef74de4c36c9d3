// SPDX-License-Identifier: GPL-3.0-or-later
// The drive strip: what it draws from "Drive Active" and "Drive Mode", which click edits which
// parameter (one host gesture each), the hover help per zone, and a gallery PNG.
#include "DriveStripControl.h"
#include "EditorTestSupport.h"
#include "StatusBarControl.h"

#include "igraphics/CairoBackend.h"
#include "igraphics/EditorSession.h"
#include "igraphics/RecorderBackend.h"
#include "plugin/Parameters.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace BrisvaleAudio;
using namespace iplug::igraphics;
using morl3test::PluginParamsDelegate;
using Event = PluginParamsDelegate::Event;

namespace
{
// The drive row as the layout places it: switch zone 20…80, divider at 84, buttons from 90, cy = 420.
constexpr IRECT kStrip { 20, 400, 660, 440 };
// The divider line's x; the switch zone ends before it, so a click at x 79.9 toggles the switch
// and a click at x 80 edits nothing.
constexpr float kDivider = 84.f;
constexpr float kModeX = 90.f;
// The vertical middle of kStrip (400…440); the lamp, the label and every button are centred on it.
constexpr float kCy = 420.f;

/// The real parameters, and a host that offers its context menus.
struct DriveDelegate : PluginParamsDelegate
{
    // The right-click test depends on this flag: it expects a host menu request for kDriveActive
    // rather than a local action.
    DriveDelegate() { mHostOffersMenus = true; }
};

// An open editor with the strip and a status bar.
class DriveStrip : public morl3test::OpenEditorTest<DriveDelegate>
{
protected:
    // The setup builds the editor through openEditor's callback, renders one frame, then clears
    // the recorded events, so each test starts with an empty host event list.
    void SetUp() override
    {
        openEditor (
            [this] (IGraphics* g)
            {
                g->SetResourcePath (morl3test::editorFontDir());
                g->LoadFont ("Roboto-Regular", "Roboto-Regular.ttf");
                g->EnableMouseOver (true);
                // Hands the double-click clock to mNow, so a test decides whether two presses
                // count as a double-click by how far it advances mNow.
                g->SetClock ([this] { return mNow; });
                mStrip = static_cast<DriveStripControl*> (
                    g->AttachControl (new DriveStripControl (kStrip, kDivider, kModeX)));
                // The hover test reads this bar's message, so the strip's hover help has to reach
                // the control attached under kCtrlTagStatusBar.
                mBar = static_cast<StatusBarControl*> (
                    g->AttachControl (new StatusBarControl ({ 0, 630, 680, 650 }), kCtrlTagStatusBar));
            });
        mG->Frame();
        mDelegate.mEvents.clear();
    }

    /// A press and release, a second after the last one (no double-click).
    void click (float x, float y, IMouseMod mod = { true })
    {
        // Advancing a whole second per click keeps any two click() calls from forming a
        // double-click; the double-click test adds only 0.1 on purpose.
        mNow += 1.0;
        mG->OnMouseDown (x, y, mod);
        mG->OnMouseUp (x, y, mod);
    }

    /// The strip's calls of the next frame.
    std::vector<DrawCall> draw()
    {
        // Clears the recorder and forces the strip to repaint, so the next frame redraws it even
        // when no parameter changed.
        mRec.Clear();
        mStrip->SetDirty (false);
        mG->Frame();
        std::vector<DrawCall> out;
        // Frame-level calls are dropped, and so is every call drawn in exactly the status bar's
        // rectangle, so only the strip's own calls remain.
        for (const auto& c : morl3test::withoutFrameCalls (mRec.Calls()))
            if (c.mRect != mBar->GetRECT())
                out.push_back (c);
        return out;
    }

    // Dereferences without a check, so it assumes the delegate has that index; the delegates with
    // missing parameters are never read through this helper.
    iplug::IParam& param (int idx) { return *mDelegate.GetParam (idx); }

    double mNow = 0.0;
    DriveStripControl* mStrip = nullptr;
    StatusBarControl* mBar = nullptr;
};

// Button k is 54 wide on a 58 pitch, leaving a 4-point gap, and 20 high around kCy; for k = 2, l =
// 90 + 116 = 206, which gives 206…260 × 410…430.
IRECT modeRect (int k)
{
    const float l = kModeX + 58.f * float (k);
    return { l, kCy - 10.f, l + 54.f, kCy + 10.f };
}

// Border colours of an unselected and a selected mode button; the later tests count selected
// buttons by this active colour.
const IColor kIdleBorder = IColor::RGB (42, 42, 44);
const IColor kActiveBorder = IColor::RGB (90, 54, 16);
} // namespace

// Drawing --------------------------------------------------------------------------------------------

TEST_F (DriveStrip, DrawsPanelDarkLampLabelDividerAndFourButtonsWithTheDefaultModeActive)
{
    const auto calls = draw(); // defaults: drive off, TUBE
    // 7 calls for the panel (fill, border), the lamp (socket, ring, lamp), the label and the
    // divider, then 3 per button (fill, border, text): 7 + 12 = 19.
    ASSERT_EQ (calls.size(), 7u + 4u * 3u);

    EXPECT_EQ (calls[0].mOp, "fillRoundRect");
    EXPECT_EQ (calls[0].mRect, kStrip);
    EXPECT_EQ (calls[0].mColor, IColor::RGB (22, 22, 24));
    EXPECT_EQ (calls[0].mArgs, (std::vector<float> { 3 }));
    EXPECT_EQ (calls[1].mOp, "drawRoundRect");
    EXPECT_EQ (calls[1].mColor, IColor::RGB (40, 40, 44));
    EXPECT_EQ (calls[1].mArgs, (std::vector<float> { 3, 0.5f }));

    // The lamp centre x 34 sits 14 right of the strip's left edge 20; the gallery's x 24 on a
    // strip starting at 10 uses the same offset.
    EXPECT_EQ (calls[2].mOp, "fillCircle");
    EXPECT_EQ (calls[2].mColor, IColor::RGB (10, 10, 12)) << "socket first: no glow while off";
    EXPECT_EQ (calls[2].mArgs, (std::vector<float> { 34, kCy, 4.55f }));
    EXPECT_EQ (calls[3].mOp, "drawCircle");
    EXPECT_EQ (calls[3].mColor, IColor::RGB (64, 64, 72));
    EXPECT_EQ (calls[3].mArgs, (std::vector<float> { 34, kCy, 4.55f, 1 }));
    EXPECT_EQ (calls[4].mOp, "fillCircle");
    EXPECT_EQ (calls[4].mColor, IColor::RGB (42, 16, 16));
    EXPECT_EQ (calls[4].mArgs, (std::vector<float> { 34, kCy, 3.5f }));

    EXPECT_EQ (calls[5].mOp, "text");
    EXPECT_EQ (calls[5].mText, "SAT");
    // The label fills the space between the lamp (x 42) and the end of the switch zone (x 78), 14
    // high around kCy.
    EXPECT_EQ (calls[5].mRect, IRECT (42, kCy - 7, 78, kCy + 7));
    EXPECT_EQ (calls[5].mArgs.at (0), 42.f) << "aligned left";
    EXPECT_EQ (calls[5].mSize, 13.f);
    EXPECT_EQ (calls[5].mColor, IColor::RGB (180, 180, 180));
    EXPECT_EQ (calls[5].mFont, "Roboto-Regular");

    EXPECT_EQ (calls[6].mOp, "drawLine");
    EXPECT_EQ (calls[6].mColor, IColor::RGB (42, 42, 46));
    // The divider runs 7 inside the strip's top and bottom: 400 + 7 = 407 and 440 − 7 = 433.
    EXPECT_EQ (calls[6].mArgs, (std::vector<float> { kDivider, 407, kDivider, 433, 1 }));

    const char* names[] = { "TUBE", "TAPE", "JFET", "BJT" };
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE (names[k]);
        // Button k's three calls start at index 7 + 3k: fill, border, then text.
        const auto* b = &calls[7u + 3u * unsigned (k)];
        EXPECT_EQ (b[0].mOp, "fillRoundRect");
        EXPECT_EQ (b[0].mRect, modeRect (k));
        // With the default mode 0, only TUBE gets the active fill, border and text colours.
        EXPECT_EQ (b[0].mColor, k == 0 ? IColor::RGB (38, 28, 14) : IColor::RGB (25, 25, 27));
        EXPECT_EQ (b[1].mColor, k == 0 ? kActiveBorder : kIdleBorder);
        EXPECT_EQ (b[2].mText, names[k]);
        EXPECT_EQ (b[2].mRect, modeRect (k));
        EXPECT_EQ (b[2].mSize, 13.f);
        EXPECT_EQ (b[2].mColor, k == 0 ? IColor::RGB (210, 120, 40) : IColor::RGB (80, 80, 85));
    }
}

TEST_F (DriveStrip, LitLampDrawsGlowUnderSocketThenGradientLampAndHighlight)
{
    param (kDriveActive).Set (1.0);
    const auto calls = draw();
    ASSERT_GE (calls.size(), 7u);
    // A lit lamp draws a translucent glow (radius 6.3) before the socket, so every later call
    // moves down two places and the label lands at index 7 instead of 5.
    EXPECT_EQ (calls[2].mOp, "fillCircle");
    EXPECT_EQ (calls[2].mColor, IColor::RGBA (204, 34, 34, 64));
    EXPECT_EQ (calls[2].mArgs, (std::vector<float> { 34, kCy, 6.3f }));
    EXPECT_EQ (calls[3].mColor, IColor::RGB (10, 10, 12));
    EXPECT_EQ (calls[4].mOp, "drawCircle");

    const auto& lamp = calls[5];
    EXPECT_EQ (lamp.mArgs, (std::vector<float> { 34, kCy, 3.5f }));
    ASSERT_EQ (lamp.mPattern.mType, EPatternType::Radial);
    EXPECT_EQ (lamp.mPattern.mCX, 34.f);
    EXPECT_EQ (lamp.mPattern.mCY, kCy);
    EXPECT_EQ (lamp.mPattern.mRadius, 3.5f);
    ASSERT_EQ (lamp.mPattern.mStops.size(), 2u);
    EXPECT_EQ (lamp.mPattern.mStops[0].mColor, IColor::RGB (255, 85, 85));
    EXPECT_EQ (lamp.mPattern.mStops[1].mColor, IColor::RGB (153, 17, 17));

    EXPECT_EQ (calls[6].mColor, IColor::RGBA (255, 255, 255, 76));
    // The highlight sits up-left of the lamp centre, offset by (−0.98, −1.33), with radius 0.7.
    EXPECT_FLOAT_EQ (calls[6].mArgs[0], 34.f - 0.98f);
    EXPECT_FLOAT_EQ (calls[6].mArgs[1], kCy - 1.33f);
    EXPECT_FLOAT_EQ (calls[6].mArgs[2], 0.7f);
    EXPECT_EQ (calls[7].mText, "SAT");
}

TEST_F (DriveStrip, ShowsHostAutomationOfBothParametersOnTheNextFrame)
{
    param (kDriveActive).Set (1.0);
    // SetParameterValueToUI is how the host's change reaches the strip; the dirty check after both
    // calls shows that the strip asks for a repaint.
    SendParameterValueToUI (mDelegate, kDriveActive);
    param (kDriveMode).Set (3.0);
    SendParameterValueToUI (mDelegate, kDriveMode);
    EXPECT_TRUE (mStrip->IsDirty());

    mRec.Clear();
    mG->Frame();
    const auto borders = mRec.CallsOf ("drawRoundRect");
    ASSERT_EQ (borders.size(), 5u) << "panel and four buttons";
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (borders[std::size_t (k) + 1].mColor, k == 3 ? kActiveBorder : kIdleBorder) << k;
    EXPECT_EQ (mRec.CallsOf ("fillCircle").at (0).mColor, IColor::RGBA (204, 34, 34, 64)) << "glow: lit";
}

// Clicks ---------------------------------------------------------------------------------------------

namespace
{
// One click position, the parameter it should edit (or −1), and the normalised value expected in
// the single gesture.
struct ClickCase
{
    const char* what;
    float x, y;
    int param; // -1: the click edits nothing
    double normalised;
};

// Lets GoogleTest print a failing case by its description and coordinates instead of raw bytes.
void PrintTo (const ClickCase& c, std::ostream* os)
{
    *os << c.what << " (" << c.x << ", " << c.y << ")";
}

class DriveStripClick : public DriveStrip, public ::testing::WithParamInterface<ClickCase>
{
};
} // namespace

// Each case starts from the defaults (off, TUBE), so the switch sends 1.0, and mode k sends k/3 on
// the four-step parameter, even mode 0, which is already selected.
TEST_P (DriveStripClick, EditsOneParameterInOneGestureOrNothing)
{
    const auto& c = GetParam();
    click (c.x, c.y);
    if (c.param < 0)
    {
        EXPECT_TRUE (mDelegate.mEvents.empty());
        EXPECT_FALSE (param (kDriveActive).Bool());
        EXPECT_EQ (param (kDriveMode).Int(), 0);
        return;
    }
    EXPECT_EQ (mDelegate.mEvents,
        (std::vector<Event> {
            { "begin", c.param, 0 }, { "value", c.param, c.normalised }, { "end", c.param, 0 } }));
    EXPECT_TRUE (mStrip->IsDirty());
}

// Edges: the switch zone takes the strip's full height but stops before x 80; a button includes
// its left and top edges but not its right or bottom edges; the band above the buttons (y 408) and
// the 4-point gaps hit nothing.
INSTANTIATE_TEST_SUITE_P (Zones, DriveStripClick,
    ::testing::Values (ClickCase { "switch", 40, kCy, kDriveActive, 1.0 },
        ClickCase { "switch zone's right end", 20 + 59.9f, kCy, kDriveActive, 1.0 },
        ClickCase { "switch zone at the top", 21, 401, kDriveActive, 1.0 },
        ClickCase { "just past the switch zone", 80, kCy, -1, 0 },
        ClickCase { "mode 0 left top corner", kModeX, kCy - 10, kDriveMode, 0.0 },
        ClickCase { "mode 1", kModeX + 58 + 27, kCy, kDriveMode, 1.0 / 3.0 },
        ClickCase { "mode 2", kModeX + 116 + 27, kCy, kDriveMode, 2.0 / 3.0 },
        ClickCase { "mode 3 just inside right bottom", kModeX + 174 + 53.9f, kCy + 9.9f, kDriveMode, 1.0 },
        ClickCase { "mode 0 right edge", kModeX + 54, kCy, -1, 0 },
        ClickCase { "gap between modes 1 and 2", kModeX + 58 + 56, kCy, -1, 0 },
        ClickCase { "mode 2 bottom edge", kModeX + 116 + 27, kCy + 10, -1, 0 },
        ClickCase { "2 points above mode 2", kModeX + 116 + 27, kCy - 12, -1, 0 },
        ClickCase { "right of the last button", 600, kCy, -1, 0 }),
    [] (const auto& info)
    {
        // GoogleTest allows only letters, digits and underscores in test names, so every other
        // character of the description becomes '_'.
        std::string name;
        for (const char* p = info.param.what; *p != '\0'; ++p)
            name += std::isalnum (static_cast<unsigned char> (*p)) ? *p : '_';
        return name;
    });

TEST_F (DriveStrip, SwitchFlipsDriveActiveBothWaysAndTheLampFollows)
{
    click (40, kCy);
    EXPECT_TRUE (param (kDriveActive).Bool());
    EXPECT_EQ (draw().at (2).mColor, IColor::RGBA (204, 34, 34, 64)) << "lit after the first click";
    // Clearing here leaves only the second click's gesture, which has to carry the normalised
    // value 0 for off.
    mDelegate.mEvents.clear();
    click (40, kCy);
    EXPECT_FALSE (param (kDriveActive).Bool());
    EXPECT_EQ (mDelegate.mEvents,
        (std::vector<Event> {
            { "begin", kDriveActive, 0 }, { "value", kDriveActive, 0 }, { "end", kDriveActive, 0 } }));
}

TEST_F (DriveStrip, ModeClickSelectsThatModeAndTheSelectedOneAgainSendsItAgain)
{
    click (kModeX + 116 + 27, kCy);
    EXPECT_EQ (param (kDriveMode).Int(), 2) << "JFET";
    EXPECT_FALSE (param (kDriveActive).Bool()) << "a mode click leaves the switch alone";
    auto borders = draw();
    // Index 7 + 3·2 + 1 = 14 is the JFET border; index 8 is TUBE's border, now idle.
    EXPECT_EQ (borders.at (7u + 3u * 2u + 1u).mColor, kActiveBorder);
    EXPECT_EQ (borders.at (7u + 1u).mColor, kIdleBorder);

    mDelegate.mEvents.clear();
    // A click on the mode already selected still sends a full gesture with the same value rather
    // than nothing.
    click (kModeX + 116 + 27, kCy);
    EXPECT_EQ (mDelegate.mEvents,
        (std::vector<Event> {
            { "begin", kDriveMode, 0 }, { "value", kDriveMode, 2.0 / 3.0 }, { "end", kDriveMode, 0 } }));
    EXPECT_EQ (param (kDriveMode).Int(), 2);
}

TEST_F (DriveStrip, ClickNeverOpensAGestureOnTheParameterItDoesNotEdit)
{
    // The framework would otherwise bracket the whole press with gestures on both bound parameters.
    mG->OnMouseDown (40, kCy, { true });
    // The whole begin/value/end is sent on the press, before any release reaches the control.
    EXPECT_EQ (mDelegate.mEvents.size(), 3u) << "complete before the release";
    mG->OnMouseUp (40, kCy, { true });
    // Advanced by hand because raw presses are used here instead of click(), and the second press
    // must not be a double-click.
    mNow += 1.0;
    // x 262 lies between button 2 (206…260) and button 3 (264…318).
    mG->OnMouseDown (262, kCy, { true }); // between buttons 2 and 3
    mG->OnMouseUp (262, kCy, { true });
    for (const auto& e : mDelegate.mEvents)
        EXPECT_EQ (e.param, kDriveActive) << e;
    EXPECT_EQ (mDelegate.mEvents.size(), 3u);
}

TEST_F (DriveStrip, AnyMouseButtonThatReachesTheControlActs)
{
    // Called on the control directly, bypassing the graphics layer; an empty modifier still
    // toggles the switch.
    mStrip->OnMouseDown (40, kCy, {}); // neither left nor right, straight from the framework
    EXPECT_TRUE (param (kDriveActive).Bool());
    // A right-button press delivered straight to the control selects mode 1, while through mG the
    // same press asks the host for a menu instead.
    mStrip->OnMouseDown (kModeX + 58, kCy, { false, true });
    EXPECT_EQ (param (kDriveMode).Int(), 1);
}

TEST_F (DriveStrip, RightClickAsksTheHostForTheDriveActiveMenu)
{
    click (kModeX + 58, kCy, { false, true });
    // The request names kDriveActive, the strip's first bound parameter, even though the pointer
    // is over a mode button.
    EXPECT_EQ (mDelegate.contextMenuParams(), (std::vector<int> { kDriveActive }));
    EXPECT_TRUE (mDelegate.mEvents.empty());
    EXPECT_EQ (param (kDriveMode).Int(), 0);
}

namespace
{
// One double-click position, the parameter both presses edit (−1 for none), the normalised values
// sent in order, and the plain values expected afterwards.
struct DoubleClickCase
{
    const char* what;
    float x;
    int param; // the one parameter both presses edit
    std::vector<double> values; // normalised, first press then second
    double active, mode; // plain values afterwards
};

void PrintTo (const DoubleClickCase& c, std::ostream* os)
{
    *os << c.what;
}

class DriveStripDoubleClick : public DriveStrip, public ::testing::WithParamInterface<DoubleClickCase>
{
};
} // namespace

TEST_P (DriveStripDoubleClick, ActsAsOneMoreClickOnTheZoneUnderThePointer)
{
    const auto& c = GetParam();
    // Starting from BJT shows that a double-click on JFET resends 2/3 twice and that a
    // double-click on empty space leaves mode 3 alone.
    param (kDriveMode).Set (3.0); // BJT
    click (c.x, kCy);
    // 0.1 s after the first press, unlike click()'s full second, so this press arrives as a
    // double-click.
    mNow += 0.1; // a quick second press
    mG->OnMouseDown (c.x, kCy, { true });
    mG->OnMouseUp (c.x, kCy, { true });
    std::vector<Event> expected;
    for (double v : c.values)
        expected.insert (
            expected.end(), { { "begin", c.param, 0 }, { "value", c.param, v }, { "end", c.param, 0 } });
    EXPECT_EQ (mDelegate.mEvents, expected);
    EXPECT_EQ (param (kDriveActive).Value(), c.active);
    EXPECT_EQ (param (kDriveMode).Value(), c.mode);
}

INSTANTIATE_TEST_SUITE_P (Zones, DriveStripDoubleClick,
    ::testing::Values (DoubleClickCase { "SAT", 40, kDriveActive, { 1.0, 0.0 }, 0.0, 3.0 },
        DoubleClickCase { "JFET", kModeX + 116 + 27, kDriveMode, { 2.0 / 3.0, 2.0 / 3.0 }, 0.0, 2.0 },
        DoubleClickCase { "NoZone", 600, -1, {}, 0.0, 3.0 }),
    [] (const auto& info) { return std::string (info.param.what); });

// Hover help -----------------------------------------------------------------------------------------

TEST_F (DriveStrip, HoverTextFollowsTheMouseAcrossTheZones)
{
    // (30, 402) lies in the switch zone near the strip's top edge.
    mG->OnMouseMove (30, 402, {});
    EXPECT_EQ (mBar->message(), "Enables the saturation stage in the signal chain");
    const char* descriptions[] = {
        "TUBE: 12AX7 triode polynomial model — asymmetric, even-harmonic warmth",
        "TAPE: Poletti asymmetric hyperbolic model — push-pull tape saturation, even-harmonic warmth",
        "JFET: N-channel square-law saturation — asymmetric, transistor-style bite",
        "BJT: BC548B WDF circuit model — half-wave Class B clipping, frequency-dependent emitter bypass",
    };
    for (int k = 0; k < 4; ++k)
    {
        const IRECT r = modeRect (k);
        mG->OnMouseMove (r.MW(), r.MH(), {});
        EXPECT_EQ (mBar->message(), descriptions[k]) << k;
        // Two points right of a button's right edge, inside the 4-point gap, clears the message.
        mG->OnMouseMove (r.R + 2, r.MH(), {}); // the gap after it
        EXPECT_EQ (mBar->message(), "") << "gap after " << k;
    }
    // Moves into the switch zone first, so the next move checks that leaving it for the band above
    // the buttons clears the switch's help.
    mG->OnMouseMove (30, kCy, {});
    mG->OnMouseMove (kModeX + 10, kCy - 12, {}); // above the button band
    EXPECT_EQ (mBar->message(), "");
    mG->OnMouseMove (kModeX + 10, kCy, {});
    ASSERT_NE (mBar->message(), "");
    mG->OnMouseMove (300, 300, {}); // off the strip
    EXPECT_EQ (mBar->message(), "");
}

// Parameters the strip cannot show ----------------------------------------------------------------------

namespace
{
/// The real table, but "Drive Mode" can hold values beyond the four models (as a newer table could).
class WideModeDelegate : public DriveDelegate
{
public:
    // Replaces "Drive Mode" with an integer parameter ranging from −2 to 9, so values outside the
    // four buttons' 0…3 can be stored.
    WideModeDelegate() { mWideMode.InitInt ("Drive Mode", 0, -2, 9); }
    // Both overloads have to redirect, so const and non-const lookups of kDriveMode return the
    // same wide parameter.
    iplug::IParam* GetParam (int i) override
    {
        return i == kDriveMode ? &mWideMode : DriveDelegate::GetParam (i);
    }
    const iplug::IParam* GetParam (int i) const override
    {
        return i == kDriveMode ? &mWideMode : DriveDelegate::GetParam (i);
    }
    iplug::IParam mWideMode;
};

/// Only the first few parameters: the strip's two are missing.
class ShortDelegate : public DriveDelegate
{
public:
    iplug::IParam* GetParam (int i) override
    {
        // Every index from kDriveActive upward reads as null, so the strip's parameters are
        // absent, and NParams agrees.
        return i < kDriveActive ? DriveDelegate::GetParam (i) : nullptr;
    }
    const iplug::IParam* GetParam (int i) const override
    {
        return i < kDriveActive ? DriveDelegate::GetParam (i) : nullptr;
    }
    int NParams() const override { return kDriveActive; }
};

template <typename D> std::vector<DrawCall> drawAlone (D& dlg, RecorderBackend& rec)
{
    // A separate graphics instance with only the strip attached, so the delegate type is the only
    // thing that differs between calls.
    IGraphics g (dlg, 680, 650, 60, 1.f, &rec);
    auto* strip = g.AttachControl (new DriveStripControl (kStrip, kDivider, kModeX));
    rec.Clear();
    g.Frame();
    // The presses come after the frame, so the returned calls show the values set before
    // drawAlone; the presses only exercise click handling, and any events it sends, against that
    // delegate.
    strip->OnMouseDown (40, kCy, { true });
    strip->OnMouseDown (kModeX + 1, kCy, { true });
    return morl3test::withoutFrameCalls (rec.Calls());
}
} // namespace

TEST (DriveStripValues, ModeOutsideTheFourModelsSelectsNoButton)
{
    // −1 and 4 lie just outside 0…3 and 9 is the wide parameter's maximum; a new delegate per
    // value keeps earlier values from carrying over.
    for (double v : { -1.0, 4.0, 9.0 })
    {
        WideModeDelegate dlg;
        dlg.mWideMode.Set (v);
        RecorderBackend rec;
        const auto calls = drawAlone (dlg, rec);
        int active = 0;
        for (const auto& c : calls)
            active += c.mOp == "drawRoundRect" && c.mColor == kActiveBorder;
        EXPECT_EQ (active, 0) << v;
    }
}

TEST (DriveStripValues, MissingParametersDrawOffWithNoModeAndClicksSendNothing)
{
    ShortDelegate dlg;
    RecorderBackend rec;
    const auto calls = drawAlone (dlg, rec);
    // 19 is the default layout's count (unlit lamp, four buttons), so missing parameters draw as
    // off with no mode selected.
    ASSERT_EQ (calls.size(), 19u);
    EXPECT_EQ (calls[4].mColor, IColor::RGB (42, 16, 16)) << "dark lamp";
    for (const auto& c : calls)
        EXPECT_FALSE (c.mOp == "drawRoundRect" && c.mColor == kActiveBorder);
    EXPECT_TRUE (dlg.mEvents.empty());
}

TEST (DriveStripValues, DetachedStripIgnoresClicksAndHover)
{
    // Never attached to graphics: the presses and hover must do nothing, yet the strip stays bound
    // to kDriveActive as index 0 and kDriveMode as index 1.
    DriveStripControl strip (kStrip, kDivider, kModeX);
    strip.OnMouseDown (40, kCy, { true });
    strip.OnMouseOver (40, kCy, {});
    strip.OnMouseOut();
    EXPECT_EQ (strip.GetParamIdx (0), kDriveActive);
    EXPECT_EQ (strip.GetParamIdx (1), kDriveMode);
}

// Gallery --------------------------------------------------------------------------------------------

TEST (DriveStripGallery, RendersOffAndOnStripsToAPng)
{
    DriveDelegate dlg;
    // No recorder is passed, so this renders through the Cairo backend at scale 2, and every pixel
    // coordinate below is the logical point times 2.
    IGraphics g (dlg, 340, 100, 60, 2.f);
    g.SetResourcePath (morl3test::editorFontDir());
    ASSERT_TRUE (g.LoadFont ("Roboto-Regular", "Roboto-Regular.ttf"));
    g.AttachPanelBackground (IColor::RGB (20, 20, 22));
    // Both strips share divider 74 and buttons from x 80; their rows are centred at y 27 and y 73.
    g.AttachControl (new DriveStripControl ({ 10, 10, 330, 44 }, 74, 80));
    auto* on = g.AttachControl (new DriveStripControl ({ 10, 56, 330, 90 }, 74, 80));
    g.Frame(); // both at the defaults: off, TUBE
    // Only the lower strip is repainted with the new values, so the picture shows both states.
    dlg.GetParam (kDriveActive)->Set (1.0);
    dlg.GetParam (kDriveMode)->Set (2.0);
    on->SetDirty (false);
    g.Frame();

    const auto* cairo = g.GetCairoBackend();
    ASSERT_TRUE (cairo->WritePNG ((morl3test::editorPngDir() / "drive-strip@2x.png").string()));
    EXPECT_EQ (cairo->PixelAt (200 * 2, 14 * 2), 0xFF161618u) << "panel fill";
    EXPECT_EQ (cairo->PixelAt (24 * 2, 27 * 2), 0xFF2A1010u) << "dark lamp";
    // (80 + 3, 27 − 8) lies 3 right of and 2 below the top-left corner of button 0 (top at 27 −
    // 10), well inside the fill.
    EXPECT_EQ (cairo->PixelAt ((80 + 3) * 2, (27 - 8) * 2), 0xFF261C0Eu) << "TUBE active fill";
    EXPECT_EQ (cairo->PixelAt ((80 + 116 + 3) * 2, (27 - 8) * 2), 0xFF19191Bu) << "JFET idle fill";
    const auto lamp = cairo->PixelAt (24 * 2, 73 * 2);
    // Bits 16…23 of the pixel hold red; the lit lamp's centre has to be almost fully red.
    EXPECT_GE ((lamp >> 16) & 0xFF, 240u) << "lit lamp centre";
    EXPECT_EQ (cairo->PixelAt ((80 + 116 + 3) * 2, (73 - 8) * 2), 0xFF261C0Eu) << "JFET active fill";
    EXPECT_EQ (cairo->PixelAt ((80 + 3) * 2, (73 - 8) * 2), 0xFF19191Bu) << "TUBE idle fill";
}
