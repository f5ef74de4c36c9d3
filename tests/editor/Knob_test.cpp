// SPDX-License-Identifier: GPL-3.0-or-later
// The rotary knob: its drawing (track, value arc, body, pointer, text), geometry of the label
// placements, hover and drag texts, snapping to the step grid and the status-bar help.
#include "BrisvaleKnob.h"
#include "EditorTestSupport.h"

#include "../platform/igraphics/TestDelegate.h"
#include "CaseName.h"
#include "igraphics/EditorSession.h"
#include "igraphics/RecorderBackend.h"
#include "plugin/Parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

using namespace BrisvaleAudio;
using enum EKnobLabelPlacement;
using namespace iplug::igraphics;

namespace
{
// The layer's test delegate plus a stepped continuous parameter and one without a step.
class KnobDelegate : public morl3test::TestDelegate
{
public:
    // Indices for the three extra parameters start at kNumParams, right after the base delegate's
    // own, so base indices such as kGain keep their meaning; kAllParams ends up as the total
    // count.
    enum ExtraParams
    {
        kRatio = kNumParams, // double 1…20, step 0.5, default 2
        kFree, // double 0…10 ms, step 0, default 0
        kRelease, // double 1…500 ms, step 10, default 100: the minimum is off the multiples of the step
        kAllParams
    };
    // InitDouble takes name, default, minimum, maximum, step and unit label, so each call matches
    // the range noted beside its enum entry.
    KnobDelegate()
    {
        mRatio.InitDouble ("Ratio", 2.0, 1.0, 20.0, 0.5, ":1");
        mFree.InitDouble ("Free", 0.0, 0.0, 10.0, 0.0, "ms");
        mRelease.InitDouble ("Release", 100.0, 1.0, 500.0, 10.0, "ms");
    }
    // Routes the three extra indices to the members and hands every other index to the base
    // delegate.
    iplug::IParam* GetParam (int i) override
    {
        return i == kRatio  ? &mRatio
            : i == kFree    ? &mFree
            : i == kRelease ? &mRelease
                            : TestDelegate::GetParam (i);
    }
    // Same routing for const lookups, which plain() in the editor tests goes through; the two
    // overloads must stay in step or a parameter would resolve differently by constness.
    const iplug::IParam* GetParam (int i) const override
    {
        return i == kRatio  ? &mRatio
            : i == kFree    ? &mFree
            : i == kRelease ? &mRelease
                            : TestDelegate::GetParam (i);
    }
    // The reported count includes the three extra parameters, so knobs bound to them are accepted.
    int NParams() const override { return kAllParams; }

private:
    iplug::IParam mRatio, mFree, mRelease;
};

constexpr double kDeg = std::numbers::pi / 180.0;

struct XY
{
    float x, y;
};
// Gives the point at an angle measured clockwise from straight up, with screen y growing downward.
// For centre (25, 25), -150 degrees and radius 23: x = 25 + 23 × sin(-150°) = 13.5 and y = 25 − 23
// × cos(-150°) ≈ 44.9, left of and below the centre.
XY polar (float cx, float cy, double deg, double radius)
{
    return { float (cx + radius * std::sin (deg * kDeg)), float (cy - radius * std::cos (deg * kDeg)) };
}

using morl3test::withoutFrameCalls;

// One knob alone on a recorder canvas.
class KnobCanvas : public ::testing::Test
{
protected:
    // The tests check the text font by name, so the bundle's font is registered before anything
    // draws.
    KnobCanvas()
    {
        // The fonts of the bundle, so the recorder shows the face the text asked for.
        mG.SetResourcePath (morl3test::editorFontDir());
        mG.LoadFont ("Roboto-Regular", "Roboto-Regular.ttf");
    }
    // Every knob made here binds the base delegate's kGain with the help text "help". The last
    // constructor argument is the flag the editor tests below treat as snapping, and it is off
    // here. The pointer is kept so draw() can dirty the knob.
    BrisvaleKnob& attach (
        const IRECT& r, const char* label, EKnobLabelPlacement placement = kLabelBelow, float width = 0.f)
    {
        mKnob = static_cast<BrisvaleKnob*> (mG.AttachControl (
            new BrisvaleKnob (r, morl3test::TestDelegate::kGain, label, "help", placement, width, false)));
        return *mKnob;
    }
    // Clears the recorder and dirties the knob first, so the frame draws it again and only that
    // frame's calls come back, without the frame's own bookkeeping calls.
    std::vector<DrawCall> draw()
    {
        mRec.Clear();
        mKnob->SetDirty (false);
        mG.Frame();
        return withoutFrameCalls (mRec.Calls());
    }
    // These are the line calls of the last draw() only, because draw() clears the recorder first.
    std::vector<DrawCall> lines() const { return mRec.CallsOf ("drawLine"); }

