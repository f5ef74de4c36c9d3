// SPDX-License-Identifier: GPL-3.0-or-later
// Editing on the EQ curve: hitting handles, dragging frequency and gain, the wheel on Q and slope, and
// adding bands from the type menu, checked as the host sees it (begin, value, end) through the real layer.
#include "BandListControl.h"
#include "EQCurveControl.h"
#include "EditorTestSupport.h"

#include "CaseName.h"
#include "igraphics/CairoBackend.h"
#include "igraphics/IGraphics.h"
#include "igraphics/RecorderBackend.h"
#include "plugin/Parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace BrisvaleAudio;
using namespace iplug::igraphics;
using Event = morl3test::PluginParamsDelegate::Event;

namespace
{
// The control's full rectangle; kGraph below is the plotting area inside it, and presses between
// the two edges open no menu.
constexpr IRECT kCurveRect { 80, 102, 600, 276 }; // where the editor places it
constexpr IRECT kGraph { 80, 110, 568, 262 }; // 488 wide, 152 high
constexpr IRECT kListRect { 80, 280, 600, 500 };

// Indices of the type menu items, also used as the stored band Type values (setBand passes them as
// types, and the menu choice kHiShelf reads back as the type).
enum TypeItem
{
    kHP = 0,
    kLoShelf = 1,
    kBell = 2,
    kHiShelf = 3,
    kLP = 4
};

// Log frequency axis: 20 Hz at kGraph.L and 20 × 1000 = 20 kHz at 488 points; xOf(632.456) = 80 +
// 488 × 0.5 = 324, the middle.
float xOf (double freq)
{
    return kGraph.L + float (488.0 * std::log (freq / 20.0) / std::log (1000.0));
}
// Linear gain axis from +24 dB at the top to −24 dB at the bottom; 0 dB is at 110 + 76 = 186, and
// yOf(12) = 148.
float yOf (double gainDb)
{
    return float (kGraph.T + 152.0 * (24.0 - gainDb) / 48.0);
}
// The inverse of xOf and yOf, used to predict where a drag to a pixel leaves a band.
double freqAt (float x)
{
    return 20.0 * std::pow (1000.0, double (x - kGraph.L) / 488.0);
}
double gainAt (float y)
{
    return 24.0 - 48.0 * double (y - kGraph.T) / 152.0;
}

// Curve and band list both point at mSelectedBand, so the curve's selection changes are visible to
// the list and to the tests, and a test can select a band by writing it.
class EQCurveEditing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mGraphics = std::make_unique<IGraphics> (mDelegate, 680, 650, 60, 1.f, &mRec);
        EQCurveSources sources;
        sources.selectedBand = &mSelectedBand;
        mCurve = static_cast<EQCurveControl*> (
            mGraphics->AttachControl (new EQCurveControl (kCurveRect, sources), iplug::kNoTag, "EQ"));
        mList = mGraphics->AttachControl (
            new BandListControl (kListRect, mDelegate, mSelectedBand), kCtrlTagBandList);
        mGraphics->Frame();
    }

    // Writes the parameters directly, with no host gestures, so mEvents holds only what the
    // controls send.
    void setBand (int band, int type, double freq, double gain, double q = 1.0, int slope = 1)
    {
        // Every parameter is named by its band-1 constant and moved to the given band through idx.
        const auto set = [&] (int p, double v) { mDelegate.GetParam (idx (band, p))->Set (v); };
        set (kBand1Enabled, 1.0);
        set (kBand1Type, type);
        set (kBand1Freq, freq);
        set (kBand1Gain, gain);
        set (kBand1Q, q);
        set (kBand1Slope, slope);
    }
    // The cast picks the delegate's const GetParam overload; the result is the plain value, not
    // the normalised one.
    double value (int band, int param) const
    {
        return static_cast<const morl3test::PluginParamsDelegate&> (mDelegate)
            .GetParam (idx (band, param))
            ->Value();
    }
    // The offset from kBand1Enabled goes to bandParamIndex, so idx(0, p) == p, which is why band-0
    // checks compare against the kBand1 constants.
    static int idx (int band, int param) { return bandParamIndex (band, param - kBand1Enabled); }

    void press (float x, float y, IMouseMod mod = { true })
    {
        // A new fixed clock one second later for each press keeps two press() calls from forming a
        // double-click.
        mClock += 1.0; // never a double-click unless a test means one
        mGraphics->SetClock ([t = mClock] { return t; });
        mGraphics->OnMouseDown (x, y, mod);
    }
    void release (float x, float y) { mGraphics->OnMouseUp (x, y, { true }); }
    void move (float x, float y) { mGraphics->OnMouseMove (x, y, { true }); }

    /// The values that reached the host, in order, as (parameter, plain value).
    std::vector<std::pair<int, double>> valuesSent() const
    {
        std::vector<std::pair<int, double>> out;
        for (const auto& e : mDelegate.mEvents)
            if (e.kind == "value")
                out.emplace_back (e.param, mDelegate.GetParam (e.param)->FromNormalized (e.value));
        return out;
    }
    /// Every parameter's gestures as the host saw them: never a value outside one, never an end without a
    /// begin, nothing left open.
    void expectBalancedGestures() const
    {
        std::map<int, int> open;
        for (const auto& e : mDelegate.mEvents)
        {
            if (e.kind == "begin")
                EXPECT_EQ (open[e.param]++, 0) << "nested begin on " << e.param;
            else if (e.kind == "end")
                EXPECT_EQ (--open[e.param], 0) << "end without begin on " << e.param;
            else
                EXPECT_EQ (open[e.param], 1) << "value outside a gesture on " << e.param;
        }
        for (const auto& [param, depth] : open)
            EXPECT_EQ (depth, 0) << "gesture left open on " << param;
    }

    morl3test::PluginParamsDelegate mDelegate;
    // −1 means no band is selected; both controls read and write this through a pointer.
    int mSelectedBand = -1;
    RecorderBackend mRec;
    std::unique_ptr<IGraphics> mGraphics;
    EQCurveControl* mCurve = nullptr;
    IControl* mList = nullptr;
    double mClock = 0.0;
};
} // namespace

