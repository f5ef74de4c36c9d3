// SPDX-License-Identifier: GPL-3.0-or-later
// Layout blocks: sizing, padding, gaps, direction, names and the controls a tree attaches.
#include "IPlugClay.h"

#include "../platform/igraphics/TestDelegate.h"
#include "CaseName.h"
#include "igraphics/ILambdaControl.h"
#include "igraphics/RecorderBackend.h"
#include "plugin/Parameters.h"

#include <gtest/gtest.h>

#include <limits>

using namespace BrisvaleAudio;
using namespace iplug::igraphics;
using Node = IPlugClay::Node;

namespace
{
// Builds a layout node. A width or height of 0 makes that side grow. As the SizeRule cases show,
// any value that is not positive grows and any positive value is fixed.
Node box (const char* name, float w, float h, std::vector<Node> children = {})
{
    Node n;
    n.name = name;
    n.width = w;
    n.height = h;
    n.children = std::move (children);
    return n;
}

::testing::AssertionResult rectIs (const IRECT& r, float l, float t, float rr, float b)
{
    // Checks the rectangle for exact equality, so layout results must be whole, unrounded values.
    if (r == IRECT (l, t, rr, b))
        return ::testing::AssertionSuccess();
    // The failure message prints both rectangles in left, top, right, bottom order.
    return ::testing::AssertionFailure()
        << "(" << r.L << ", " << r.T << ", " << r.R << ", " << r.B << ") instead of (" << l << ", " << t
        << ", " << rr << ", " << b << ")";
}
} // namespace

TEST (IPlugClay, GrowChildTakesWhatFixedSiblingsGapsAndPaddingLeave)
{
    // The editor's Input row: 680 wide, padding 6 at each side, gaps of 6, fixed items around a grow item.
    Node row = box ("row", 0, 0,
        { box ("a", 44, 0), box ("b", 44, 0), box ("fill", 0, 0), box ("c", 1, 0), box ("d", 60, 0) });
    // Indexes 0 and 1 are the left and right padding, 2 and 3 the top and bottom. The Padding test
    // shows that 0 insets the left edge and 2 the top.
    row.padding[0] = row.padding[1] = 6;
    row.padding[2] = row.padding[3] = 4;
    row.childGap = 6;
    IPlugClay clay ({ 0, 54, 680, 90 }, "Input");
    clay.compute (row);
    EXPECT_TRUE (rectIs (clay.rectOf ("row"), 0, 54, 680, 90));
    // Left padding 6 puts a at 6..50. The vertical padding of 4 turns the row's 54..90 into 58..86
    // for every child.
    EXPECT_TRUE (rectIs (clay.rectOf ("a"), 6, 58, 50, 86));
    // 680 − 12 padding − 4 × 6 gaps − (44 + 44 + 1 + 60) = 495
    EXPECT_TRUE (rectIs (clay.rectOf ("fill"), 106, 58, 601, 86));
    // c takes 607..608, and after one more gap d ends exactly at the right padding, 680 − 6 = 674.
    EXPECT_TRUE (rectIs (clay.rectOf ("d"), 614, 58, 674, 86));
}

struct SizeCase
{
    float width;
    float expectW;
};

void PrintTo (const SizeCase& c, std::ostream* os)
{
    *os << "width " << c.width;
}

class SizeRule : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P (SizeRule, PositiveIsFixedAnythingElseGrows)
{
    IPlugClay clay ({ 0, 0, 300, 100 }, "");
    // The root is 300 wide with no padding or gap, so a growing x gets 300 − 100 = 200.
    clay.compute (box ("root", 0, 0, { box ("x", GetParam().width, 20), box ("fixed", 100, 20) }));
    EXPECT_FLOAT_EQ (clay.rectOf ("x").W(), GetParam().expectW);
    EXPECT_FLOAT_EQ (clay.rectOf ("x").H(), 20.f);
}