    KnobDelegate mDelegate;
    RecorderBackend mRec;
    // mG is declared after mDelegate and mRec, so both already exist when the graphics context is
    // built on them.
    IGraphics mG { mDelegate, 680, 650, 60, 1.f, &mRec };
    BrisvaleKnob* mKnob = nullptr;
};

// drawLine arguments are x1, y1, x2, y2 and thickness, so first is 0 for the start point and 2 for
// the end point. The 1e-3 tolerance absorbs the float rounding in polar().
void expectPoint (const DrawCall& line, int first, XY p, const char* what)
{
    EXPECT_NEAR (line.mArgs[std::size_t (first)], p.x, 1e-3) << what;
    EXPECT_NEAR (line.mArgs[std::size_t (first) + 1], p.y, 1e-3) << what;
}
} // namespace

// At value 0 the frame holds 44 calls: 40 track segments, the body fill, the rim, the pointer and
// the label. No value-arc segment appears between the track and the body.
TEST_F (KnobCanvas, AtZeroDrawsTrackBodyRimPointerAndLabelInOrderWithNoValueArc)
{
    // The 50 × 64 rect leaves a 50 × 50 knob area above a 14-point label strip. Every case in this
    // file fits body radius = r − 7 and track radius = r − 2.
    attach ({ 0, 0, 50, 64 }, "GAIN").SetValue (0.0); // knob area 50 x 50: r 25, track 23, body 18
    const auto calls = draw();
    ASSERT_EQ (calls.size(), 44u);
    for (int i = 0; i < 40; ++i)
    {
        ASSERT_EQ (calls[std::size_t (i)].mOp, "drawLine");
        EXPECT_EQ (calls[std::size_t (i)].mColor, IColor::RGB (48, 48, 52));
        // Track thickness is 0.19 × track radius, here 0.19 × 23 = 4.37.
        EXPECT_NEAR (calls[std::size_t (i)].mArgs[4], 0.19f * 23.f, 1e-5);
    }
    // The track spans 300 degrees, from -150 to +150, in 40 segments of 7.5 degrees each.
    expectPoint (calls[0], 0, polar (25, 25, -150, 23), "track starts at -150");
    expectPoint (calls[0], 2, polar (25, 25, -142.5, 23), "first segment spans 7.5 degrees");
    expectPoint (calls[39], 2, polar (25, 25, 150, 23), "track ends at +150");

    EXPECT_EQ (calls[40].mOp, "fillCircle");
    EXPECT_EQ (calls[40].mColor, IColor::RGB (28, 28, 32));
    EXPECT_EQ (calls[40].mArgs, (std::vector<float> { 25, 25, 18 }));
    EXPECT_EQ (calls[41].mOp, "drawCircle");
    EXPECT_EQ (calls[41].mColor, IColor::RGBA (68, 68, 74, 180));
    EXPECT_EQ (calls[41].mArgs, (std::vector<float> { 25, 25, 18, 1 }));

    const auto& pointer = calls[42];
    EXPECT_EQ (pointer.mOp, "drawLine");
    EXPECT_EQ (pointer.mColor, IColor::RGB (230, 230, 238));
    // The pointer runs along the value angle from 0.15 × 18 = 2.7 to 0.82 × 18 = 14.76 from the
    // centre. At value 0 that angle is -150 degrees, down and to the left.
    expectPoint (pointer, 0, polar (25, 25, -150, 0.15 * 18), "pointer inner end");
    expectPoint (pointer, 2, polar (25, 25, -150, 0.82 * 18), "pointer outer end");
    EXPECT_LT (pointer.mArgs[2], 25.f) << "points left";
    EXPECT_GT (pointer.mArgs[3], 25.f) << "and down";
    EXPECT_EQ (pointer.mArgs[4], 2.f);

    EXPECT_EQ (calls[43].mOp, "text");
    EXPECT_EQ (calls[43].mText, "GAIN");
    // The label fills the 14-point strip under the knob area.
    EXPECT_EQ (calls[43].mRect, IRECT (0, 50, 50, 64));
    EXPECT_EQ (calls[43].mSize, 13.f);
    EXPECT_EQ (calls[43].mColor, IColor::RGB (180, 180, 180));
    EXPECT_EQ (calls[43].mFont, "Roboto-Regular");
}

