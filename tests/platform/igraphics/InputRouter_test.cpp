// SPDX-License-Identifier: GPL-3.0-or-later
// Mouse, key and drop routing through the layer's input entry points (scaled pixels in).
#include "EditorFixtures.h"
#include "TestControls.h"
#include "TestDelegate.h"

#include "CaseName.h"
#include "igraphics/IGraphics.h"
#include "igraphics/IKnobControlBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

using namespace iplug::igraphics;
using morl3test::Editor;
using morl3test::Events;
using morl3test::ProbeControl;
using morl3test::TestDelegate;

TEST_F (Editor, PressCapturesTheControlUntilReleaseEvenOutsideIt)
{
    auto* a = attach ({ 0, 0, 100, 100 });
    auto* b = attach ({ 200, 0, 300, 100 });
    // The press at (50,50) captures a, and later moves go to a even at (250,50), which is inside
    // b. Deltas are per move (260−250 = 10 and 40−50 = −10), while mLastX is absolute.
    mG.OnMouseDown (50, 50, { true });
    mG.OnMouseMove (250, 50, { true });
    mG.OnMouseMove (260, 40, { true });
    EXPECT_FLOAT_EQ (a->mLastX, 260.f) << "absolute coordinates, also outside the control";
    EXPECT_FLOAT_EQ (a->mLastDX, 10.f);
    EXPECT_FLOAT_EQ (a->mLastDY, -10.f);
    mG.OnMouseUp (260, 40, { true });
    // a's "over" comes with the press itself. Its "out" follows the release because the pointer
    // then lies in b, and only then does b get its "over".
    EXPECT_EQ (a->mEvents, (Events { "over", "down", "drag", "drag", "up", "out" }));
    EXPECT_EQ (b->mEvents, (Events { "over" }))
        << "no hover for others during capture; hover comes back after release";
    EXPECT_FALSE (a->GetMouseIsOver());
    EXPECT_TRUE (b->GetMouseIsOver());
}

TEST_F (Editor, TopmostVisibleControlGetsTheClickHiddenOnesLetItThroughDisabledOnesKeepIt)
{
    // Controls attached later lie on top: top covers a corner of middle, which covers a corner of
    // under.
    auto* under = attach ({ 0, 0, 200, 200 });
    auto* middle = attach ({ 0, 0, 100, 100 });
    auto* top = attach ({ 0, 0, 50, 50 });
    click (10, 10);
    EXPECT_EQ (top->mEvents.size(), 3u); // over, down, up
    top->SetDisabled (true);
    click (20, 20);
    EXPECT_EQ (top->mEvents.size(), 4u) << "a disabled control only gets its mouse-out";
    EXPECT_TRUE (middle->mEvents.empty()) << "nor does the press reach what it covers";
    click (60, 60);
    EXPECT_EQ (middle->mEvents, (Events { "over", "down", "up" }));
    // Once hidden, middle no longer catches points, so (70,70) reaches under.
    middle->Hide (true);
    click (70, 70);
    EXPECT_EQ (under->mEvents, (Events { "over", "down", "up" }));
}

TEST_F (Editor, DisabledControlTakesPressesDoubleClicksWheelAndHoverMeantForWhatLiesBelow)
{
    auto* under = attach ({ 0, 0, 200, 200 }, TestDelegate::kGain);
    under->mDefaultDblClick = true;
    // Gain is moved away from its default so that a double-click reset on under would show in the
    // value.
    mDelegate.GetParam (TestDelegate::kGain)->Set (6.0);
    attach ({ 0, 0, 50, 50 })->SetDisabled (true);
    mG.OnMouseMove (20, 20, {});
    click (20, 20);
    // The second click comes 0.1 s later at the same point, so it would be a double-click on under
    // if the disabled control let it through.
    mNow += 0.1;
    click (20, 20);
    mG.OnMouseWheel (20, 20, {}, 1.f);
    EXPECT_TRUE (under->mEvents.empty());
    EXPECT_TRUE (mDelegate.mEvents.empty());
    EXPECT_DOUBLE_EQ (mDelegate.GetParam (TestDelegate::kGain)->Value(), 6.0);
}

TEST_F (Editor, ContainmentIsHalfOpenAtTheRightAndBottomEdges)
{
    auto* left = attach ({ 0, 0, 100, 100 });
    auto* right = attach ({ 100, 0, 200, 100 });
    // x = 100 is left's right edge, which is excluded, and right's left edge, which is included.
    click (100, 50);
    EXPECT_TRUE (left->mEvents.empty());
    EXPECT_FALSE (right->mEvents.empty());
}