INSTANTIATE_TEST_SUITE_P (Widths, SizeRule,
    ::testing::Values (SizeCase { 50, 50 }, SizeCase { 0, 200 }, SizeCase { -10, 200 },
        SizeCase { std::numeric_limits<float>::quiet_NaN(), 200 }, SizeCase { 0.5f, 0.5f }),
    morl3test::CaseName {});

TEST (IPlugClay, ColumnsStackTopToBottomAndGrowChildrenShareEqually)
{
    Node col = box ("col", 0, 0, { box ("top", 0, 30), box ("g1", 0, 0), box ("g2", 40, 0) });
    col.direction = 1;
    // With two gaps of 10, the content starts at 100, so top is 100..130 and g1 starts at 140.
    col.childGap = 10.9f; // truncated to 10
    IPlugClay clay ({ 100, 100, 200, 300 }, "");
    clay.compute (col);
    EXPECT_TRUE (rectIs (clay.rectOf ("top"), 100, 100, 200, 130));
    // (200 − 30 − 20) / 2 = 75 each; the cross axis of a grow child is the inner width.
    EXPECT_TRUE (rectIs (clay.rectOf ("g1"), 100, 140, 200, 215));
    // g2 starts after a second gap at 215 + 10 = 225 and ends at the column's bottom, 300.
    EXPECT_TRUE (rectIs (clay.rectOf ("g2"), 100, 225, 140, 300))
        << "a fixed cross size is kept, aligned left";
}

struct PaddingCase
{
    float pad;
    float expectInset;
};

void PrintTo (const PaddingCase& c, std::ostream* os)
{
    *os << "padding " << c.pad;
}

class Padding : public ::testing::TestWithParam<PaddingCase>
{
};

// Padding is truncated toward zero and clamped between 0 and 65535. So 8.9 gives 8, −3 and NaN
// give 0, and 70000 gives 65535.
TEST_P (Padding, IsTruncatedAndLimitedToWholeNonNegativePoints)
{
    Node root = box ("root", 0, 0, { box ("child", 0, 0) });
    root.padding[0] = GetParam().pad;
    root.padding[2] = GetParam().pad;
    // The bounds are large enough that the 65535 inset still fits inside them.
    IPlugClay clay ({ 0, 0, 100000, 100000 }, "");
    clay.compute (root);
    EXPECT_FLOAT_EQ (clay.rectOf ("child").L, GetParam().expectInset);
    EXPECT_FLOAT_EQ (clay.rectOf ("child").T, GetParam().expectInset);
}

INSTANTIATE_TEST_SUITE_P (Values, Padding,
    ::testing::Values (PaddingCase { 8.9f, 8 }, PaddingCase { -3, 0 }, PaddingCase { 70000, 65535 },
        PaddingCase { std::numeric_limits<float>::quiet_NaN(), 0 }),
    morl3test::CaseName {});

TEST (IPlugClay, DirectionOtherThanColumnMeansRow)
{
    Node root = box ("root", 0, 0, { box ("a", 10, 10), box ("b", 10, 10) });
    // Any direction other than 1 lays the children out left to right, so b follows a at x 10.
    root.direction = 7;
    IPlugClay clay ({ 0, 0, 100, 100 }, "");
    clay.compute (root);
    EXPECT_TRUE (rectIs (clay.rectOf ("b"), 10, 0, 20, 10));
}

TEST (IPlugClay, OverfullRowGivesGrowChildrenNothingAndNoNegativeBoxes)
{
    IPlugClay clay ({ 0, 0, 100, 50 }, "");
    // The fixed child alone is 150 wide, more than the 100 available. The growing sibling gets
    // width 0, never a negative width.
    clay.compute (box ("root", 0, 0, { box ("wide", 150, 0), box ("grow", 0, 0) }));
    const IRECT g = clay.rectOf ("grow");
    EXPECT_FLOAT_EQ (g.W(), 0.f);
    EXPECT_LE (g.L, g.R);
}