TEST_F (KnobCanvas, SmallKnobKeepsTheMinimumLineThickness)
{
    // With r 8 the track radius is 6, and 0.19 × 6 = 1.14, so the thickness is raised to 1.5. The
    // body radius is 8 − 7 = 1.
    attach ({ 0, 0, 16, 16 }, nullptr).SetValue (0.5); // r 8, track 6: 0.19 x 6 is below 1.5
    draw();
    EXPECT_EQ (lines().front().mArgs[4], 1.5f);
    EXPECT_EQ (mRec.CallsOf ("fillCircle").front().mArgs, (std::vector<float> { 8, 8, 1 }));
}

struct ArcCase
{
    double value;
    int segments;
};

// gtest uses this to name the case when a parameterised test fails.
void PrintTo (const ArcCase& c, std::ostream* os)
{
    *os << "value " << c.value;
}

class KnobValueArc : public KnobCanvas, public ::testing::WithParamInterface<ArcCase>
{
};

// Lines come as 40 track segments, then n arc segments, then the pointer. The arc therefore
// occupies indices 40 to 39 + n, and the pointer is last.
TEST_P (KnobValueArc, HasTheSegmentCountOfItsSpanAndEndsAtThePointerAngle)
{
    const auto [v, n] = GetParam();
    attach ({ 0, 0, 50, 64 }, "GAIN").SetValue (v);
    draw();
    const auto all = lines();
    ASSERT_EQ (all.size(), std::size_t (41 + n)) << "track, value arc, pointer";
    EXPECT_EQ (knobValueSegments (v), n);
    // The value maps linearly onto the 300-degree sweep, so 0.37 ends at -150 + 111 = -39 degrees.
    const double end = -150.0 + 300.0 * v;
    for (int k = 0; k < n; ++k)
    {
        const auto& seg = all[std::size_t (40 + k)];
        EXPECT_EQ (seg.mColor, IColor::RGB (210, 120, 40));
        // Segments divide the arc equally; at 0.5 there are 20 segments of 7.5 degrees each.
        expectPoint (seg, 0, polar (25, 25, -150.0 + 300.0 * v * k / n, 23), "segment start");
    }
    expectPoint (all[std::size_t (39 + n)], 2, polar (25, 25, end, 23), "arc end");
    expectPoint (all.back(), 2, polar (25, 25, end, 0.82 * 18), "pointer");
}

// The counts fit the span divided by 7.5 degrees, rounded down, with a floor of two. 0.37 spans
// 111 degrees, which is 14.8, giving 14. 0.01 spans 3 degrees, which is 0.4, raised to 2.
INSTANTIATE_TEST_SUITE_P (Values, KnobValueArc,
    ::testing::Values (ArcCase { 0.01, 2 }, // 3 degrees: never fewer than two
        ArcCase { 0.1, 4 }, ArcCase { 0.37, 14 }, ArcCase { 0.5, 20 }, ArcCase { 1.0, 40 }),
    morl3test::CaseName {});

// At 0.5 there are 61 lines (40 + 20 + 1). Disabled drawing lowers the alpha of the track, arc,
// pointer, body and rim, while the label keeps its full colour.
TEST_F (KnobCanvas, DisabledKnobDimsTrackBodyRimPointerAndArcButNotItsText)
{
    auto& knob = attach ({ 0, 0, 50, 64 }, "GAIN");
    knob.SetValue (0.5);
    knob.SetDisabled (true);
    draw();
    const auto all = lines();
    ASSERT_EQ (all.size(), 61u);
    EXPECT_EQ (all[0].mColor, IColor::RGBA (48, 48, 52, 96));
    EXPECT_EQ (all[40].mColor, IColor::RGBA (210, 120, 40, 89));
    EXPECT_EQ (all[60].mColor, IColor::RGBA (230, 230, 238, 96));
    EXPECT_EQ (mRec.CallsOf ("fillCircle")[0].mColor, IColor::RGBA (28, 28, 32, 96));
    EXPECT_EQ (mRec.CallsOf ("drawCircle")[0].mColor, IColor::RGBA (68, 68, 74, 68));
    EXPECT_EQ (mRec.CallsOf ("text")[0].mColor, IColor::RGB (180, 180, 180));
}