TEST_F (Editor, MovingStraightFromOneControlToAnotherSendsOutBeforeOverInOneEvent)
{
    attach ({ 0, 0, 100, 100 }, iplug::kNoParameter, "A");
    attach ({ 100, 0, 200, 100 }, iplug::kNoParameter, "B");
    mG.OnMouseMove (50, 50, {});
    // Each move inside A reports "over" again, not only the first. The move to (150,50) gives
    // A:out and then B:over in that order, and (400,400) lies outside both.
    mG.OnMouseMove (60, 50, {});
    mG.OnMouseMove (150, 50, {});
    mG.OnMouseMove (400, 400, {});
    EXPECT_EQ (mLog, (Events { "A:over", "A:over", "A:out", "B:over", "B:out" }));
}

TEST_F (Editor, LeavingTheWindowDuringADragSendsOutToTheCapturedControlAndTheDragGoesOn)
{
    auto* a = attach ({ 0, 0, 100, 100 });
    mG.OnMouseDown (50, 50, { true });
    // Leaving the window with the button held sends "out" to the captured control but keeps the
    // capture. The move to y = 700, below the 650-point view, therefore still drags it.
    mG.OnMouseOut();
    mG.OnMouseMove (50, 700, { true });
    mG.OnMouseUp (50, 700, { true });
    // The drag may have put its help back up after the window was left: the release tells it again.
    EXPECT_EQ (a->mEvents, (Events { "over", "down", "out", "drag", "up", "out" }));
    EXPECT_FALSE (a->GetMouseIsOver()) << "set from the real position before OnMouseUp";
}

TEST_F (Editor, ReleaseOverAnotherControlAfterTheWindowWasLeftMovesTheHoverThere)
{
    attach ({ 0, 0, 100, 100 }, iplug::kNoParameter, "A");
    attach ({ 200, 0, 300, 100 }, iplug::kNoParameter, "B");
    mG.OnMouseMove (50, 50, {});
    mG.OnMouseDown (50, 50, { true });
    mG.OnMouseMove (50, 700, { true });
    mG.OnMouseOut();
    // After the window was left, the drag still goes to A even though the pointer is over B. Hover
    // moves to B only after the release.
    mG.OnMouseMove (250, 50, { true });
    mG.OnMouseUp (250, 50, { true });
    EXPECT_EQ (mLog, (Events { "A:over", "A:down", "A:drag", "A:out", "A:drag", "A:up", "A:out", "B:over" }));
}

TEST_F (Editor, MouseOverIsOnlyReportedWhenSwitchedOn)
{
    mG.EnableMouseOver (false);
    auto* a = attach ({ 0, 0, 100, 100 });
    mG.OnMouseMove (50, 50, {});
    EXPECT_TRUE (a->mEvents.empty());
    EXPECT_TRUE (a->GetMouseIsOver()) << "the flag is kept current all the same";
}

// Describes one double-click timing case: the delay before the second press, its horizontal
// offset, which button makes it, and the expected outcome.
struct DblCase
{
    double secondPressAfter;
    float dx;
    bool rightButton;
    bool expectDouble;
};

// The test framework uses this to name each case in its output.
void PrintTo (const DblCase& c, std::ostream* os)
{
    *os << "after " << c.secondPressAfter << " s, " << c.dx << " px";
    if (c.rightButton)
        *os << ", right button";
}

class DoubleClick : public Editor, public ::testing::WithParamInterface<DblCase>
{
};

TEST_P (DoubleClick, SecondPressOfTheSameButtonSoonAndCloseIsADoubleClick)
{
    const auto& c = GetParam();
    auto* a = attach ({ 0, 0, 100, 100 });
    click (50, 50);
    mNow += c.secondPressAfter;
    // IMouseMod's first two fields are the left and right buttons, and the second press sets
    // exactly one of them. A double-click shows up as "dbl" in place of the second down/up pair.
    click (50 + c.dx, 50, { !c.rightButton, c.rightButton });
    const Events expected = c.expectDouble ? Events { "over", "down", "up", "dbl" }
                                           : Events { "over", "down", "up", "down", "up" };
    EXPECT_EQ (a->mEvents, expected);
}

// The limits lie between 0.39 and 0.45 s and between 3 and 8 points. The second press must also
// use the same button as the first.
INSTANTIATE_TEST_SUITE_P (Timing, DoubleClick,
    ::testing::Values (DblCase { 0.2, 0, false, true }, // quick
        DblCase { 0.39, 3, false, true }, // near the limits
        DblCase { 0.45, 0, false, false }, // too slow
        DblCase { 0.1, 8, false, false }, // moved too far
        DblCase { 0.1, 0, true, false }),
    morl3test::CaseName {}); // other button

