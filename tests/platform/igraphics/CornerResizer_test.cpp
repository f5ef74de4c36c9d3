// SPDX-License-Identifier: GPL-3.0-or-later
// The corner resizer: hit before any control, scaling the frame or asking the host, its grip.
#include "EditorFixtures.h"

#include "igraphics/IGraphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace iplug::igraphics;
using morl3test::Editor;

TEST_F (Editor, CornerResizerIsHitBeforeControlsEvenOverlaysAndScalesTheFrame)
{
    mG.AttachCornerResizer();
    auto* overlay = attach ({ 0, 0, 680, 650 });
    mG.OnMouseMove (675, 645, {});
    EXPECT_TRUE (overlay->mEvents.empty() || overlay->mEvents.back() != "over");
    mG.OnMouseDown (675, 645, { true });
    mG.OnMouseMove (1355, 1295, { true }); // +680, +650 pixels: twice the size
    mG.OnMouseUp (1355, 1295, { true });
    EXPECT_FLOAT_EQ (mG.GetDrawScale(), 2.f);
    EXPECT_EQ (std::count (overlay->mEvents.begin(), overlay->mEvents.end(), "down"), 0);

    // With a host, the request goes out and the scale waits for its onSize.
    std::vector<std::pair<int, int>> requests;
    mG.mResizeRequest = [&] (int w, int h)
    {
        requests.emplace_back (w, h);
        return true;
    };
    mG.OnMouseDown (1355, 1295, { true });
    mG.OnMouseMove (10000, 10000, { true });
    mG.OnMouseUp (10000, 10000, { true });
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0], std::make_pair (2040, 1950)) << "clamped to the size limits";
    EXPECT_FLOAT_EQ (mG.GetDrawScale(), 2.f);
}

TEST_F (Editor, CornerResizerDrawsAGripOnlyWhenHovered)
{
    mG.AttachCornerResizer();
    mG.Frame();
    EXPECT_TRUE (mRec.CallsOf ("drawLine").empty());
    mG.OnMouseMove (675, 645, {});
    mG.Frame();
    const auto lines = mRec.CallsOf ("drawLine");
    ASSERT_FALSE (lines.empty());
    EXPECT_EQ (lines[0].mColor, COLOR_BLACK);
}
