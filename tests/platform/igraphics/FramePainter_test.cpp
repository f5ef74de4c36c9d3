// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's repaint, checked on the recorder's log and on pixels of the Cairo back end: what is dirty,
// what is drawn into it and in what order, and the skipping of unchanged drawing.
#include "EditorFixtures.h"
#include "TestControls.h"
#include "TestDelegate.h"

#include "igraphics/CairoBackend.h"
#include "igraphics/IGraphics.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace iplug::igraphics;
using morl3test::ProbeControl;
using morl3test::RecordedEditor;
using morl3test::TestDelegate;

// The first frame draws both freshly attached controls once. The later steps check two things:
// calling SetDirty twice before a frame still gives a single draw, and a frame with nothing dirty
// returns a rectangle with no area and opens no recorded frame.
TEST_F (RecordedEditor, EachDirtyControlIsDrawnOncePerFrameAndCleanOnesNotAgain)
{
    auto* a = attach ({ 0, 0, 100, 100 });
    auto* b = attach ({ 200, 200, 300, 300 });
    mG.Frame();
    EXPECT_EQ (a->mDraws, 1);
    EXPECT_EQ (b->mDraws, 1);

    // Dirtying twice in one frame still draws once.
    b->SetDirty (false);
    b->SetDirty (false);
    mRec.Clear();
    // Frame returns the rectangle it repainted. Only b's area, (200,200)-(300,300), is expected,
    // so a, which lies outside it, keeps its count of 1.
    const IRECT px = mG.Frame();
    EXPECT_EQ (a->mDraws, 1);
    EXPECT_EQ (b->mDraws, 2);
    EXPECT_EQ (px, IRECT (200, 200, 300, 300));

    // Clearing the log first makes NFrames count only what this third frame records.
    mRec.Clear();
    EXPECT_TRUE (mG.Frame().HasNoArea());
    EXPECT_EQ (mRec.NFrames(), 0);
}

// A control that calls SetDirty from inside its own Draw must not be drawn again within the same
// frame, yet it stays dirty for the next one. After i frames its count is exactly i.
TEST_F (RecordedEditor, ControlThatDirtiesItselfInDrawIsDrawnOnEveryFrameNeverTwiceInOne)
{
    auto* meter = attach ({ 10, 10, 30, 100 });
    meter->mRedirtyInDraw = true;
    for (int i = 1; i <= 5; ++i)
    {
        mG.Frame();
        EXPECT_EQ (meter->mDraws, i);
    }
}

TEST_F (RecordedEditor, RepaintStartsFromTheBackgroundAndRedrawsEverythingUnderTheRegion)
{
    mG.AttachPanelBackground (IColor::RGB (18, 18, 18));
    auto* below = attach ({ 0, 0, 200, 200 });
    auto* above = attach ({ 50, 50, 150, 150 });
    auto* apart = attach ({ 400, 400, 450, 450 });
    mG.Frame();
    mRec.Clear();

    // Only above is dirtied. below lies under that area, so it is drawn again from the background
    // up. apart, at (400,400), is outside the area and keeps its count of 1.
    above->SetDirty (false);
    mG.Frame();
    EXPECT_EQ (below->mDraws, 2) << "a control under the dirty area is drawn again";
    EXPECT_EQ (above->mDraws, 2);
    EXPECT_EQ (apart->mDraws, 1);

    const auto& calls = mRec.Calls();
    ASSERT_GE (calls.size(), 3u);
    // The log must show this order: the frame opening with the dirty region, then the background
    // fill in the panel colour, then the controls.
    EXPECT_EQ (calls[0].mOp, "frame");
    EXPECT_EQ (calls[0].mRect, IRECT (50, 50, 150, 150));
    EXPECT_EQ (calls[1].mOp, "fillRect");
    EXPECT_EQ (calls[1].mColor, IColor::RGB (18, 18, 18));
    // Each control is clipped to its own rectangle within the region, in attach order.
    const auto clips = mRec.CallsOf ("clip");
    // Two clips are expected because only two controls are drawn, and both equal the region.
    // below's rectangle (0,0,200,200) is cut down to (50,50,150,150), and above's own rectangle
    // already equals the region.
    ASSERT_EQ (clips.size(), 2u);
    EXPECT_EQ (clips[0].mRect, IRECT (50, 50, 150, 150));
    EXPECT_EQ (clips[1].mRect, IRECT (50, 50, 150, 150));
}

