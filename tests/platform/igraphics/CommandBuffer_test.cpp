// SPDX-License-Identifier: GPL-3.0-or-later
// A control's recorded drawing: replayed, it makes the calls it recorded; compared, it tells a change.
#include "igraphics/CommandBuffer.h"
#include "igraphics/RecorderBackend.h"

#include <gtest/gtest.h>

#include <limits>

using namespace iplug::igraphics;

namespace
{
// A closed three-point path. Close takes no point, so its coordinates are zero. Every
// drawEverything call uses this same path, so two recordings can differ in their fills only
// through the fill options.
const std::vector<PathOp> kTriangle { { PathOp::MoveTo, 1.f, 2.f }, { PathOp::LineTo, 30.f, 4.f },
    { PathOp::LineTo, 5.f, 40.f }, { PathOp::Close, 0.f, 0.f } };

/// One of every call, each with values of its own.
void drawEverything (IDrawBackend& to, const IFillOptions& fill = {}, const char* text = "Gain")
{
    const ResolvedFont font { "Bold", "Roboto-Regular", nullptr };
    // The clip push is logged, but PopClip below is not. That is why these eleven calls leave ten
    // entries in a recorder.
    to.PushClip ({ 1, 2, 300, 400 });
    to.FillRect (IColor::RGB (10, 20, 30), { 3, 4, 50, 60 });
    to.DrawRect (IColor::RGB (40, 50, 60), { 5, 6, 70, 80 }, 1.5f);
    // The two gradients give expectSameLog pattern values to compare: a type, an end point, a
    // radius and stop colours.
    to.FillRoundRect (IPattern::CreateLinearGradient (0, 1, 0, 90,
                          { { IColor::RGB (200, 0, 0), 0.f }, { IColor::RGB (0, 0, 200), 1.f } }),
        { 7, 8, 90, 100 }, 3.f);
    to.DrawRoundRect (IColor::RGB (70, 80, 90), { 9, 10, 110, 120 }, 4.f, 0.5f);
    to.DrawLine (IColor::RGB (100, 110, 120), 11, 12, 130, 140, 2.f);
    to.FillCircle (IPattern::CreateRadialGradient (
                       20, 21, 6, { { IColor::RGB (255, 85, 85), 0.f }, { IColor::RGB (153, 17, 17), 1.f } }),
        20, 21, 6);
    to.DrawCircle (IColor::RGB (130, 140, 150), 22, 23, 7, 1.f);
    // Apart from the text, the caller's fill options are the only values that change from one
    // drawEverything call to the next.
    to.FillPath (kTriangle, IColor::RGBA (160, 170, 180, 90), fill);
    to.PopClip();
    to.DrawText (IText (13.f, IColor::RGB (180, 180, 180), "Bold", EAlign::Near, EVAlign::Middle), font, text,
        { 13, 14, 150, 160 }, 15.f, 27.f);
}

// Compares two logs call by call. For the pattern it checks only the type, mY2, the radius and the
// stop colours.
void expectSameLog (const std::vector<DrawCall>& replayed, const std::vector<DrawCall>& drawn)
{
    // ASSERT rather than EXPECT, so a shorter log ends the test before the loop indexes past its
    // end.
    ASSERT_EQ (replayed.size(), drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i)
    {
        const DrawCall &r = replayed[i], &d = drawn[i];
        // Each failure is labelled with the op of the call it came from.
        SCOPED_TRACE (d.mOp);
        EXPECT_EQ (r.mOp, d.mOp);
        EXPECT_EQ (r.mColor, d.mColor);
        EXPECT_EQ (r.mRect, d.mRect);
        EXPECT_EQ (r.mArgs, d.mArgs);
        EXPECT_EQ (r.mText, d.mText);
        EXPECT_EQ (r.mFont, d.mFont);
        EXPECT_EQ (r.mSize, d.mSize);
        EXPECT_EQ (r.mPattern.mType, d.mPattern.mType);
        EXPECT_EQ (r.mPattern.mY2, d.mPattern.mY2);
        EXPECT_EQ (r.mPattern.mRadius, d.mPattern.mRadius);
        // Stops here before the inner loop reads past the shorter stop list.
        ASSERT_EQ (r.mPattern.mStops.size(), d.mPattern.mStops.size());
        for (std::size_t k = 0; k < d.mPattern.mStops.size(); ++k)
            EXPECT_EQ (r.mPattern.mStops[k].mColor, d.mPattern.mStops[k].mColor);
    }
}
} // namespace

TEST (CommandBuffer, ReplayMakesEveryCallWithTheValuesItWasMadeWith)
{
    RecorderBackend drawn, replayed;
    CommandBuffer recording;
    // The same calls go straight to one recorder, and through the buffer to the other; Replay must
    // turn the second into the first.
    drawEverything (drawn);
    drawEverything (recording);
    recording.Replay (replayed);
    ASSERT_EQ (drawn.Calls().size(), 10u) << "every call but the end of the clip is logged";
    expectSameLog (replayed.Calls(), drawn.Calls());

    // Replayed twice from storage that has been reused.
    recording.Clear();
    drawEverything (recording, { EFillRule::EvenOdd, false }, "Mix");
    replayed.Clear();
    recording.Replay (replayed);
    // The last argument of fillPath is 1 for the even-odd rule.
    EXPECT_EQ (replayed.CallsOf ("fillPath").at (0).mArgs.back(), 1.f) << "even-odd";
    EXPECT_EQ (replayed.CallsOf ("text").at (0).mText, "Mix");
}

TEST (CommandBuffer, RecordingsMatchOnlyWhenEveryCallAndValueDoes)
{
    CommandBuffer a, b;
    drawEverything (a);
    drawEverything (b);
    EXPECT_TRUE (a == b);

    // Each rerecording changes one value from a's, and any single change must make the buffers
    // differ.
    b.Clear();
    drawEverything (b, { EFillRule::EvenOdd, false });
    EXPECT_FALSE (a == b) << "fill rule";
    b.Clear();
    drawEverything (b, { EFillRule::Winding, true });
    EXPECT_FALSE (a == b) << "path kept after the fill";
    b.Clear();
    drawEverything (b, {}, "Gain ");
    EXPECT_FALSE (a == b) << "text";

    CommandBuffer nan;
    // A NaN compares unequal to itself, so a buffer holding one does not equal itself either.
    // Equality goes by float value, not by bits.
    nan.DrawLine (IColor(), 0, 0, std::numeric_limits<float>::quiet_NaN(), 0, 1);
    EXPECT_FALSE (nan == nan) << "a NaN never matches";
}