struct PlacementCase
{
    // A null label and an empty one both draw no text.
    const char* label;
    EKnobLabelPlacement placement;
    float cx, cy, bodyRadius;
    IRECT text; // empty: no text drawn
    bool leftAligned;
};

// Tells a null label from an empty one in the case name, then adds the placement as a number.
void PrintTo (const PlacementCase& c, std::ostream* os)
{
    *os << (c.label == nullptr ? "no label"
            : *c.label == 0    ? "empty label"
                               : c.label)
        << ", placement " << static_cast<int> (c.placement);
}

class KnobPlacement : public KnobCanvas, public ::testing::WithParamInterface<PlacementCase>
{
};

TEST_P (KnobPlacement, PutsTheKnobAndItsTextWhereThePlacementSays)
{
    const auto& c = GetParam();
    // The rect is 100 × 40 with a 30-point side width. Below and above, a 14-point text strip
    // leaves a 26-point knob area (r 13, body 6) centred at x 60 and y 33 or 47. Left and right,
    // the 30-point side holds the text, inset 5 points on the knob side (10 to 35). The knob is
    // centred in the remaining 70 × 40 (r 20, body 13) at x 75 or 45.
    attach ({ 10, 20, 110, 60 }, c.label, c.placement, 30.f);
    draw();
    const auto body = mRec.CallsOf ("fillCircle").at (0);
    EXPECT_EQ (body.mArgs, (std::vector<float> { c.cx, c.cy, c.bodyRadius }));
    morl3test::expectLabel (mRec.CallsOf ("text"), c.text, c.leftAligned);
}

// With no label text no space is kept for it: the knob fills the whole rect, centred at (60, 40)
// with body 13, whatever the placement.
INSTANTIATE_TEST_SUITE_P (Placements, KnobPlacement,
    ::testing::Values (PlacementCase { "L", kLabelBelow, 60, 33, 6, { 10, 46, 110, 60 }, false },
        PlacementCase { "L", kLabelAbove, 60, 47, 6, { 10, 20, 110, 34 }, false },
        PlacementCase { "L", kLabelLeft, 75, 40, 13, { 10, 20, 35, 60 }, true },
        PlacementCase { "L", kLabelRight, 45, 40, 13, { 85, 20, 110, 60 }, true },
        PlacementCase { "", kLabelBelow, 60, 40, 13, {}, false },
        PlacementCase { nullptr, kLabelLeft, 60, 40, 13, {}, false }),
    morl3test::CaseName {});

namespace
{
// An open editor with three knobs and the status bar, mouse-over reporting on.
class KnobEditor : public morl3test::OpenEditorTest<KnobDelegate>
{
protected:
    // Gain has snapping off; ratio, free and release have it on, and free has an empty help text.
    // The event log is cleared after opening so each test sees only the host events its own
    // gestures cause.
    void SetUp() override
    {
        openEditor (
            [this] (IGraphics* g)
            {
                g->EnableMouseOver (true);
                mGain = static_cast<BrisvaleKnob*> (g->AttachControl (new BrisvaleKnob ({ 0, 0, 50, 64 },
                    KnobDelegate::kGain, "GAIN", "Input gain before the strip", kLabelBelow, 0.f, false)));
                mRatio = static_cast<BrisvaleKnob*> (g->AttachControl (new BrisvaleKnob ({ 100, 0, 150, 64 },
                    KnobDelegate::kRatio, "RATIO", "Compression ratio", kLabelBelow, 0.f, true)));
                mFree = static_cast<BrisvaleKnob*> (g->AttachControl (new BrisvaleKnob (
                    { 200, 0, 250, 64 }, KnobDelegate::kFree, "FREE", "", kLabelBelow, 0.f, true)));
                mRelease
                    = static_cast<BrisvaleKnob*> (g->AttachControl (new BrisvaleKnob ({ 300, 0, 350, 64 },
                        KnobDelegate::kRelease, "REL", "Release time", kLabelBelow, 0.f, true)));
                mBar = static_cast<StatusBarControl*> (
                    g->AttachControl (new StatusBarControl ({ 0, 630, 680, 650 }), kCtrlTagStatusBar));
            });
        mDelegate.mEvents.clear();
    }