TEST_F (RecordedEditor, HiddenControlsAreNotDrawnButTheirAreaIsRepainted)
{
    auto* under = attach ({ 0, 0, 100, 100 });
    auto* overlay = attach ({ 0, 0, 680, 650 });
    // The overlay is hidden before the first frame, so it is never drawn even though it covers the
    // whole editor.
    overlay->Hide (true);
    mG.Frame();
    EXPECT_EQ (overlay->mDraws, 0);
    EXPECT_EQ (under->mDraws, 1);

    overlay->Hide (false);
    mG.Frame();
    EXPECT_EQ (overlay->mDraws, 1);
    overlay->Hide (true);
    // Each change of visibility repaints the overlay's whole area, so under is drawn in all three
    // frames: the first, the show and the hide.
    mG.Frame();
    EXPECT_EQ (overlay->mDraws, 1);
    EXPECT_EQ (under->mDraws, 3) << "hiding repaints what the overlay covered";
}

TEST_F (RecordedEditor, DisabledControlsAreStillDrawnTheLayerDoesNotDimThem)
{
    auto* c = attach ({ 0, 0, 100, 100 });
    mG.Frame();
    // Disabling the control dirties it, and the expected count of 2 shows its Draw runs again like
    // any other control.
    c->SetDisabled (true);
    mG.Frame();
    EXPECT_EQ (c->mDraws, 2);
}

TEST (CairoEditor, TranslucentTopLayerDoesNotPileUpOverFrames)
{
    TestDelegate dlg;
    IGraphics g (dlg, 100, 100);
    g.AttachPanelBackground (IColor::RGB (18, 18, 18));
    auto* panel = static_cast<ProbeControl*> (
        g.AttachControl (new ProbeControl ({ 0, 0, 100, 100 }, -1, IColor::RGB (200, 200, 200))));
    auto* overlay = static_cast<ProbeControl*> (
        g.AttachControl (new ProbeControl ({ 0, 0, 100, 100 }, -1, IColor::RGBA (0, 0, 0, 200))));
    // The overlay dirties itself every frame. If each repaint blended it over the last frame's
    // pixels instead of starting again from the panel beneath, the darkening would build up and
    // the sampled pixel would drift.
    overlay->mRedirtyInDraw = true;
    (void)panel;
    g.Frame();
    const auto first = g.GetCairoBackend()->PixelAt (50, 50);
    for (int i = 0; i < 20; ++i)
        g.Frame();
    const auto later = g.GetCairoBackend()->PixelAt (50, 50);
    // The pixel after the first frame is the reference, and twenty more frames must leave it
    // identical.
    EXPECT_EQ (first, later);
    // 200 grey under α200 black: about 200 × 55 / 255 = 43.
    EXPECT_NEAR (static_cast<int> (later & 0xFF), 43, 2);
}

TEST_F (RecordedEditor, DirtyAreasFarApartAreRepaintedApartAndNothingBetweenThemIsDrawn)
{
    auto* panel = attach ({ 0, 0, 680, 650 });
    auto* between = attach ({ 200, 200, 480, 450 });
    auto* topLeft = attach ({ 10, 10, 60, 100 });
    auto* bottomRight = attach ({ 600, 560, 670, 640 });
    topLeft->mRedirtyInDraw = bottomRight->mRedirtyInDraw = true;
    mG.Frame();
    mRec.Clear();

    const IRECT box = mG.Frame();
    // The returned box is the union of both corners, but the region list keeps them apart. A
    // single joined region would also cover between and most of the panel.
    EXPECT_EQ (box, IRECT (10, 10, 670, 640)) << "the box of what was repainted";
    EXPECT_EQ (mG.GetFrameRegions(), (std::vector<IRECT> { { 10, 10, 60, 100 }, { 600, 560, 670, 640 } }));
    const auto frames = mRec.CallsOf ("frame");
    ASSERT_EQ (frames.size(), 1u);
    // One frame call carries both regions together rather than one frame per area.
    EXPECT_EQ (frames[0].mRegions, mG.GetFrameRegions());
    EXPECT_EQ (between->mDraws, 1) << "a control between the two areas is left alone";
    // The panel under both is drawn once, clipped to the box of its two parts (the back end clips to
    // the areas themselves).
    EXPECT_EQ (panel->mDraws, 2);
    const auto clips = mRec.CallsOf ("clip");
    // Three clips are expected. The panel is clipped to the box, and each corner control is
    // clipped to its own rectangle. between is not drawn, so it gets no clip.
    ASSERT_EQ (clips.size(), 3u);
    EXPECT_EQ (clips[0].mRect, IRECT (10, 10, 670, 640));
    EXPECT_EQ (clips[1].mRect, topLeft->GetRECT());
    EXPECT_EQ (clips[2].mRect, bottomRight->GetRECT());
}