TEST (IPlugClay, UnknownNamesAreEmptyAndASecondPassReplacesEverything)
{
    IPlugClay clay ({ 0, 0, 100, 100 }, "");
    // Before compute runs, and for any name not in the last tree, rectOf gives an empty rectangle.
    EXPECT_TRUE (clay.rectOf ("root").Empty()) << "before the first pass";
    clay.compute (box ("root", 0, 0, { box ("old", 10, 10) }));
    EXPECT_TRUE (clay.rectOf ("nope").Empty());
    EXPECT_FALSE (clay.rectOf ("old").Empty());
    // A new pass forgets every name from the earlier one, so old reads as empty again.
    clay.compute (box ("root2", 0, 0, { box ("new", 10, 10) }));
    EXPECT_TRUE (clay.rectOf ("old").Empty());
    EXPECT_FALSE (clay.rectOf ("new").Empty());
}

TEST (IPlugClay, DuplicateNameKeepsTheLastBox)
{
    IPlugClay clay ({ 0, 0, 100, 100 }, "");
    clay.compute (box ("root", 0, 0, { box ("same", 10, 10), box ("same", 20, 20) }));
    // Both boxes take space, but the name maps to the second one, which is laid out after the
    // first's 10 points.
    EXPECT_TRUE (rectIs (clay.rectOf ("same"), 10, 0, 30, 20));
}

TEST (IPlugClay, ApplyNodeAttachesDepthFirstWithTheGroupAndSkipsBoxesWithoutArea)
{
    morl3test::TestDelegate dlg;
    RecorderBackend rec;
    IGraphics g (dlg, 680, 650, 60, 1.f, &rec);
    std::vector<std::string> order;
    auto maker = [&order] (const char* name)
    {
        return [&order, name] (const IRECT& r) -> IControl*
        {
            order.push_back (name);
            return new ILambdaControl (r, nullptr);
        };
    };
    Node root = box ("root", 0, 0,
        { box ("a", 50, 0, { box ("a1", 10, 10) }), box ("zero", 0, 0, { box ("z1", 5, 5) }),
            box ("b", 630, 0) });
    root.factory = maker ("root");
    root.children[0].factory = maker ("a");
    root.children[0].children[0].factory = maker ("a1");
    root.children[1].factory = maker ("zero"); // gets 0 width: skipped, child still visited
    root.children[1].children[0].factory = maker ("z1");
    // A factory may return null. It is still called, but nothing is attached.
    root.children[2].factory = [&order] (const IRECT&) -> IControl*
    {
        order.push_back ("null");
        return nullptr;
    };
    IPlugClay clay ({ 0, 0, 680, 100 }, "SATKnobs");
    clay.compute (root);
    clay.applyNode (root, &g);
    // Factories run depth-first: a node first, then its children, in order.
    EXPECT_EQ (order, (std::vector<std::string> { "root", "a", "a1", "z1", "null" }));
    // Four controls come from the calls that returned one: root, a, a1 and z1.
    ASSERT_EQ (g.NControls(), 4);
    // Index 3 is z1's control. It gets the block's group name and no tag.
    EXPECT_STREQ (g.GetControl (3)->GetGroup(), "SATKnobs");
    EXPECT_EQ (g.GetControl (3)->GetTag(), iplug::kNoTag);
}

TEST (IPlugClay, BlocksKeepTheirOwnResultsWhileOthersComeAndGo)
{
    IPlugClay first ({ 0, 0, 100, 100 }, "");
    first.compute (box ("a", 0, 0));
    {
        IPlugClay second ({ 500, 500, 600, 600 }, "");
        // A second block with other bounds places its own "a" at 500, 500. Destroying that block
        // leaves the first block's results alone.
        second.compute (box ("a", 10, 10));
        EXPECT_TRUE (rectIs (second.rectOf ("a"), 500, 500, 510, 510));
    }
    // A root with no fixed size fills the whole bounds of its block.
    EXPECT_TRUE (rectIs (first.rectOf ("a"), 0, 0, 100, 100));
    // A new compute on the first block replaces its earlier results, so b is placed from the same
    // 0, 0 corner.
    first.compute (box ("a", 0, 0, { box ("b", 5, 5) }));
    EXPECT_TRUE (rectIs (first.rectOf ("b"), 0, 0, 5, 5));
}