    /// The text the knob draws in the next frame.
    std::string knobText (BrisvaleKnob& knob)
    {
        mRec.Clear();
        knob.SetDirty (false);
        mG->Frame();
        for (const auto& c : mRec.CallsOf ("text"))
            if (knob.GetRECT().Contains (c.mRect.MW(), c.mRect.MH()))
                return c.mText;
        return "<none>";
    }
    // Returns the real, non-normalised value of the parameter.
    double plain (int param) const { return mDelegate.GetParam (param)->Value(); }

    BrisvaleKnob *mGain = nullptr, *mRatio = nullptr, *mFree = nullptr, *mRelease = nullptr;
    StatusBarControl* mBar = nullptr;
};
} // namespace

// The base gain starts at 0 dB. Hover swaps the label for the value text and puts the help text on
// the status bar; leaving the knob restores both.
TEST_F (KnobEditor, HoverShowsTheValueWithItsUnitAndTheHelpText)
{
    EXPECT_EQ (knobText (*mGain), "GAIN");
    mG->OnMouseMove (25, 30, {});
    EXPECT_TRUE (mGain->isHovered());
    EXPECT_TRUE (mGain->IsDirty()) << "hover change redraws";
    EXPECT_EQ (knobText (*mGain), "0.0 dB");
    EXPECT_EQ (mBar->message(), "Input gain before the strip");
    mG->OnMouseMove (75, 30, {});
    EXPECT_EQ (knobText (*mGain), "GAIN");
    EXPECT_EQ (mBar->message(), "");
}

// A full range takes the knob height times 4, so 64 × 4 = 256 points, and 10 points up adds 10 /
// 256 of the range. The plain 1.875 means the gain spans 48 dB. The host sees one begin, one value
// per move that changed something, and one end.
TEST_F (KnobEditor, DragMovesByHeightTimesGearingInOneGestureWithTheCursorHidden)
{
    mG->OnMouseMove (25, 30, {});
    mG->OnMouseDown (25, 30, { true });
    EXPECT_TRUE (mG->IsCursorHidden());
    mG->OnMouseMove (25, 20, { true }); // 10 points up of 64 x 4
    EXPECT_NEAR (mGain->GetValue(), 0.5 + 10.0 / 256.0, 1e-12);
    EXPECT_NEAR (plain (KnobDelegate::kGain), 1.875, 1e-9);
    mG->OnMouseMove (25, 20, { true, false, true }); // Shift: ten times finer; no distance, so no value
    mG->OnMouseMove (25, 10, { true, false, true });
    // The zero-distance Shift move changed nothing, and the 10 Shift points add 1 / 256. That
    // makes 11 / 256 in all, or 2.0625 dB, shown rounded as "2.1 dB".
    EXPECT_NEAR (mGain->GetValue(), 0.5 + 11.0 / 256.0, 1e-12);
    EXPECT_EQ (knobText (*mGain), "2.1 dB");
    mG->OnMouseUp (25, 10, { true });
    EXPECT_FALSE (mG->IsCursorHidden());
    // Three moves produce only two value events, because the zero-distance move sent none.
    EXPECT_EQ (mDelegate.Summary(), "begin 0, value 0, value 0, end 0");
}

// Shift and Ctrl each give the fine drag and the fine wheel notch: a tenth of the plain ones.
struct FineCase
{
    const char* keys;
    IMouseMod mod;
    double perPoint, perNotch;
};

void PrintTo (const FineCase& c, std::ostream* os)
{
    *os << c.keys;
}

class KnobModifiers : public KnobEditor, public ::testing::WithParamInterface<FineCase>
{
};