TEST_F (Editor, ThirdQuickPressStartsOverAndDoubleClickReleasesTheCapture)
{
    auto* a = attach ({ 0, 0, 100, 100 });
    click (50, 50);
    mNow += 0.1;
    // This second quick press is a double-click. Its move and release reach nothing, so the
    // capture ended with the "dbl". The third press, 0.1 s later, is treated as a plain press with
    // a fresh "over", not as another double-click.
    mG.OnMouseDown (50, 50, { true });
    mG.OnMouseMove (60, 60, { true });
    mG.OnMouseUp (60, 60, { true });
    mNow += 0.1;
    click (60, 60);
    EXPECT_EQ (a->mEvents, (Events { "over", "down", "up", "dbl", "over", "down", "up" }));
}

TEST_F (Editor, DefaultDoubleClickResetsEveryBoundParameterInOneGestureEach)
{
    auto* gain = attach ({ 0, 0, 100, 100 }, TestDelegate::kGain);
    gain->mDefaultDblClick = true;
    // Slot 0 is bound to kGain and slot 1 to kMix, and both parameters are moved off their
    // defaults before the double-click.
    gain->SetNVals (2);
    gain->SetParamIdx (TestDelegate::kMix, 1);
    mDelegate.GetParam (TestDelegate::kGain)->Set (12.0);
    mDelegate.GetParam (TestDelegate::kMix)->Set (10.0);
    click (50, 50);
    // The log is cleared so that only the double-click's events are checked, not the first
    // click's.
    mDelegate.mEvents.clear();
    mNow += 0.1;
    click (50, 50);
    // Each parameter gets its own begin, value and end. kGain's default reads 0 and is 0.5
    // normalised; kMix's default reads 100 and is 1.0 normalised.
    EXPECT_EQ (mDelegate.Summary(), "begin 0, value 0, end 0, begin 3, value 3, end 3");
    EXPECT_DOUBLE_EQ (mDelegate.GetParam (TestDelegate::kGain)->Value(), 0.0);
    EXPECT_DOUBLE_EQ (mDelegate.GetParam (TestDelegate::kMix)->Value(), 100.0);
    EXPECT_DOUBLE_EQ (gain->GetValue (0), 0.5);
    EXPECT_DOUBLE_EQ (gain->GetValue (1), 1.0);
}

TEST_F (Editor, DefaultDoubleClickWithoutParameterActsAsASecondPress)
{
    auto* button = attach ({ 0, 0, 100, 100 });
    button->mDefaultDblClick = true;
    click (50, 50);
    mNow += 0.1;
    click (50, 50);
    // Without a bound parameter, the second press arrives as a "down" followed by "dbl", and no
    // "up" follows.
    EXPECT_EQ (button->mEvents, (Events { "over", "down", "up", "down", "dbl" }));
}

namespace
{
/// A press opens a menu anchored at the pressed point, as the EQ curve's type menu is.
struct MenuAtPointer : ProbeControl
{
    MenuAtPointer (const IRECT& r)
        : ProbeControl (r)
    {
        mMenu.AddItem ("First");
        mMenu.AddItem ("Second");
    }
    void OnMouseDown (float x, float y, const IMouseMod& m) override
    {
        ProbeControl::OnMouseDown (x, y, m);
        // The menu is anchored to a zero-size rectangle at the press point.
        GetUI()->CreatePopupMenu (*this, mMenu, { x, y, x, y });
    }
    IPopupMenu mMenu;
};

/// A press opens the text entry over the control, as SAVE AS does.
struct EntryHere : ProbeControl
{
    using ProbeControl::ProbeControl;
    void OnMouseDown (float x, float y, const IMouseMod& m) override
    {
        ProbeControl::OnMouseDown (x, y, m);
        // The entry opens at a fixed rectangle (300..400, 300..320), away from the press point.
        GetUI()->CreateTextEntry (*this, IText (13, COLOR_WHITE), { 300, 300, 400, 320 }, "Name");
    }
};

/// A press hides the control, as CANCEL hides its overlay; or shows another, as AUTO shows one.
struct HideOnPress : ProbeControl
{
    using ProbeControl::ProbeControl;
    void OnMouseDown (float x, float y, const IMouseMod& m) override
    {
        ProbeControl::OnMouseDown (x, y, m);
        // With mShow set, the press shows that control and leaves this one visible; otherwise the
        // control hides itself.
        if (mShow != nullptr)
            mShow->Hide (false);
        else
            Hide (true);
    }
    IControl* mShow = nullptr;
};

enum class FirstPress
{
    OpensMenuAtThePointer,
    DismissesAMenu,
    OpensTheTextEntry,
    HidesItsControl,
    ShowsAnOverlay
};

// Describes one press that changes what lies under the pointer. swallowed says whether a second
// press, `after` seconds later and `dx` points apart, is expected to reach nothing.
struct LayerCase
{
    const char* name;
    FirstPress first;
    double after; // seconds between the two presses
    float dx; // pixels between them
    bool swallowed;
    friend void PrintTo (const LayerCase& c, std::ostream* os) { *os << c.name; }
};

class LayerChangingPress : public Editor, public ::testing::WithParamInterface<LayerCase>
{
};
} // namespace