// Hitting handles -------------------------------------------------------------------------------------

TEST_F (EQCurveEditing, TheSelectedBandWinsWithinTenEvenOverANearerHandle)
{
    setBand (0, kBell, 1000, 0);
    // Multiplying by 1000^(6/488) moves the handle exactly 6 points right on the log axis.
    setBand (3, kBell, 1000 * std::pow (1000.0, 6.0 / 488.0), 0); // 6 points to the right
    const float x0 = xOf (1000), y = yOf (0);

    // At x0 + 5, band 3 is only 1 away, yet band 0 is returned: without a selection the lowest
    // index within 8 wins, not the nearest.
    EXPECT_EQ (mCurve->findBandAt (x0 + 5.f, y, kGraph), 0) << "no selection: the lowest index within 8";
    mSelectedBand = 3;
    EXPECT_EQ (mCurve->findBandAt (x0 + 1.f, y, kGraph), 3) << "band 0 is nearer, the selected one wins";
    // Band 3 sits at x0 + 6, so this point is 9.5 straight below it: inside the selected band's
    // radius of 10, beyond band 0's 8.
    EXPECT_EQ (mCurve->findBandAt (x0 + 6.f, y + 9.5f, kGraph), 3) << "9.5 away: within the selected circle";
    EXPECT_EQ (mCurve->findBandAt (x0 - 7.9f, y, kGraph), 0);
    EXPECT_EQ (mCurve->findBandAt (x0 - 8.5f, y, kGraph), -1) << "beyond 8 of an unselected handle";
    // 10.5 from the selected handle and about 12.1 from band 0's, so nothing is hit.
    EXPECT_EQ (mCurve->findBandAt (x0 + 6.f, y + 10.5f, kGraph), -1);
}

TEST_F (EQCurveEditing, DisabledBandsAreNeverHitAndPassBandsSitOnTheMiddleLine)
{
    setBand (1, kBell, 500, 12);
    // kBand2Enabled is band index 1, so the band just set up is switched off again.
    mDelegate.GetParam (kBand2Enabled)->Set (0.0);
    mSelectedBand = 1;
    EXPECT_EQ (mCurve->findBandAt (xOf (500), yOf (12), kGraph), -1);

    setBand (2, kHP, 100, 18); // its gain does not move the handle
    EXPECT_EQ (mCurve->findBandAt (xOf (100), yOf (0), kGraph), 2);
    EXPECT_EQ (mCurve->findBandAt (xOf (100), yOf (18), kGraph), -1);
}

// Pressing and dragging ---------------------------------------------------------------------------------

