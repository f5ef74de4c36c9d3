// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's dirty areas: which rectangles are kept apart and which are joined.
#include "igraphics/DirtyRegion.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

using namespace iplug::igraphics;

namespace
{
// The rectangles are added in order, and expected is the exact list Rects() gives afterwards,
// order included.
struct JoinCase
{
    const char* name;
    std::vector<IRECT> added;
    std::vector<IRECT> expected;
    friend void PrintTo (const JoinCase& c, std::ostream* os) { *os << c.name; }
};
class DirtyRegionJoins : public ::testing::TestWithParam<JoinCase>
{
};
} // namespace

TEST_P (DirtyRegionJoins, KeepsAreasApartUnlessTheirBoxWastesNoMoreThanTheyShare)
{
    // A fresh region for each case, so only that case's rectangles are in it.
    DirtyRegion region;
    for (const auto& r : GetParam().added)
        region.Add (r);
    EXPECT_EQ (region.Rects(), GetParam().expected);
}

// Worked cases. SideBySide gives a 20×10 box that wastes nothing, so the two are joined.
// TouchingAtACornerOnly gives a 20×20 box of 400 against 100+100 of area, wasting 200 while
// sharing nothing, so they stay apart. In the three-rectangle case, the middle one abuts both
// others, and a join with either leaves a box that abuts the remaining one. With nine areas, the
// ninth and the first make a 10×22 box that wastes only 20; it replaces the first and goes to the
// end.
INSTANTIATE_TEST_SUITE_P (Cases, DirtyRegionJoins,
    ::testing::Values (JoinCase { "FarApart", { { 0, 0, 10, 10 }, { 50, 50, 60, 60 } },
                           { { 0, 0, 10, 10 }, { 50, 50, 60, 60 } } },
        JoinCase { "Contained", { { 0, 0, 100, 100 }, { 10, 10, 20, 20 } }, { { 0, 0, 100, 100 } } },
        JoinCase {
            "ContainingAnEarlierOne", { { 10, 10, 20, 20 }, { 0, 0, 100, 100 } }, { { 0, 0, 100, 100 } } },
        JoinCase { "SideBySide", { { 0, 0, 10, 10 }, { 10, 0, 20, 10 } }, { { 0, 0, 20, 10 } } },
        JoinCase { "TouchingAtACornerOnly", { { 0, 0, 10, 10 }, { 10, 10, 20, 20 } },
            { { 0, 0, 10, 10 }, { 10, 10, 20, 20 } } },
        JoinCase { "AJoinThatMakesTheNextOnePossible",
            { { 0, 0, 10, 10 }, { 20, 0, 30, 10 }, { 10, 0, 20, 10 } }, { { 0, 0, 30, 10 } } },
        JoinCase { "NothingAndNonFiniteAddNothing",
            { { 5, 5, 5, 9 }, { 0, 0, std::numeric_limits<float>::infinity(), 1 } }, {} },
        JoinCase { "BeyondEightTheCheapestPairIsJoined",
            { { 0, 0, 10, 10 }, { 100, 0, 110, 10 }, { 200, 0, 210, 10 }, { 300, 0, 310, 10 },
                { 0, 100, 10, 110 }, { 100, 100, 110, 110 }, { 200, 100, 210, 110 }, { 300, 100, 310, 110 },
                { 0, 12, 10, 22 } }, // 2 below the first: the pair with the least waste
            { { 100, 0, 110, 10 }, { 200, 0, 210, 10 }, { 300, 0, 310, 10 }, { 0, 100, 10, 110 },
                { 100, 100, 110, 110 }, { 200, 100, 210, 110 }, { 300, 100, 310, 110 }, { 0, 0, 10, 22 } } }),
    [] (const auto& info) { return std::string (info.param.name); });