TEST_P (LayerChangingPress, SecondPressWithinTheDoubleClickTimeAndDistanceIsSwallowed)
{
    const auto& c = GetParam();
    // below covers the whole 680×650 view, so any press that is not swallowed reaches it or a
    // control above it. reached counts its "down" events.
    auto* below = attach ({ 0, 0, 680, 650 }, iplug::kNoParameter, "below");
    float x = 50, y = 50;
    auto reached = [&] { return std::count (below->mEvents.begin(), below->mEvents.end(), "down"); };
    std::function<bool()> layerKept; // after the second press: what the first press did still stands
    switch (c.first)
    {
    case FirstPress::OpensMenuAtThePointer:
    {
        auto* opener
            = static_cast<MenuAtPointer*> (mG.AttachControl (new MenuAtPointer ({ 0, 0, 100, 100 })));
        layerKept = [this, opener]
        { return mG.GetPendingMenu() == &opener->mMenu && opener->mMenuResults.empty(); };
        break;
    }
    case FirstPress::DismissesAMenu:
    {
        auto* opener
            = static_cast<MenuAtPointer*> (mG.AttachControl (new MenuAtPointer ({ 0, 0, 100, 100 })));
        // This click opens the menu, and the 1 s pause keeps the next press at (400,400) from
        // counting as its double-click. That press dismisses the menu and becomes the first of the
        // pair under test.
        click (10, 10);
        mNow += 1.0;
        x = y = 400; // outside the menu, over `below`
        layerKept
            = [this, opener] { return mG.GetPendingMenu() == nullptr && opener->mMenuResults.size() == 1u; };
        break;
    }
    case FirstPress::OpensTheTextEntry:
        mG.AttachControl (new EntryHere ({ 0, 0, 100, 100 }));
        layerKept = [this] { return mG.IsTextEntryOpen(); };
        break;
    case FirstPress::HidesItsControl:
    {
        auto* cancel = mG.AttachControl (new HideOnPress ({ 0, 0, 100, 100 }));
        layerKept = [cancel] { return cancel->IsHidden(); };
        break;
    }
    case FirstPress::ShowsAnOverlay:
    {
        auto* start = static_cast<HideOnPress*> (mG.AttachControl (new HideOnPress ({ 0, 0, 100, 100 })));
        // Attached after start, the overlay lies above it. It starts hidden, and start's press
        // shows it.
        auto* overlay = attach ({ 0, 0, 680, 650 }, iplug::kNoParameter, "overlay");
        overlay->Hide (true);
        start->mShow = overlay;
        below = overlay; // the overlay now lies over the button
        layerKept = [overlay] { return !overlay->IsHidden(); };
        break;
    }
    }
    click (x, y);
    const auto before = reached();
    mNow += c.after;
    click (x + c.dx, y);
    if (c.swallowed)
    {
        EXPECT_TRUE (layerKept());
        EXPECT_EQ (reached(), before) << "the second press reached nothing";
    }
    else
    {
        // A press that is not swallowed must either undo what the first press did or reach the
        // control below.
        EXPECT_FALSE (layerKept() && reached() == before) << "a press of its own acts";
    }
}