TEST_F (EQCurveEditing, PressAndReleaseOnAHandleSelectsTheBandAndSendsGesturesButNoValue)
{
    setBand (4, kBell, 2000, -6);
    mList->ClearDirty();
    // About 4.2 points from the handle, inside its 8-point radius.
    press (xOf (2000) + 3.f, yOf (-6) - 3.f);
    EXPECT_EQ (mSelectedBand, 4);
    EXPECT_TRUE (mCurve->isDragging());
    EXPECT_TRUE (mList->IsDirty()) << "the band list shows the new selection";
    release (xOf (2000) + 3.f, yOf (-6) - 3.f);
    EXPECT_FALSE (mCurve->isDragging());

    // Only what a drag of this band edits, and nothing of the other band parameters.
    const int f = idx (4, kBand1Freq), g = idx (4, kBand1Gain);
    // Begins and ends on Freq and Gain only, with no value in between, because the press alone
    // moves nothing.
    EXPECT_EQ (mDelegate.mEvents,
        (std::vector<Event> {
            { "begin", f, 0.0 }, { "begin", g, 0.0 }, { "end", f, 0.0 }, { "end", g, 0.0 } }));
    EXPECT_EQ (value (4, kBand1Freq), 2000.0);
    EXPECT_EQ (value (4, kBand1Gain), -6.0);
}

TEST_F (EQCurveEditing, DraggingFollowsTheAbsoluteMousePositionFromTheFirstMove)
{
    setBand (0, kLoShelf, 300, 3);
    // The press lands 4 points off the handle, yet the first move puts the band exactly under the
    // mouse rather than keeping that offset.
    press (xOf (300) + 4.f, yOf (3) + 4.f);
    move (300.f, 140.f);
    EXPECT_NEAR (value (0, kBand1Freq), freqAt (300.f), 1e-6 * freqAt (300.f)) << "jumps to the mouse";
    EXPECT_NEAR (value (0, kBand1Gain), gainAt (140.f), 1e-9);
    mList->ClearDirty();
    move (420.f, 230.f);
    EXPECT_TRUE (mList->IsDirty());
    release (420.f, 230.f);
    EXPECT_NEAR (value (0, kBand1Freq), freqAt (420.f), 1e-6 * freqAt (420.f));
    EXPECT_NEAR (value (0, kBand1Gain), gainAt (230.f), 1e-9);

    // Freq then Gain on every move, and nothing else.
    const auto sent = valuesSent();
    ASSERT_EQ (sent.size(), 4u);
    EXPECT_EQ (sent[0].first, kBand1Freq);
    EXPECT_EQ (sent[1].first, kBand1Gain);
    EXPECT_EQ (sent[2].first, kBand1Freq);
    EXPECT_EQ (sent[3].first, kBand1Gain);
    expectBalancedGestures();
}

TEST_F (EQCurveEditing, WithoutTheFrameworkBracketADragIsOneGestureOnFreqAndGain)
{
    // Turns off the framework's own bracketing, so every recorded gesture comes from the control.
    mCurve->SetAutoGestures (false); // shows the control's own gestures as the host would see them
    setBand (2, kBell, 1000, 0);
    press (xOf (1000), yOf (0));
    move (350.f, 150.f);
    move (360.f, 160.f);
    release (360.f, 160.f);
    const int f = idx (2, kBand1Freq), g = idx (2, kBand1Gain);
    // Two begins, two moves × (Freq value, Gain value) = 4, then two ends: 8 events.
    ASSERT_EQ (mDelegate.mEvents.size(), 8u);
    EXPECT_EQ (mDelegate.mEvents[0], (Event { "begin", f, 0.0 }));
    EXPECT_EQ (mDelegate.mEvents[1], (Event { "begin", g, 0.0 }));
    EXPECT_EQ (mDelegate.mEvents[6], (Event { "end", f, 0.0 }));
    EXPECT_EQ (mDelegate.mEvents[7], (Event { "end", g, 0.0 }));
    expectBalancedGestures();
}

// A drag target and the plain frequency and gain the band should be pinned to there.
struct PinCase
{
    float x, y;
    double freq, gain;
};

void PrintTo (const PinCase& c, std::ostream* os)
{
    *os << "to " << c.x << ", " << c.y;
}

class EQCurveDragPins : public EQCurveEditing, public ::testing::WithParamInterface<PinCase>
{
};

TEST_P (EQCurveDragPins, DraggingBeyondTheGraphPinsFrequencyAndGain)
{
    const auto& c = GetParam();
    setBand (0, kBell, 1000, 0);
    press (xOf (1000), yOf (0));
    move (c.x, c.y);
    release (c.x, c.y);
    EXPECT_NEAR (value (0, kBand1Freq), c.freq, 1e-6 * c.freq);
    EXPECT_NEAR (value (0, kBand1Gain), c.gain, 1e-9);
}