TEST_F (RecordedEditor, OverlappingOrAdjoiningAreasAreJoinedWhenThatRepaintsNothingExtra)
{
    auto* a = attach ({ 100, 100, 200, 150 });
    auto* b = attach ({ 100, 150, 200, 220 }); // right under a, as wide
    auto* c = attach ({ 120, 110, 180, 140 }); // inside a
    mG.Frame();
    for (auto* p : { a, b, c })
        p->SetDirty (false);
    mG.Frame();
    // a and b share the edge y = 150 and are equally wide, so their union (100,100)-(200,220)
    // covers no extra pixel. c lies inside a. All three therefore become one region.
    EXPECT_EQ (mG.GetFrameRegions(), (std::vector<IRECT> { { 100, 100, 200, 220 } }));
}

namespace
{
/// A control that draws a colour it is given, over its whole rectangle or a part.
class Swatch : public IControl
{
public:
    Swatch (const IRECT& r, IColor c)
        : IControl (r)
        , mColour (c)
    {
    }
    // Besides the fill, Draw strokes a 1.3-wide white line across the middle, inset 2.5 from each
    // end. This gives the swatch antialiased edges that do not sit on whole pixels.
    void Draw (IGraphics& g) override
    {
        ++mDraws;
        g.FillRect (mColour, GetRECT());
        g.DrawLine (
            COLOR_WHITE, GetRECT().L + 2.5f, GetRECT().MH(), GetRECT().R - 2.5f, GetRECT().MH(), 1.3f);
        // With mRedirty set, every Draw dirties the swatch again, so it is drawn in each frame.
        if (mRedirty)
            SetDirty (false);
    }
    IColor mColour;
    int mDraws = 0;
    bool mRedirty = false;
};

struct PartialCase
{
    const char* name;
    float scale;
    bool skipUnchanged;
    // The name printed here, and by the instantiation's name generator, is what identifies each
    // case in test output.
    friend void PrintTo (const PartialCase& c, std::ostream* os) { *os << c.name; }
};
class PartialRepaint : public ::testing::TestWithParam<PartialCase>
{
protected:
    /// The same scene on its own graphics: under it a panel, two swatches, a translucent layer above all.
    struct Scene
    {
        TestDelegate dlg;
        IGraphics g { dlg, 300, 200, 60, 1.f };
        Swatch* left;
        Swatch* right;
        // Both the tested scene and the reference are built through this constructor, so they
        // differ only in scale, skipping and later colour changes. The swatches have fractional
        // edges, and a full-size layer with alpha 60 lies above everything. A partial repaint
        // therefore has to redraw correctly both what lies under an area and what lies over it.
        Scene (float scale, bool skip)
        {
            g.SetScale (scale);
            g.SetSkipUnchangedDrawing (skip);
            g.AttachPanelBackground (IColor::RGB (18, 18, 18));
            g.AttachControl (new Swatch ({ 5, 5, 295, 195 }, IColor::RGB (40, 40, 44)));
            left = static_cast<Swatch*> (
                g.AttachControl (new Swatch ({ 20.3f, 30.6f, 80.2f, 90.9f }, IColor::RGB (0, 160, 0))));
            right = static_cast<Swatch*> (
                g.AttachControl (new Swatch ({ 210.7f, 120.1f, 270.4f, 170.5f }, IColor::RGB (0, 0, 200))));
            g.AttachControl (new Swatch ({ 0, 0, 300, 200 }, IColor::RGBA (255, 255, 255, 60)));
        }
    };
};
} // namespace

TEST_P (PartialRepaint, LeavesEveryPixelAsAFullRepaintOfTheSameSceneWould)
{
    const auto& c = GetParam();
    // Each frame of s repaints only the two self-dirtying swatches, whereas full below is painted
    // once in full. Any pixel where a partial repaint blends or clips differently will not match.
    Scene s (c.scale, c.skipUnchanged);
    s.left->mRedirty = s.right->mRedirty = true;
    for (int i = 0; i < 3; ++i)
        s.g.Frame();
    // Animate one swatch for a few frames while the other repeats itself under the translucent layer.
    for (int i = 0; i < 5; ++i)
    {
        // Over the five frames the green rises 160, 175, 190, 205, 220, and the reference copies
        // the last value.
        s.left->mColour = IColor::RGB (0, 160 + 15 * i, 0);
        s.g.Frame();
    }
    // The reference never skips unchanged drawing, whatever the case under test does.
    Scene full (c.scale, false);
    full.left->mColour = s.left->mColour;
    full.g.Frame();
    const auto* got = s.g.GetCairoBackend();
    const auto* want = full.g.GetCairoBackend();
    ASSERT_EQ (got->PixelWidth(), want->PixelWidth());
    int differing = 0;
    for (int y = 0; y < got->PixelHeight(); ++y)
        for (int x = 0; x < got->PixelWidth(); ++x)
            differing += got->PixelAt (x, y) != want->PixelAt (x, y);
    EXPECT_EQ (differing, 0);
    // Three warm-up frames plus five animated frames give 8.
    EXPECT_EQ (s.left->mDraws, 8) << "drawn once in every frame";
}