INSTANTIATE_TEST_SUITE_P (Presses, LayerChangingPress,
    ::testing::Values (LayerCase { "MenuAtThePointer", FirstPress::OpensMenuAtThePointer, 0.1, 0, true },
        LayerCase { "MenuAtThePointerNearTheLimits", FirstPress::OpensMenuAtThePointer, 0.39, 3, true },
        LayerCase { "MenuAtThePointerTooSlow", FirstPress::OpensMenuAtThePointer, 0.45, 0, false },
        LayerCase { "MenuDismissed", FirstPress::DismissesAMenu, 0.1, 0, true },
        LayerCase { "MenuDismissedMovedTooFar", FirstPress::DismissesAMenu, 0.1, 8, false },
        LayerCase { "TextEntry", FirstPress::OpensTheTextEntry, 0.2, 0, true },
        LayerCase { "TextEntryTooSlow", FirstPress::OpensTheTextEntry, 0.5, 0, false },
        LayerCase { "HiddenControl", FirstPress::HidesItsControl, 0.2, 0, true },
        LayerCase { "HiddenControlTooSlow", FirstPress::HidesItsControl, 0.5, 0, false },
        LayerCase { "OverlayShown", FirstPress::ShowsAnOverlay, 0.2, 0, true }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (Editor, AThirdQuickPressAfterASwallowedOneActsAgain)
{
    auto* below = attach ({ 0, 0, 680, 650 });
    mG.AttachControl (new HideOnPress ({ 0, 0, 100, 100 }));
    // The first click hides the HideOnPress control, the second is swallowed, and the third
    // reaches below even though it comes quickly after the second. A single "down" on below
    // confirms this.
    click (50, 50);
    mNow += 0.1;
    click (50, 50);
    mNow += 0.1;
    click (50, 50);
    EXPECT_EQ (std::count (below->mEvents.begin(), below->mEvents.end(), "down"), 1);
}

namespace
{
enum class Lost
{
    Disabled,
    Hidden
};
struct CaptureCase
{
    const char* name;
    Lost what;
    friend void PrintTo (const CaptureCase& c, std::ostream* os) { *os << c.name; }
};
class CaptureEnd : public Editor, public ::testing::WithParamInterface<CaptureCase>
{
};
// A knob that counts how often OnMouseUp reaches it and exposes the base class's drag flag.
struct RecordingKnob : IKnobControlBase
{
    using IKnobControlBase::IKnobControlBase;
    void Draw (IGraphics&) override { }
    void OnMouseUp (float x, float y, const IMouseMod& m) override
    {
        IKnobControlBase::OnMouseUp (x, y, m);
        ++mReleases;
    }
    bool dragging() const { return mDragging; }
    int mReleases = 0;
};
} // namespace

TEST_P (CaptureEnd, ReleaseTellsTheControlShowsThePointerAndClosesItsGesture)
{
    std::vector<bool> cursor;
    // Each hide or show of the cursor is recorded, so the vector keeps their order.
    mG.mCursorHook = [&] (bool hidden) { cursor.push_back (hidden); };
    auto* knob = static_cast<RecordingKnob*> (
        mG.AttachControl (new RecordingKnob ({ 0, 0, 50, 50 }, TestDelegate::kGain)));
    mG.OnMouseDown (25, 25, { true });
    // This single move edits the value once before the knob is disabled or hidden.
    mG.OnMouseMove (25, 24, { true });
    if (GetParam().what == Lost::Disabled)
        knob->SetDisabled (true); // e.g. host automation switched its section off
    else
        knob->Hide (true);
    // These moves come after the knob was taken away and must change nothing.
    mG.OnMouseMove (25, 23, { true });
    mG.OnMouseMove (25, 22, { true });
    mG.OnMouseUp (25, 22, { true });
    EXPECT_EQ (knob->mReleases, 1);
    EXPECT_FALSE (knob->dragging());
    EXPECT_FALSE (mG.IsCursorHidden());
    // The cursor is hidden at the press and shown again at the release, with nothing in between.
    EXPECT_EQ (cursor, (std::vector<bool> { true, false }));
    EXPECT_EQ (mDelegate.Summary(), "begin 0, value 0, end 0") << "no edits once it was taken away";
}

INSTANTIATE_TEST_SUITE_P (MidDrag, CaptureEnd,
    ::testing::Values (CaptureCase { "Disabled", Lost::Disabled }, CaptureCase { "Hidden", Lost::Hidden }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (Editor, APressWhileTheLastReleaseNeverCameEndsThatCaptureFirst)
{
    auto* knob = static_cast<RecordingKnob*> (
        mG.AttachControl (new RecordingKnob ({ 0, 0, 50, 50 }, TestDelegate::kGain)));
    auto* other = attach ({ 100, 0, 200, 100 }, TestDelegate::kMix);
    mG.OnMouseDown (25, 25, { true });
    mG.OnMouseMove (25, 24, { true });
    // The new press arrives while the capture is still held. It first gives the knob its release
    // and shows the cursor, then acts as a normal press on other.
    mG.OnMouseDown (150, 50, { true }); // the window system lost the release
    EXPECT_EQ (knob->mReleases, 1);
    EXPECT_FALSE (mG.IsCursorHidden());
    mG.OnMouseUp (150, 50, { true });
    // The knob's gesture closes before other's opens. Other's press-only gesture carries no value.
    EXPECT_EQ (mDelegate.Summary(), "begin 0, value 0, end 0, begin 3, end 3");
    EXPECT_EQ (std::count (other->mEvents.begin(), other->mEvents.end(), "up"), 1);
}

TEST_F (Editor, AMoveWithNoButtonHeldEndsADragWhoseReleaseWasLost)
{
    auto* knob = static_cast<RecordingKnob*> (
        mG.AttachControl (new RecordingKnob ({ 0, 0, 50, 50 }, TestDelegate::kGain)));
    auto* other = attach ({ 100, 0, 200, 100 });
    mG.OnMouseDown (25, 25, { true });
    mG.OnMouseMove (25, 24, { true });
    // A move reporting no button during a captured drag is taken as the lost release: OnMouseUp
    // runs once, the drag ends and the cursor comes back.
    mG.OnMouseMove (25, 10, {}); // the release went elsewhere while the window was hidden
    EXPECT_EQ (knob->mReleases, 1);
    EXPECT_FALSE (knob->dragging());
    EXPECT_FALSE (mG.IsCursorHidden());
    mG.OnMouseMove (150, 10, {});
    EXPECT_EQ (mDelegate.Summary(), "begin 0, value 0, end 0") << "the plain moves edit nothing";
    EXPECT_EQ (other->mEvents, (Events { "over" })) << "a move is a hover again";

    // The corner handle's drag ends the same way.
    mG.AttachCornerResizer();
    int requests = 0;
    mG.mResizeRequest = [&] (int, int)
    {
        ++requests;
        return true;
    };
    // The press at (675,645) is near the bottom-right corner of the 680×650 view. The held move
    // asks for one resize, and the later moves with no button ask for none.
    mG.OnMouseDown (675, 645, { true });
    mG.OnMouseMove (700, 670, { true });
    mG.OnMouseMove (800, 770, {});
    mG.OnMouseMove (900, 870, {});
    EXPECT_EQ (requests, 1);
}

TEST_F (Editor, AGestureBegunWithinAnOpenOneEndsWithIt)
{
    attach ({ 0, 0, 100, 100 }, TestDelegate::kGain);
    // BeginGestureWithin returns false while no kGain gesture is open, and in that case begins
    // nothing.
    EXPECT_FALSE (mG.BeginGestureWithin (TestDelegate::kMix, TestDelegate::kGain)) << "nothing to follow";
    EXPECT_TRUE (mDelegate.mEvents.empty());
    mG.OnMouseDown (50, 50, { true });
    // Once the press opens kGain's gesture, kMix's gesture begins inside it. A second call still
    // returns true but sends no second begin.
    EXPECT_TRUE (mG.BeginGestureWithin (TestDelegate::kMix, TestDelegate::kGain));
    EXPECT_TRUE (mG.BeginGestureWithin (TestDelegate::kMix, TestDelegate::kGain)) << "already open: once";
    mG.BeginGesture (TestDelegate::kMix); // a complete edit of its own nests inside
    mG.EndGesture (TestDelegate::kMix);
    EXPECT_EQ (mDelegate.Summary(), "begin 0, begin 3");
    mG.OnMouseUp (50, 50, { true });
    // The release ends the nested kMix gesture before kGain's own.
    EXPECT_EQ (mDelegate.Summary(), "begin 0, begin 3, end 3, end 0");
    mG.EndGesture (TestDelegate::kMix);
    EXPECT_EQ (mDelegate.mEvents.size(), 4u) << "nothing left open to end";
}

TEST_F (Editor, WheelGoesToTheControlUnderThePointerWithUnitSteps)
{
    auto* a = attach ({ 0, 0, 100, 100 });
    // Wheel deltas are reduced to their sign, so 3 becomes 1 and −0.5 becomes −1. A zero delta and
    // a wheel outside the control send nothing.
    mG.OnMouseWheel (50, 50, {}, 3.f);
    EXPECT_FLOAT_EQ (a->mLastWheel, 1.f);
    mG.OnMouseWheel (50, 50, {}, -0.5f);
    EXPECT_FLOAT_EQ (a->mLastWheel, -1.f);
    mG.OnMouseWheel (50, 50, {}, 0.f);
    mG.OnMouseWheel (150, 50, {}, 1.f);
    EXPECT_EQ (a->mEvents, (Events { "wheel", "wheel" }));
}

TEST_F (Editor, AtScaleTwoPixelsAreHalvedBeforeHitTestingAndDrags)
{
    mG.SetScale (2.f);
    auto* a = attach ({ 100, 100, 200, 200 });
    // At scale 2, pixel coordinates are halved: (398,398) becomes (199,199), which is inside. The
    // move to (420,380) becomes (210,190), so DX = 11 and DY = −9.
    mG.OnMouseDown (398, 398, { true }); // point (199, 199)
    mG.OnMouseMove (420, 380, { true });
    EXPECT_FLOAT_EQ (a->mLastX, 210.f);
    EXPECT_FLOAT_EQ (a->mLastDX, 11.f);
    EXPECT_FLOAT_EQ (a->mLastDY, -9.f);
    mG.OnMouseUp (420, 380, { true });
    a->mEvents.clear();
    click (401, 300); // point (200.5, 150): outside
    EXPECT_TRUE (a->mEvents.empty());
}

TEST_F (Editor, RightPressOnABoundControlGoesToTheHostMenuUnlessTheControlOptsIn)
{
    mG.SetScale (2.f);
    auto* knob = attach ({ 0, 0, 100, 100 }, TestDelegate::kMix);
    auto* list = attach ({ 100, 0, 200, 100 }, TestDelegate::kGain);
    list->SetWantsRightClick (true);
    auto* plain = attach ({ 200, 0, 300, 100 });
    const IMouseMod right { false, true };
    // At scale 2 these presses land at x = 50, 150 and 250 points. knob is bound and has not opted
    // in, so the host menu opens for kMix instead of a press. list opts in and plain has no
    // parameter, so both receive the press.
    click (100, 60, right);
    click (300, 60, right);
    click (500, 60, right);
    ASSERT_EQ (mDelegate.mContextMenus.size(), 1u);
    EXPECT_EQ (mDelegate.mContextMenus[0].param, TestDelegate::kMix);
    EXPECT_FLOAT_EQ (mDelegate.mContextMenus[0].x, 100.f) << "at scaled view coordinates";
    auto downs
        = [] (const ProbeControl* c) { return std::count (c->mEvents.begin(), c->mEvents.end(), "down"); };
    EXPECT_EQ (downs (knob), 0);
    EXPECT_EQ (downs (list), 1);
    EXPECT_EQ (downs (plain), 1);
    EXPECT_TRUE (plain->mLastMod.R);
}

TEST_F (Editor, PressOnABoundControlIsBracketedByOneGesturePerParameter)
{
    auto* c = attach ({ 0, 0, 100, 100 }, TestDelegate::kGain);
    // The three slots are kGain, kMix and kGain again.
    c->SetNVals (3);
    c->SetParamIdx (TestDelegate::kMix, 1);
    c->SetParamIdx (TestDelegate::kGain, 2); // the same parameter twice gets one gesture
    mG.OnMouseDown (50, 50, { true });
    // The press opens one begin per distinct parameter, in slot order.
    EXPECT_EQ (mDelegate.Summary(), "begin 0, begin 3");
    c->SetValue (0.75);
    c->SetDirty (true, 0);
    mG.OnMouseUp (50, 50, { true });
    // Only slot 0 was sent, and the release then ends the gestures in the order they began.
    EXPECT_EQ (mDelegate.Summary(), "begin 0, begin 3, value 0, end 0, end 3");
}

TEST_F (Editor, ControlWithItsOwnGesturesGetsNoBracketAndNestedGesturesReachTheHostOnce)
{
    struct Toggle : ProbeControl
    {
        using ProbeControl::ProbeControl;
        void OnMouseDown (float, float, const IMouseMod&) override
        {
            GetUI()->BeginGesture (GetParamIdx());
            SetValue (1.0 - GetValue());
            SetDirty (true);
            GetUI()->EndGesture (GetParamIdx());
        }
    };
    auto* t = static_cast<Toggle*> (mG.AttachControl (new Toggle ({ 0, 0, 50, 50 }, TestDelegate::kActive)));
    // With auto gestures off the press gets no bracket, so the host sees only the Toggle's own
    // begin, value and end.
    t->SetAutoGestures (false);
    click (10, 10);
    EXPECT_EQ (mDelegate.Summary(), "begin 2, value 2, end 2");

    // With the bracket on, the control's own begin/end nest inside it and are counted away.
    mDelegate.mEvents.clear();
    t->SetAutoGestures (true);
    // The clock is moved a second on so this click is not a double-click of the first.
    mNow += 1.0;
    click (10, 10);
    EXPECT_EQ (mDelegate.Summary(), "begin 2, value 2, end 2");
    mG.EndGesture (TestDelegate::kActive); // unbalanced end
    // An end with no open gesture sends nothing.
    EXPECT_EQ (mDelegate.mEvents.size(), 3u);
}

TEST_F (Editor, DropGoesToTheControlUnderThePoint)
{
    auto* a = attach ({ 0, 0, 100, 100 });
    auto* b = attach ({ 100, 0, 200, 100 });
    mG.OnDrop (150, 50, "/tmp/x.mrl3preset");
    // A null path is ignored, and the drop at (150,50) goes to b only.
    mG.OnDrop (50, 50, nullptr);
    EXPECT_TRUE (a->mDropped.empty());
    EXPECT_EQ (b->mDropped, (std::vector<std::string> { "/tmp/x.mrl3preset" }));
}

namespace
{
struct Knob : IKnobControlBase
{
    using IKnobControlBase::IKnobControlBase;
    void Draw (IGraphics&) override { }
};
} // namespace

TEST_F (Editor, KnobDragAccumulatesIndependentlyOfTheShownValueAndHidesTheCursor)
{
    std::vector<bool> cursor;
    mG.mCursorHook = [&] (bool hidden) { cursor.push_back (hidden); };
    // kMode's last item has Int 2, so the three items sit at normalised 0, 0.5 and 1. The knob
    // accumulates its drag apart from the value it shows.
    auto* k = static_cast<Knob*> (mG.AttachControl (new Knob ({ 0, 0, 50, 50 }, TestDelegate::kMode)));
    k->SetValue (0.5);
    mG.OnMouseDown (25, 25, { true });
    // 50 pt × gearing 4 = 200 pt for the whole range; 40 pt up = +0.2, not yet a step of the enum.
    mG.OnMouseMove (25, -15, { true });
    // 0.5 + 0.2 = 0.7 is still nearest the middle step, so the shown value stays 0.5.
    EXPECT_DOUBLE_EQ (k->GetValue(), 0.5);
    mG.OnMouseMove (25, -35, { true }); // accumulated 0.3 → 0.8 → rounds to the last item
    EXPECT_DOUBLE_EQ (k->GetValue(), 1.0);
    EXPECT_EQ (mDelegate.GetParam (TestDelegate::kMode)->Int(), 2);
    mG.OnMouseUp (25, -35, { true });
    EXPECT_EQ (cursor, (std::vector<bool> { true, false }));
    EXPECT_EQ (mDelegate.mEvents.front().kind, "begin");
    EXPECT_EQ (mDelegate.mEvents.back().kind, "end");
}

TEST_F (Editor, KnobFineDragAndWheelSteps)
{
    auto* k = static_cast<Knob*> (mG.AttachControl (new Knob ({ 0, 0, 50, 50 }, TestDelegate::kGain)));
    k->SetValue (0.5);
    mG.OnMouseDown (25, 25, { true });
    mG.OnMouseMove (25, 5, { true, false, true }); // shift: 20 pt → 0.1 × 0.1
    // 20 / 200 × 0.1 = 0.01, so 0.5 becomes 0.51.
    EXPECT_NEAR (k->GetValue(), 0.51, 1e-9);
    mG.OnMouseUp (25, 5, {});
    mDelegate.mEvents.clear();
    // With no drag open, one notch adds 0.01 in a begin/value/end of its own.
    mG.OnMouseWheel (25, 25, {}, 1.f);
    EXPECT_NEAR (k->GetValue(), 0.52, 1e-9);
    EXPECT_EQ (mDelegate.Summary(), "begin 0, value 0, end 0");
    auto* mode = static_cast<Knob*> (mG.AttachControl (new Knob ({ 100, 0, 150, 50 }, TestDelegate::kMode)));
    mode->SetValue (0.5);
    mG.OnMouseWheel (125, 25, {}, -1.f);
    EXPECT_DOUBLE_EQ (mode->GetValue(), 0.0) << "a stepped parameter moves one step per notch";
}

TEST_F (Editor, KnobDragOrWheelThatCannotMoveTheValueSendsNothing)
{
    auto* k = static_cast<Knob*> (mG.AttachControl (new Knob ({ 0, 0, 50, 50 }, TestDelegate::kMix)));
    // Each 1-point move adds 0.005, so the value goes to 0.995 and then 1.0, and every later move
    // is clamped there.
    k->SetValue (0.99);
    mG.OnMouseDown (25, 25, { true });
    for (int y = 24; y >= 0; --y)
        mG.OnMouseMove (25, float (y), { true }); // 25 pt up: 0.125, pinned at the top after 2 or 3 pt
    mG.OnMouseWheel (25, 0, {}, 1.f);
    mG.OnMouseUp (25, 0, { true });
    EXPECT_DOUBLE_EQ (k->GetValue(), 1.0);
    ASSERT_GE (mDelegate.mEvents.size(), 3u);
    EXPECT_EQ (mDelegate.mEvents.front().kind, "begin");
    EXPECT_EQ (mDelegate.mEvents.back().kind, "end");
    std::vector<double> values;
    for (const auto& e : mDelegate.mEvents)
        if (e.kind == "value")
            values.push_back (e.value);
    EXPECT_LE (values.size(), 3u) << "nothing more once pinned";
    for (std::size_t i = 1; i < values.size(); ++i)
        EXPECT_GT (values[i], values[i - 1]) << "value " << i << " repeats";
    EXPECT_DOUBLE_EQ (values.back(), 1.0);
    EXPECT_EQ (mDelegate.mEvents.size(), values.size() + 2u) << "the wheel at the top sent nothing";
}

TEST_F (Editor, ClosingTheEditorMidDragRestoresTheCursorAndEndsTheGesture)
{
    bool hidden = false;
    mG.mCursorHook = [&] (bool h) { hidden = h; };
    mG.AttachControl (new Knob ({ 0, 0, 50, 50 }, TestDelegate::kGain));
    mG.OnMouseDown (25, 25, { true });
    EXPECT_TRUE (hidden);
    // Removing the controls during a drag ends kGain's gesture without a value and calls the
    // cursor hook to show the pointer again.
    mG.RemoveAllControls();
    EXPECT_FALSE (hidden);
    EXPECT_EQ (mDelegate.Summary(), "begin 0, end 0");
}