INSTANTIATE_TEST_SUITE_P (Edges, EQCurveDragPins,
    ::testing::Values (PinCase { -500.f, -500.f, 20.0, 24.0 }, // far up-left, outside the editor
        PinCase { 900.f, 900.f, 20000.0, -24.0 }, // far down-right
        PinCase { 590.f, 270.f, 20000.0, -24.0 }, // the scale strip and the strip below the graph
        PinCase { 80.f, 110.f, 20.0, 24.0 }),
    morl3test::CaseName {}); // exactly the top-left corner

TEST_F (EQCurveEditing, DraggingAHighPassUpAndDownMovesOnlyItsFrequency)
{
    // Gain 5 is stored, but a high pass's handle sits on the 0 dB line, so the press aims at
    // yOf(0).
    setBand (1, kHP, 80, 5);
    press (xOf (80), yOf (0));
    move (200.f, 120.f);
    move (210.f, 250.f);
    release (210.f, 250.f);
    EXPECT_NEAR (value (1, kBand1Freq), freqAt (210.f), 1e-6 * freqAt (210.f));
    EXPECT_EQ (value (1, kBand1Gain), 5.0);
    for (const auto& [param, v] : valuesSent())
        EXPECT_EQ (param, idx (1, kBand1Freq));
    // After dragging as far down as y 250, the handle is still found on the 0 dB line at its new
    // x.
    EXPECT_EQ (mCurve->findBandAt (210.f, yOf (0), kGraph), 1) << "its handle stays on the middle line";
}

TEST_F (EQCurveEditing, ABandTurnedIntoAHighPassMidDragStillEndsItsGainGesture)
{
    mCurve->SetAutoGestures (false);
    setBand (0, kBell, 1000, 0);
    press (xOf (1000), yOf (0));
    move (300.f, 150.f);
    // Set directly, so the type change reaches the control without any host event.
    mDelegate.GetParam (kBand1Type)->Set (kHP); // host automation while the button is down
    move (310.f, 160.f);
    release (310.f, 160.f);
    expectBalancedGestures();
    // Only the move made before the type change moved the gain.
    EXPECT_NEAR (value (0, kBand1Gain), gainAt (150.f), 1e-9)
        << "the high pass no longer follows up and down";
}

TEST_F (EQCurveEditing, ABandTurnedIntoAGainTypeMidDragBeginsItsGainGestureAtItsFirstSend)
{
    setBand (0, kLP, 5000, 0);
    press (xOf (5000), yOf (0));
    move (420.f, 186.f);
    mDelegate.GetParam (kBand1Type)->Set (kBell); // host automation while the button is down
    move (421.f, 150.f);
    move (422.f, 140.f);
    release (422.f, 140.f);
    // Builds each parameter's event sequence as first letters: b for begin, v for value, e for
    // end.
    std::map<int, std::string> seq;
    for (const auto& e : mDelegate.mEvents)
        seq[e.param] += e.kind.substr (0, 1);
    // Freq gets a value for each of the three moves; Gain's gesture opens only at the first move
    // after the switch to Bell and carries the last two.
    EXPECT_EQ (seq, (std::map<int, std::string> { { kBand1Freq, "bvvve" }, { kBand1Gain, "bvve" } }));
    expectBalancedGestures();
    EXPECT_NEAR (value (0, kBand1Gain), gainAt (140.f), 1e-9);
}

TEST_F (EQCurveEditing, APressAfterAReleaseThatNeverArrivedClosesTheOldDragFirst)
{
    mCurve->SetAutoGestures (false);
    setBand (0, kBell, 1000, 0);
    setBand (1, kBell, 5000, 6);
    press (xOf (1000), yOf (0));
    move (300.f, 150.f);
    // The window system lost the release: the next thing the layer hears is another press.
    ASSERT_TRUE (mCurve->isDragging());

    // The second press has to end the first drag's gestures before it selects band 1 and begins
    // new ones, or the balance check fails.
    press (xOf (5000), yOf (6));
    EXPECT_EQ (mSelectedBand, 1);
    release (xOf (5000), yOf (6));
    expectBalancedGestures();
}

// The wheel -------------------------------------------------------------------------------------------

