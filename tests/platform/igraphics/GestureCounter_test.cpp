// SPDX-License-Identifier: GPL-3.0-or-later
// Counted host gestures: what reaches the host for nested, tied and unbalanced begins and ends.
#include "TestDelegate.h"

#include "igraphics/GestureCounter.h"
#include "igraphics/IGraphicsStructs.h"

#include <gtest/gtest.h>

using iplug::igraphics::GestureCounter;
using morl3test::TestDelegate;

// kGain is begun twice but reaches the host once, and the begin with kNoParameter produces no
// event. The first End only lowers the count, and the second closes the gesture. Any End after
// that, or for kMix, which was never begun, is dropped.
TEST (GestureCounter, NestedBeginsReachTheHostOnceAndOnlyTheLastEndClosesTheGesture)
{
    TestDelegate dlg;
    GestureCounter g (dlg);
    g.Begin (TestDelegate::kGain);
    g.Begin (TestDelegate::kGain);
    g.Begin (iplug::kNoParameter);
    g.End (TestDelegate::kGain);
    EXPECT_EQ (dlg.Summary(), "begin 0");
    g.End (TestDelegate::kGain);
    EXPECT_EQ (dlg.Summary(), "begin 0, end 0");
    g.End (TestDelegate::kGain);
    g.End (TestDelegate::kMix);
    EXPECT_EQ (dlg.Summary(), "begin 0, end 0") << "an end without a begin never reaches the host";
}

// BeginWithin fails when the enclosing gesture is not open. Once kGain is open, two ties plus a
// complete kMix edit produce one begin of kMix and no end. Closing kGain then ends kMix first.
TEST (GestureCounter, AGestureBegunWithinAnotherEndsFirstWhenThatOneEndsOncePerEnclosingGesture)
{
    TestDelegate dlg;
    GestureCounter g (dlg);
    EXPECT_FALSE (g.BeginWithin (TestDelegate::kMix, TestDelegate::kGain)) << "nothing open to follow";
    EXPECT_TRUE (dlg.mEvents.empty());

    g.Begin (TestDelegate::kGain);
    EXPECT_TRUE (g.BeginWithin (TestDelegate::kMix, TestDelegate::kGain));
    EXPECT_TRUE (g.BeginWithin (TestDelegate::kMix, TestDelegate::kGain));
    g.Begin (TestDelegate::kMix); // a complete edit of its own nests inside
    g.End (TestDelegate::kMix);
    EXPECT_EQ (dlg.Summary(), "begin 0, begin 3");
    g.End (TestDelegate::kGain);
    EXPECT_EQ (dlg.Summary(), "begin 0, begin 3, end 3, end 0");

    // A tie lasts only for one enclosing gesture, so the new kGain gesture must be tied again.
    g.Begin (TestDelegate::kGain); // the next enclosing gesture ties it again
    EXPECT_TRUE (g.BeginWithin (TestDelegate::kMix, TestDelegate::kGain));
    g.End (TestDelegate::kGain);
    EXPECT_EQ (dlg.Summary(), "begin 0, begin 3, end 3, end 0, begin 0, begin 3, end 3, end 0");
}

TEST (GestureCounter, WhatIsStillOpenWhenTheCounterGoesIsEndedOnceEach)
{
    TestDelegate dlg;
    {
        GestureCounter g (dlg);
        g.Begin (TestDelegate::kActive);
        g.Begin (TestDelegate::kActive);
        g.Begin (TestDelegate::kGain);
        g.Begin (TestDelegate::kMode);
        g.End (TestDelegate::kMode);
    }
    // When the counter is destroyed, each gesture still open is ended once, in the reverse order
    // of its first begin. kActive was begun twice but is ended once, and kMode was already closed.
    EXPECT_EQ (dlg.Summary(), "begin 2, begin 0, begin 1, end 1, end 0, end 2");
}