// The press itself is plain; the keys held during the move set the gearing. The wheel notch after
// the release uses the same keys.
TEST_P (KnobModifiers, MoveTheValueAsFinelyAsTheKeysSay)
{
    const auto& c = GetParam();
    IMouseMod drag = c.mod;
    drag.L = true;
    mG->OnMouseMove (25, 30, {});
    mG->OnMouseDown (25, 30, { true });
    mG->OnMouseMove (25, 20, drag); // 10 points up
    EXPECT_NEAR (mGain->GetValue(), 0.5 + 10.0 * c.perPoint, 1e-12);
    mG->OnMouseUp (25, 20, drag);
    const double before = mGain->GetValue();
    mG->OnMouseWheel (25, 30, c.mod, 1.f);
    EXPECT_NEAR (mGain->GetValue(), before + c.perNotch, 1e-12);
}

// IMouseMod fields run left, right, shift, ctrl, alt. Alt alone moves at the plain rate.
INSTANTIATE_TEST_SUITE_P (Keys, KnobModifiers,
    ::testing::Values (FineCase { "none", {}, 1.0 / 256.0, 0.01 },
        FineCase { "Shift", { false, false, true }, 0.1 / 256.0, 0.001 },
        FineCase { "Ctrl", { false, false, false, true }, 0.1 / 256.0, 0.001 },
        FineCase { "Shift and Ctrl", { false, false, true, true }, 0.1 / 256.0, 0.001 },
        FineCase { "Alt", { false, false, false, false, true }, 1.0 / 256.0, 0.01 }),
    morl3test::CaseName {});

// x 80 lies right of the gain knob (0 to 50). The value text (1.875 dB, shown as "1.9 dB") and the
// help text stay while the drag lasts, and releasing there drops the hover.
TEST_F (KnobEditor, DragKeepsTheValueTextOutsideAndReleasingOutsideBringsTheLabelBack)
{
    mG->OnMouseMove (25, 30, {});
    mG->OnMouseDown (25, 30, { true });
    mG->OnMouseMove (80, 20, { true }); // off the knob, still dragging it
    EXPECT_TRUE (mGain->isDragging());
    EXPECT_EQ (knobText (*mGain), "1.9 dB");
    EXPECT_EQ (mBar->message(), "Input gain before the strip");
    mG->OnMouseUp (80, 20, { true });
    EXPECT_FALSE (mGain->isDragging());
    EXPECT_FALSE (mGain->isHovered());
    EXPECT_EQ (knobText (*mGain), "GAIN");
    EXPECT_EQ (mBar->message(), "");
}

// Releasing inside keeps the knob hovered, so the value text remains until a move takes the mouse
// off it.
TEST_F (KnobEditor, ReleasingOverTheKnobKeepsTheValueTextUntilTheMouseLeaves)
{
    mG->OnMouseMove (25, 30, {});
    mG->OnMouseDown (25, 30, { true });
    mG->OnMouseMove (25, 25, { true });
    mG->OnMouseUp (25, 25, { true });
    EXPECT_TRUE (mGain->isHovered());
    EXPECT_NE (knobText (*mGain), "GAIN");
    mG->OnMouseMove (25, 24, {});
    EXPECT_NE (knobText (*mGain), "GAIN");
    mG->OnMouseMove (60, 24, {});
    EXPECT_EQ (knobText (*mGain), "GAIN");
}

// Leaving the window clears only the bar: the knob stays hovered and keeps its value text. The
// next drag move inside brings the help text back.
TEST_F (KnobEditor, MouseOutDuringADragClearsTheBarButKeepsTheValueText)
{
    mG->OnMouseMove (25, 30, {});
    mG->OnMouseDown (25, 30, { true });
    mG->OnMouseOut(); // the mouse left the editor window
    EXPECT_EQ (mBar->message(), "");
    EXPECT_TRUE (mGain->isHovered());
    EXPECT_EQ (knobText (*mGain), "0.0 dB");
    mG->OnMouseMove (25, 29, { true });
    EXPECT_EQ (mBar->message(), "Input gain before the strip");
    mG->OnMouseUp (25, 29, { true });
}