struct WheelCase
{
    int type;
    double q;
    int slope;
    float d;
    double expectQ;
    int expectSlope;
};

void PrintTo (const WheelCase& c, std::ostream* os)
{
    *os << "type " << c.type << ", Q " << c.q << ", slope " << c.slope << ", notches " << c.d;
}

class EQCurveWheel : public EQCurveEditing, public ::testing::WithParamInterface<WheelCase>
{
};

TEST_P (EQCurveWheel, ChangesQForGainTypesAndTheSlopeForPassTypesWithinTheirLimits)
{
    const auto& c = GetParam();
    setBand (3, c.type, 1000, 0, c.q, c.slope);
    // Sent to the control directly, which is how a zero delta can be tested at all.
    mCurve->OnMouseWheel (xOf (1000), yOf (0), {}, c.d); // d = 0 never comes through the layer
    EXPECT_NEAR (value (3, kBand1Q), c.expectQ, 1e-9);
    EXPECT_EQ (value (3, kBand1Slope), c.expectSlope);

    // One whole gesture on the one parameter that changed.
    const int p = c.type == kHP || c.type == kLP ? idx (3, kBand1Slope) : idx (3, kBand1Q);
    // Exactly three events even when Q or slope is already pinned and so does not change.
    ASSERT_EQ (mDelegate.mEvents.size(), 3u);
    EXPECT_EQ (mDelegate.mEvents[0], (Event { "begin", p, 0.0 }));
    EXPECT_EQ (mDelegate.mEvents[1].param, p);
    EXPECT_EQ (mDelegate.mEvents[2], (Event { "end", p, 0.0 }));
    EXPECT_EQ (mSelectedBand, -1) << "the wheel never selects";
}

INSTANTIATE_TEST_SUITE_P (Steps, EQCurveWheel,
    ::testing::Values (WheelCase { kBell, 1.0, 1, +1.f, 1.15, 1 },
        WheelCase { kBell, 1.0, 1, -1.f, 1.0 / 1.15, 1 },
        WheelCase { kLoShelf, 2.0, 1, +3.f, 2.0 * std::pow (1.15, 3.0), 1 },
        WheelCase { kBell, 10.0, 1, +1.f, 10.0, 1 }, // pinned at the top
        WheelCase { kHiShelf, 0.1, 1, -1.f, 0.1, 1 }, // and at the bottom
        WheelCase { kLP, 1.0, 2, +1.f, 1.0, 1 }, // up: a section less
        WheelCase { kLP, 1.0, 1, +1.f, 1.0, 1 }, WheelCase { kHP, 1.0, 4, -1.f, 1.0, 4 },
        WheelCase { kHP, 1.0, 2, -1.f, 1.0, 3 }, WheelCase { kLP, 1.0, 2, 0.f, 1.0, 3 }),
    morl3test::CaseName {}); // a zero step adds a section

TEST_F (EQCurveEditing, TheWheelOverEmptySpaceActsOnTheSelectedBandAndWithoutOneDoesNothing)
{
    setBand (0, kBell, 200, 0, 2.0);
    setBand (5, kBell, 8000, 0, 2.0);
    // No selection and no handle under (300, 130): the wheel sends nothing.
    mGraphics->OnMouseWheel (300.f, 130.f, {}, 1.f);
    EXPECT_TRUE (mDelegate.mEvents.empty());

    mSelectedBand = 5;
    mList->ClearDirty();
    mGraphics->OnMouseWheel (300.f, 130.f, {}, 1.f);
    // 2.0 × 1.15 = 2.3 on the selected band, even though the pointer is over no handle.
    EXPECT_NEAR (value (5, kBand1Q), 2.3, 1e-9);
    EXPECT_TRUE (mList->IsDirty());

    // Over band 0's handle the wheel acts on band 0 and leaves the selection on band 5.
    mGraphics->OnMouseWheel (xOf (200), yOf (0), {}, -1.f); // over band 0: that band, selection kept
    EXPECT_NEAR (value (0, kBand1Q), 2.0 / 1.15, 1e-9);
    EXPECT_EQ (mSelectedBand, 5);
    expectBalancedGestures();
}

// Adding bands from the type menu -------------------------------------------------------------------------

