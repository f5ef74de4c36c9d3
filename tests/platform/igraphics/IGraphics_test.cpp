// SPDX-License-Identifier: GPL-3.0-or-later
// What controls draw on: checked drawing calls, the path, the frame's scale and text layout.
#include "EditorFixtures.h"
#include "TestControls.h"
#include "TestDelegate.h"

#include "igraphics/CairoBackend.h"
#include "igraphics/IGraphics.h"

#include <gtest/gtest.h>

#include <limits>

using namespace iplug::igraphics;
using morl3test::ProbeControl;
using morl3test::RecordedEditor;
using morl3test::TestDelegate;

namespace
{
// Draws with each kind of bad input: NaN or infinite coordinates, negative widths, radii and
// sizes. One valid line comes last. Every bad call must be dropped before the recorder sees it.
class BadDrawer : public IControl
{
public:
    BadDrawer()
        : IControl ({ 0, 0, 100, 100 })
    {
    }
    void Draw (IGraphics& g) override
    {
        constexpr float nan = std::numeric_limits<float>::quiet_NaN();
        constexpr float inf = std::numeric_limits<float>::infinity();
        g.FillRect (COLOR_WHITE, { nan, 0, 10, 10 });
        g.DrawLine (COLOR_WHITE, 0, 0, inf, 5, 1);
        g.DrawLine (COLOR_WHITE, 0, 0, 5, 5, -1);
        g.FillCircle (COLOR_WHITE, 50, 50, -3);
        g.DrawCircle (COLOR_WHITE, nan, 50, 3, 1);
        g.FillRoundRect (COLOR_WHITE, { 0, 0, 10, 10 }, -2);
        g.DrawRoundRect (COLOR_WHITE, { 0, 0, 10, 10 }, 2, nan);
        // A gradient with a negative radius counts as bad input, even though the circle it fills
        // is valid.
        g.FillCircle (IPattern::CreateRadialGradient (5, 5, -1, {}), 5, 5, 3);
        // Path points that are NaN or infinite leave the following fill with nothing to record.
        g.PathMoveTo (nan, 0);
        g.PathLineTo (0, inf);
        g.PathFill (COLOR_WHITE);
        g.DrawText (IText (nan, COLOR_WHITE), "x", { 0, 0, 10, 10 });
        // One valid call, to show the control did draw.
        g.DrawLine (COLOR_BLACK, 0, 0, 5, 5, 0);
    }
};
} // namespace

TEST_F (RecordedEditor, NonFiniteCoordinatesAndNegativeSizesNeverReachTheBackEnd)
{
    mG.AttachControl (new BadDrawer);
    mG.Frame();
    const auto& calls = mRec.Calls();
    // Any bad call that reached the recorder would push the count past three.
    ASSERT_EQ (calls.size(), 3u); // frame, clip, the one valid line
    EXPECT_EQ (calls[2].mOp, "drawLine");
}

namespace
{
// With mFill false, the control leaves one path point open, which shows that the next control's
// Draw starts with an empty path. With mFill true, it builds a closed shape and calls PathFill
// three times.
class PathUser : public IControl
{
public:
    explicit PathUser (const IRECT& r)
        : IControl (r)
    {
    }
    void Draw (IGraphics& g) override
    {
        // On an empty path this first point is recorded as a move, which is why the fill's ops
        // start with a move.
        g.PathLineTo (GetRECT().L, GetRECT().T); // left open on purpose by the first control
        if (mFill)
        {
            g.PathLineTo (GetRECT().R, GetRECT().T);
            g.PathLineTo (GetRECT().R, GetRECT().B);
            g.PathClose();
            // Preserve keeps the path after this fill, so the next PathFill can use it once more.
            g.PathFill (COLOR_WHITE, { EFillRule::Winding, true });
            g.PathFill (COLOR_BLACK); // preserved path filled again, then consumed
            g.PathFill (COLOR_BLACK); // nothing left
        }
    }
    bool mFill = false;
};
} // namespace

TEST_F (RecordedEditor, PathStartsEmptyInEachDrawAndPreserveKeepsItForOneMoreFill)
{
    mG.AttachControl (new PathUser ({ 0, 0, 10, 10 }));
    auto* second = static_cast<PathUser*> (mG.AttachControl (new PathUser ({ 20, 20, 30, 30 })));
    second->mFill = true;
    mG.Frame();
    const auto fills = mRec.CallsOf ("fillPath");
    // The two fills are the preserved white one and the first black one. The third PathFill has no
    // path left, and the first control never fills.
    ASSERT_EQ (fills.size(), 2u);
    // Move, line, line, close: 4 ops × 3 numbers + the fill rule; nothing of the first control's path.
    EXPECT_EQ (fills[0].mArgs.size(), 13u);
    // This argument is 20, the second control's left and top, so the first control's open point
    // did not carry over.
    EXPECT_EQ (fills[0].mArgs[1], 20.f);
    EXPECT_EQ (fills[1].mColor, COLOR_BLACK);
}