// Three scales repaint without skipping, and two repeat scales 1 and 1.33 with skipping on.
INSTANTIATE_TEST_SUITE_P (Scales, PartialRepaint,
    ::testing::Values (PartialCase { "One", 1.f, false }, PartialCase { "OneAndAThird", 1.33f, false },
        PartialCase { "Two", 2.f, false }, PartialCase { "OneSkippingUnchanged", 1.f, true },
        PartialCase { "OneAndAThirdSkippingUnchanged", 1.33f, true }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (RecordedEditor, SkippingUnchangedDrawingAControlThatRepeatsItselfCostsNoRepaintButStillRunsDraw)
{
    mG.SetSkipUnchangedDrawing (true);
    auto* meter = attach ({ 10, 10, 30, 100 });
    meter->mRedirtyInDraw = true;
    // After this first frame the meter draws the same thing each time. With skipping on, the test
    // expects each later frame to report no area and record no frame.
    mG.Frame();
    mRec.Clear();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (mG.Frame().HasNoArea());
    EXPECT_EQ (mRec.NFrames(), 0);
    // The first frame plus four repeats make 5 runs of Draw, and the meter stays dirty throughout.
    EXPECT_EQ (meter->mDraws, 5) << "its Draw runs in every frame (ballistics count frames)";
    EXPECT_TRUE (meter->IsDirty());

    // A change of what it draws repaints its area, from the drawing made ahead (Draw runs once).
    meter->mFill = IColor::RGB (200, 0, 0);
    // The new fill changes the drawing, so only the meter's rectangle is repainted. The one
    // recorded fillRect is red, and the count rises by one, so Draw is not run a second time for
    // the repaint.
    EXPECT_EQ (mG.Frame(), IRECT (10, 10, 30, 100));
    EXPECT_EQ (meter->mDraws, 6);
    const auto fills = mRec.CallsOf ("fillRect");
    ASSERT_EQ (fills.size(), 1u);
    EXPECT_EQ (fills[0].mColor, IColor::RGB (200, 0, 0));
    mRec.Clear();
    // The next frame draws red again, which equals the previous frame, so nothing is repainted.
    EXPECT_TRUE (mG.Frame().HasNoArea()) << "the new colour repeated";
}

TEST_F (RecordedEditor, SkippingUnchangedDrawingStillRepaintsWhatTheScreenNoLongerShows)
{
    mG.SetSkipUnchangedDrawing (true);
    auto* under = attach ({ 0, 0, 100, 100 });
    auto* layer = attach ({ 0, 0, 680, 650 });
    layer->mFill = IColor::RGBA (0, 0, 0, 200);
    layer->mRedirtyInDraw = true;
    mG.Frame();

    layer->Hide (true);
    // Hiding the self-dirtying layer repaints its whole area, and its own count stays at 1.
    EXPECT_EQ (mG.Frame(), IRECT (0, 0, 680, 650)) << "hiding repaints what the layer covered";
    EXPECT_EQ (layer->mDraws, 1);
    layer->Hide (false);
    mRec.Clear();
    // Showing the layer again repaints the whole area, even though its drawing may equal the one
    // made before it was hidden. The last fill in the log is the layer's translucent black.
    EXPECT_EQ (mG.Frame(), IRECT (0, 0, 680, 650)) << "drawn as before, but not on screen any more";
    EXPECT_EQ (layer->mDraws, 2);
    EXPECT_EQ (mRec.CallsOf ("fillRect").back().mColor, IColor::RGBA (0, 0, 0, 200));

    // A new scale repaints everything, unchanged or not.
    mG.SetScale (2.f);
    // At scale 2 the returned rectangle is in pixels: 680 × 2 = 1360 and 650 × 2 = 1300. under is
    // now drawn for the fourth time: first frame, hide, show, rescale.
    EXPECT_EQ (mG.Frame(), IRECT (0, 0, 1360, 1300));
    EXPECT_EQ (under->mDraws, 4);
}