TEST_F (EQCurveEditing, APressOnEmptySpaceOpensTheTypeMenuThereWithoutChangingTheSelection)
{
    setBand (0, kBell, 1000, 0);
    mSelectedBand = 0;
    // Free space above the curve inside the graph; with band 0 enabled there is still a free band,
    // so the menu opens.
    press (200.f, 140.f);
    IPopupMenu* menu = mGraphics->GetPendingMenu();
    ASSERT_NE (menu, nullptr);
    // −1 while this menu is open; the later tests read −2 once the menu has closed, either way, or
    // when none was opened.
    EXPECT_EQ (mCurve->menuBand(), -1);
    EXPECT_EQ (mSelectedBand, 0);
    EXPECT_FALSE (mCurve->isDragging());
    ASSERT_EQ (menu->NItems(), 5);
    const char* names[] = { "High Pass", "Low Shelf", "Bell", "High Shelf", "Low Pass" };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_STREQ (menu->GetItem (i)->GetText(), names[i]);
        EXPECT_TRUE (menu->GetItem (i)->GetEnabled());
        EXPECT_FALSE (menu->GetItem (i)->GetChecked());
    }
    const IRECT r = mGraphics->GetMenuRECT();
    // The menu's top-left corner is the pressed point.
    EXPECT_EQ (r.L, 200.f);
    EXPECT_EQ (r.T, 140.f);
    // The release of the press that opened the menu must not close it.
    release (200.f, 140.f); // swallowed: the menu stays open
    EXPECT_NE (mGraphics->GetPendingMenu(), nullptr);
}

TEST_F (EQCurveEditing, ChoosingATypeAddsTheBandAtThePressedPointInTheFirstFreeBandAndSelectsIt)
{
    setBand (0, kBell, 1000, 0);
    setBand (2, kBell, 3000, 0);
    // Band index 1 is free and so is chosen, but its muted flag and slope are set first to show
    // that creation leaves them as they were.
    mDelegate.GetParam (kBand2Muted)->Set (1.0);
    mDelegate.GetParam (kBand2Slope)->Set (3.0);
    // The graph's centre: xOf gives 632.456 Hz there and yOf gives 0 dB, the values checked below.
    const float x = kGraph.L + 244.f, y = kGraph.T + 76.f; // the middle of the graph
    press (x, y);
    mList->ClearDirty();
    mDelegate.mEvents.clear();
    ASSERT_TRUE (mGraphics->ChooseMenuItem (kHiShelf));

    EXPECT_EQ (mSelectedBand, 1);
    EXPECT_EQ (mCurve->menuBand(), -2);
    EXPECT_EQ (value (1, kBand1Enabled), 1.0);
    EXPECT_EQ (value (1, kBand1Type), kHiShelf);
    EXPECT_NEAR (value (1, kBand1Freq), 632.456, 1e-3);
    EXPECT_NEAR (value (1, kBand1Gain), 0.0, 1e-9);
    EXPECT_EQ (value (1, kBand1Q), 1.0);
    EXPECT_EQ (value (1, kBand1Muted), 1.0) << "muted, solo and slope keep what the band had";
    EXPECT_EQ (value (1, kBand1Slope), 3.0);
    EXPECT_TRUE (mList->IsDirty());

    // Type, Freq, Gain, Q, Enabled, one whole gesture each; the press itself left nothing open.
    const auto sent = valuesSent();
    ASSERT_EQ (sent.size(), 5u);
    const int order[] = { kBand1Type, kBand1Freq, kBand1Gain, kBand1Q, kBand1Enabled };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (sent[std::size_t (i)].first, idx (1, order[i]));
    // Five parameters × (begin, value, end) = 15 events.
    EXPECT_EQ (mDelegate.mEvents.size(), 15u);
    expectBalancedGestures();
}

TEST_F (EQCurveEditing, ChoosingAPassTypeStillSetsTheGainOfThePressedPoint)
{
    // yOf(12) = 148; the high pass keeps this gain even though its handle is drawn on the 0 dB
    // line.
    press (xOf (100), yOf (12));
    ASSERT_TRUE (mGraphics->ChooseMenuItem (kHP));
    EXPECT_EQ (value (0, kBand1Type), kHP);
    EXPECT_NEAR (value (0, kBand1Gain), 12.0, 1e-4);
    EXPECT_NEAR (value (0, kBand1Freq), 100.0, 1e-3);
    expectBalancedGestures();
}