TEST_F (RecordedEditor, ScaleIsAppliedToTheFrameWhileControlsDrawInPoints)
{
    auto* c = attach ({ 100, 100, 200, 150 });
    // Scale 2 turns the 680×650-point view into a 1360×1300-pixel frame. The frame call carries
    // the scale, while the control's fillRect keeps its rectangle in points. The delegate is told
    // the new scale. Clearing the recorder first means only this frame's calls are counted.
    mG.SetScale (2.f);
    mRec.Clear();
    const IRECT px = mG.Frame();
    EXPECT_EQ (px, IRECT (0, 0, 1360, 1300));
    const auto frames = mRec.CallsOf ("frame");
    ASSERT_EQ (frames.size(), 1u);
    EXPECT_EQ (frames[0].mScale, 2.f);
    EXPECT_EQ (mRec.CallsOf ("fillRect").back().mRect, c->GetRECT());
    EXPECT_EQ (mDelegate.GetLastScale(), 2.f);
}

TEST_F (RecordedEditor, ScaleIsLimitedToWhatTheViewSizeLimitsAllow)
{
    // Scale 4 is cut to 3, the largest the view-size limits allow. Scale 0.1 is raised to 0.5. NaN
    // is ignored, which leaves the last scale in place.
    mG.SetScale (4.f);
    EXPECT_FLOAT_EQ (mG.GetDrawScale(), 3.f); // 2040 / 680
    mG.SetScale (0.1f);
    EXPECT_FLOAT_EQ (mG.GetDrawScale(), 0.5f);
    mG.SetScale (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (mG.GetDrawScale(), 0.5f);
}

TEST_F (RecordedEditor, TextIsAlignedInItsRectangleWithoutClippingAndUnknownFontsFallBack)
{
    ASSERT_TRUE (mG.LoadFont ("Roboto-Regular", MORL3_TEST_FONT_DIR "/Roboto-Regular.ttf"));
    // A file that cannot be loaded returns false, so the name "Missing" stays unknown and the
    // third text falls back to the default font.
    EXPECT_FALSE (mG.LoadFont ("Missing", "no-such-font.ttf"));

    struct Texts : IControl
    {
        Texts()
            : IControl ({ 0, 0, 680, 650 })
        {
        }
        void Draw (IGraphics& g) override
        {
            const IRECT r { 0, 0, 340, 26 };
            // Far alignment in the left half ends the text at 340, and Near alignment in the right
            // half starts it at 340, so the two strings meet at the centre.
            g.DrawText (IText (14, COLOR_WHITE, "Roboto-Regular", EAlign::Far), "MO-RL3", r);
            g.DrawText (
                IText (14, COLOR_WHITE, "Roboto-Regular", EAlign::Near), " — v1.3.5", { 340, 0, 680, 26 });
            // The 10-point box is far narrower than the string, so centring pushes the start left
            // of 100 instead of clipping the text.
            g.DrawText (IText (14, COLOR_WHITE, "Missing", EAlign::Center),
                "Ø × wide text far wider than its box", { 100, 100, 110, 110 });
        }
    };
    mG.AttachControl (new Texts);
    mG.Frame();
    const auto texts = mRec.CallsOf ("text");
    ASSERT_EQ (texts.size(), 3u);
    const float width = mG.MeasureText (IText (14, COLOR_WHITE), "MO-RL3");
    EXPECT_GT (width, 20.f);
    // mArgs[0] is the drawn x position, so x plus the measured width must equal the box's right
    // edge.
    EXPECT_NEAR (texts[0].mArgs[0] + width, 340.f, 1e-3f) << "right-aligned text ends at the centre";
    EXPECT_FLOAT_EQ (texts[1].mArgs[0], 340.f);
    EXPECT_EQ (texts[0].mFont, "Roboto-Regular");
    EXPECT_EQ (texts[2].mFont, "default");
    EXPECT_LT (texts[2].mArgs[0], 100.f) << "centred text wider than its box overflows both sides";

    // Vertical centre: the ascender/descender box is centred on the rectangle's middle (13).
    IRECT box { 0, 0, 340, 26 };
    // Passing a rectangle makes MeasureText update it to the laid-out text box. Its vertical
    // middle stays at 13, half of the 26-point height.
    mG.MeasureText (IText (14, COLOR_WHITE, "Roboto-Regular", EAlign::Far), "MO-RL3", &box);
    EXPECT_NEAR (box.MH(), 13.f, 1e-3f);
}

TEST (CairoEditor, ScaleTwoDrawsTwiceAsManyPixels)
{
    TestDelegate dlg;
    // 100×100 points at scale 2 give a 200-pixel-wide surface. The control's 10..20 points cover
    // pixels 20..40, so (39,39) is inside it, while (19,19) and (41,41) lie just outside.
    IGraphics g (dlg, 100, 100, 60, 2.f);
    g.AttachControl (new ProbeControl ({ 10, 10, 20, 20 }, -1, IColor::RGB (255, 0, 0)));
    g.Frame();
    const auto* cairo = g.GetCairoBackend();
    ASSERT_EQ (cairo->PixelWidth(), 200);
    EXPECT_EQ (cairo->PixelAt (39, 39), 0xFFFF0000u);
    EXPECT_EQ (cairo->PixelAt (41, 41), 0xFF000000u);
    EXPECT_EQ (cairo->PixelAt (19, 19), 0xFF000000u);
}
