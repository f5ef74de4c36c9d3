// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's size is the delegate's: the frame's scale range, and the host view's size and limits
// before the editor has opened.
#include "CaseName.h"
#include "TestDelegate.h"

#include "igraphics/EditorView.h"
#include "igraphics/IGraphics.h"
#include "igraphics/RecorderBackend.h"

#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace iplug::igraphics;
using morl3test::TestDelegate;
using Steinberg::ViewRect;

namespace
{
struct SizeCase
{
    const char* name;
    iplug::EditorSize size;
    float minScale, maxScale; // what the frame takes for a far too small and a far too large scale
    int smallestW, smallestH, largestW, largestH; // the view's limits, asked before it opens
    int openW, openH; // the view before it opens, at the user's scale 1
    friend void PrintTo (const SizeCase& c, std::ostream* os) { *os << c.name; }
};

class DelegatesEditorSize : public ::testing::TestWithParam<SizeCase>
{
protected:
    DelegatesEditorSize() { mDelegate.mEditorSize = GetParam().size; }

    /// The size the view answers for a host's request of w × h.
    static ViewRect constrained (Steinberg::IPlugView& view, int w, int h)
    {
        ViewRect r (0, 0, w, h);
        EXPECT_EQ (view.checkSizeConstraint (&r), Steinberg::kResultTrue);
        return r;
    }

    TestDelegate mDelegate;
};

TEST_P (DelegatesEditorSize, LimitsTheFramesScale)
{
    const SizeCase& c = GetParam();
    RecorderBackend rec;
    IGraphics g (mDelegate, c.size.width, c.size.height, 60, 1.f, &rec);
    g.SetScale (100.f);
    EXPECT_FLOAT_EQ (g.GetDrawScale(), c.maxScale);
    g.SetScale (0.01f);
    EXPECT_FLOAT_EQ (g.GetDrawScale(), c.minScale);
}

TEST_P (DelegatesEditorSize, GivesTheViewItsSizeAndLimitsBeforeTheEditorOpens)
{
    const SizeCase& c = GetParam();
    Steinberg::IPlugView* view = CreateEditorView (mDelegate);
    ViewRect r;
    ASSERT_EQ (view->getSize (&r), Steinberg::kResultOk);
    EXPECT_EQ (r.getWidth(), c.openW);
    EXPECT_EQ (r.getHeight(), c.openH);
    const ViewRect smallest = constrained (*view, 1, 1), largest = constrained (*view, 100000, 100000);
    EXPECT_EQ (smallest.getWidth(), c.smallestW);
    EXPECT_EQ (smallest.getHeight(), c.smallestH);
    EXPECT_EQ (largest.getWidth(), c.largestW);
    EXPECT_EQ (largest.getHeight(), c.largestH);
    view->release();
}

INSTANTIATE_TEST_SUITE_P (Sizes, DelegatesEditorSize,
    ::testing::Values (SizeCase { "as the plug-in sets it", { 680, 650, 0.5f, 3.f, 2040, 1950 }, 0.5f, 3.f,
                           340, 325, 2040, 1950, 680, 650 },
        SizeCase { "a narrower scale range", { 680, 650, 1.f, 2.f, 5000, 5000 }, 1.f, 2.f, 680, 650, 1360,
            1300, 680, 650 },
        SizeCase { "a smaller largest view", { 680, 650, 0.5f, 3.f, 1360, 1950 }, 0.5f, 2.f, 340, 325, 1360,
            1300, 680, 650 },
        SizeCase { "another editor", { 400, 300, 0.5f, 4.f, 1600, 1200 }, 0.5f, 4.f, 200, 150, 1600, 1200,
            400, 300 },
        // The largest view allows less than the smallest scale: the smallest scale is all there is, and
        // the view opens at it.
        SizeCase { "a largest view below the smallest scale", { 400, 300, 2.f, 4.f, 600, 600 }, 2.f, 2.f, 800,
            600, 800, 600, 800, 600 }),
    morl3test::CaseName {});
} // namespace