TEST_F (EQCurveEditing, WithoutTheFrameworkBracketEachCreatedParameterIsAGestureOfItsOwn)
{
    mCurve->SetAutoGestures (false);
    press (300.f, 150.f);
    ASSERT_TRUE (mGraphics->ChooseMenuItem (kBell));
    const int order[] = { kBand1Type, kBand1Freq, kBand1Gain, kBand1Q, kBand1Enabled };
    ASSERT_EQ (mDelegate.mEvents.size(), 15u);
    for (int i = 0; i < 5; ++i)
    {
        const int p = idx (0, order[i]);
        EXPECT_EQ (mDelegate.mEvents[std::size_t (3 * i)], (Event { "begin", p, 0.0 }));
        EXPECT_EQ (mDelegate.mEvents[std::size_t (3 * i + 1)].kind, "value");
        EXPECT_EQ (mDelegate.mEvents[std::size_t (3 * i + 2)], (Event { "end", p, 0.0 }));
    }
}

TEST_F (EQCurveEditing, CreatedValuesAreClampedToTheParameterRanges)
{
    // 5 Hz and +40 dB clamp to 20 Hz and +24 dB; the second call lands in band 1 because band 0 is
    // now enabled.
    mCurve->createBandAt (5.0, 40.0, kBell);
    EXPECT_EQ (value (0, kBand1Freq), 20.0);
    EXPECT_EQ (value (0, kBand1Gain), 24.0);
    mCurve->createBandAt (1e6, -100.0, kLP);
    EXPECT_EQ (value (1, kBand1Freq), 20000.0);
    EXPECT_EQ (value (1, kBand1Gain), -24.0);
    EXPECT_EQ (mSelectedBand, 1);
    expectBalancedGestures();
}

TEST_F (EQCurveEditing, ADismissedMenuCreatesNothing)
{
    press (300.f, 150.f);
    // menuBand goes back to −2, with no values sent and no band enabled.
    mGraphics->DismissMenu();
    EXPECT_EQ (mCurve->menuBand(), -2);
    EXPECT_TRUE (valuesSent().empty());
    EXPECT_EQ (value (0, kBand1Enabled), 0.0);
    EXPECT_EQ (mSelectedBand, -1);
    expectBalancedGestures();
}

TEST_F (EQCurveEditing, WhenTheLastFreeBandIsTakenWhileTheMenuIsOpenTheChoiceCreatesNothing)
{
    // Bands 0…6 are enabled, leaving band index 7 as the only free band when the menu opens.
    for (int b = 0; b < 7; ++b)
        setBand (b, kBell, 100.0 * (b + 1), 0);
    press (300.f, 240.f);
    ASSERT_NE (mGraphics->GetPendingMenu(), nullptr);
    // kBand8Enabled is that last free band; taking it before the choice leaves nowhere to create
    // the band.
    mDelegate.GetParam (kBand8Enabled)->Set (1.0); // the host, say
    ASSERT_TRUE (mGraphics->ChooseMenuItem (kBell));
    EXPECT_TRUE (valuesSent().empty());
    EXPECT_EQ (mSelectedBand, -1);
    EXPECT_EQ (mCurve->menuBand(), -2);
}

TEST_F (EQCurveEditing, WithAllEightBandsEnabledAPressOnEmptySpaceOpensNoMenu)
{
    for (int b = 0; b < 8; ++b)
        setBand (b, kBell, 100.0 * (b + 1), 0);
    press (300.f, 240.f);
    release (300.f, 240.f);
    EXPECT_EQ (mGraphics->GetPendingMenu(), nullptr);
    EXPECT_TRUE (valuesSent().empty());
}

TEST_F (EQCurveEditing, PressesOutsideTheGraphOpenNoMenuButStillHitHandlesNearItsEdge)
{
    // Above the graph (105 < 110), right of it (580 > 568), below it (270 > 262), and exactly on
    // its right and bottom edges: none of these open a menu, so those edges count as outside.
    for (const auto& [x, y] : { std::pair { 300.f, 105.f }, { 580.f, 180.f }, { 300.f, 270.f },
             { 568.f, 180.f }, { 300.f, 262.f } })
    {
        press (x, y);
        release (x, y);
        EXPECT_EQ (mGraphics->GetPendingMenu(), nullptr) << x << ", " << y;
    }
    setBand (6, kBell, 20000, 0); // the handle on the graph's right edge
    // The 20 kHz handle sits on x 568; 5 points further right is outside the graph but still
    // within the handle's radius.
    press (xOf (20000) + 5.f, yOf (0));
    EXPECT_EQ (mSelectedBand, 6);
    release (xOf (20000) + 5.f, yOf (0));
}