// Ratio spans 19 over 256 points, about 0.074 per point, so one 0.5 step needs about seven points.
// Each move must still land on the grid 1, 1.5, 2 …, and the knob's normalised value must equal
// the snapped one.
TEST_F (KnobEditor, SnappingKnobEndsEveryDragStepOnTheStepGrid)
{
    mG->OnMouseMove (125, 30, {});
    mG->OnMouseDown (125, 30, { true });
    for (int i = 1; i <= 40; ++i)
    {
        mG->OnMouseMove (125, 30.f - float (i), { true }); // 19 / 256 ≈ 0.074 per point: several per step
        const double v = plain (KnobDelegate::kRatio);
        EXPECT_NEAR ((v - 1.0) / 0.5, std::round ((v - 1.0) / 0.5), 1e-9) << "after move " << i << ": " << v;
        EXPECT_NEAR (mRatio->GetValue(), mDelegate.GetParam (KnobDelegate::kRatio)->ToNormalized (v), 1e-12);
    }
    mG->OnMouseUp (125, -10, { true });
    // Unsnapped, 40 points would give 2 + 40 × 19 / 256 ≈ 4.97. The snapped result must stay
    // within 0.25 of that, so motion accumulates instead of being lost to rounding at each step.
    EXPECT_NEAR (plain (KnobDelegate::kRatio), 2.0 + 40.0 * 19.0 / 256.0, 0.25) << "the drag never stalls";
    EXPECT_EQ (mDelegate.mEvents.front().kind, "begin");
    EXPECT_EQ (mDelegate.mEvents.back().kind, "end");
    // The event just before "end" carries the last value sent to the host.
    EXPECT_NEAR (mDelegate.mEvents[mDelegate.mEvents.size() - 2].value, mRatio->GetValue(), 1e-12)
        << "the host's last value is the snapped one";
}

// Release spans 499 ms over 256 points. Its grid starts at the minimum 1 (1, 11, 21 …) rather than
// at multiples of 10, even though the default 100 is off that grid.
TEST_F (KnobEditor, SnappingKnobCountsItsGridFromTheMinimum)
{
    mG->OnMouseDown (325, 30, { true });
    for (int i = 1; i <= 12; ++i) // 499 / 256 ≈ 1.95 ms per point: a step every five points or so
    {
        mG->OnMouseMove (325, 30.f - float (i), { true });
        const double v = plain (KnobDelegate::kRelease);
        EXPECT_NEAR (std::fmod (v - 1.0, 10.0), 0.0, 1e-9) << "after move " << i << ": " << v;
    }
    mG->OnMouseUp (325, 18, { true });
    // 100 + 12 × 499 / 256 ≈ 123.4, and the nearest grid point is 121.
    EXPECT_NEAR (plain (KnobDelegate::kRelease), 121.0, 1e-9) << "100 + 12 x 1.95, on 1, 11, 21 …";
    EXPECT_NEAR (
        mRelease->GetValue(), mDelegate.GetParam (KnobDelegate::kRelease)->ToNormalized (121.0), 1e-12);
}

// With no step (free) or with snapping off (gain, step 0.1), a one-point drag moves by exactly 1 /
// 256 of the range. That is 10 / 256 ms for free and 48 / 256 = 0.1875 dB for gain, which is off
// the 0.1 grid.
TEST_F (KnobEditor, KnobsWithoutSnappingOrWithoutAStepDragContinuously)
{
    mG->OnMouseDown (225, 30, { true });
    mG->OnMouseMove (225, 29, { true });
    mG->OnMouseUp (225, 29, { true });
    EXPECT_NEAR (plain (KnobDelegate::kFree), 10.0 / 256.0, 1e-9) << "step 0 with snapping on";

    mG->OnMouseDown (25, 30, { true });
    mG->OnMouseMove (25, 29, { true });
    mG->OnMouseUp (25, 29, { true });
    EXPECT_NEAR (plain (KnobDelegate::kGain), 48.0 / 256.0, 1e-9) << "step 0.1 with snapping off";
}

// A knob with an empty help text writes nothing to the bar on hover, so the earlier message stays;
// its value text still shows.
TEST_F (KnobEditor, KnobWithoutHelpTextLeavesTheBarAsItIs)
{
    setStatusMessage (mG.get(), "Update available");
    mG->OnMouseMove (225, 30, {});
    EXPECT_EQ (mBar->message(), "Update available");
    EXPECT_EQ (knobText (*mFree), "0 ms");
}