TEST_F (EQCurveEditing, ARightPressAsksTheHostForTheFirstBandsEnabledMenuAndNeverOpensTheTypeMenu)
{
    setBand (0, kBell, 1000, 0);
    // Right presses over empty space and over a handle both ask the host for band 1's Enabled
    // menu.
    press (300.f, 150.f, IMouseMod { false, true });
    press (xOf (1000), yOf (0), IMouseMod { false, true });
    EXPECT_EQ (mDelegate.contextMenuParams(), (std::vector<int> { kBand1Enabled, kBand1Enabled }));
    EXPECT_EQ (mGraphics->GetPendingMenu(), nullptr);
    EXPECT_EQ (mSelectedBand, -1);
    EXPECT_TRUE (mDelegate.mEvents.empty());
}

TEST_F (EQCurveEditing, WithoutGraphicsNothingIsSentAndNothingBreaks)
{
    EQCurveSources sources;
    int selected = -1;
    sources.selectedBand = &selected;
    // Never attached to graphics: presses, drags, the wheel and createBandAt have to send nothing
    // and leave the selection alone.
    EQCurveControl loose (kCurveRect, sources);
    loose.OnMouseDown (300.f, 150.f, { true });
    loose.OnMouseDrag (310.f, 150.f, 10.f, 0.f, { true });
    loose.OnMouseUp (310.f, 150.f, { true });
    loose.OnMouseWheel (300.f, 150.f, {}, 1.f);
    loose.createBandAt (1000.0, 0.0, kBell);
    EXPECT_EQ (loose.menuBand(), -2);
    EXPECT_EQ (selected, -1);
}

TEST (EQCurveEditingGallery, RendersADraggedBandAndTheOpenTypeMenuToAPng)
{
    morl3test::PluginParamsDelegate dlg;
    const auto set = [&dlg] (int band, int param, double v)
    { dlg.GetParam (bandParamIndex (band, param - kBand1Enabled))->Set (v); };
    // type, freq, gain, slope
    const double bands[][4] = { { kHP, 40, 0, 2 }, { kBell, 400, -6, 1 }, { kBell, 2500, 5, 1 } };
    for (int b = 0; b < 3; ++b)
    {
        set (b, kBand1Enabled, 1);
        set (b, kBand1Type, bands[b][0]);
        set (b, kBand1Freq, bands[b][1]);
        set (b, kBand1Gain, bands[b][2]);
        set (b, kBand1Slope, bands[b][3]);
    }
    int selected = -1;
    // No recorder, so this draws through the Cairo backend at scale 1, and pixel coordinates equal
    // points.
    IGraphics g (dlg, 680, 650, 60, 1.f);
    g.SetResourcePath (morl3test::editorFontDir());
    ASSERT_TRUE (g.LoadFont ("Roboto-Regular", "Roboto-Regular.ttf"));
    EQCurveSources sources;
    sources.selectedBand = &selected;
    g.AttachControl (new EQCurveControl (kCurveRect, sources), iplug::kNoTag, "EQ");

    // Drag the 2.5 kHz bell up to about +12 dB at 4 kHz, then press on free space under the curve.
    g.OnMouseDown (xOf (2500), yOf (5), { true });
    g.OnMouseMove (xOf (4000), yOf (12), { true });
    g.OnMouseUp (xOf (4000), yOf (12), { true });
    ASSERT_EQ (selected, 2);
    // (180, 230) lies below the curve in free space; band 3 onwards is still free, so the type
    // menu opens there.
    g.OnMouseDown (180.f, 230.f, { true });
    ASSERT_NE (g.GetPendingMenu(), nullptr);
    // x 200 stays inside the menu's width, and y 262 falls on its second row, 32 below the press.
    g.OnMouseMove (200.f, 262.f, { true }); // hover over "Low Shelf", the second row
    g.Frame();

    const auto* cairo = g.GetCairoBackend();
    ASSERT_TRUE (cairo->WritePNG ((morl3test::editorPngDir() / "eq-curve-editing.png").string()));
    // Seven points below the handle's new centre at 4 kHz, +12 dB.
    EXPECT_EQ (cairo->PixelAt (int (xOf (4000)), int (yOf (12)) + 7), 0xFF50A0FFu)
        << "selected handle, moved";
    // Six right of and six below the pressed point, just inside the menu's top-left corner.
    EXPECT_EQ (cairo->PixelAt (186, 236), 0xFF222226u) << "menu body below the pressed point";
    EXPECT_EQ (cairo->PixelAt (186, 260), 0xFFD27828u) << "hovered item in the accent orange";
}
