// SPDX-License-Identifier: GPL-3.0-or-later
// The drive link on the real parameter table, without an editor: where the makeup it sends ends after a
// run of amounts, its limits, and when it sends nothing.
#include "CaseName.h"
#include "plugin/DriveLink.h"
#include "plugin/Parameters.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

using namespace BrisvaleAudio;

namespace
{
class DriveLinkTest : public ::testing::Test
{
protected:
    DriveLinkTest() { defineParameters (mParams.get()); }

    iplug::IParam& makeup() { return mParams[kDriveMakeup]; }
    /// The UI hook's call for a new "Drive Amount"; a makeup sent lands on the parameter as the host's
    /// echo of the edit puts it there.
    void amount (double dB, bool fromUser = true)
    {
        if (const auto v = mLink.follow (dB, fromUser, makeup()))
        {
            ++mSends;
            makeup().SetNormalized (*v);
        }
    }

    std::unique_ptr<iplug::IParam[]> mParams = std::make_unique<iplug::IParam[]> (kNumParams);
    DriveLink mLink;
    int mSends = 0;
};

struct FollowCase
{
    const char* name;
    double startAmount, startMakeup; // dB, before the link follows
    std::vector<double> amounts; // the user's edits, in order
    double expectMakeup; // dB
    int expectSends;
    friend void PrintTo (const FollowCase& c, std::ostream* os) { *os << c.name; }
};

class DriveLinkFollow : public DriveLinkTest, public ::testing::WithParamInterface<FollowCase>
{
};

/// 44 moves of a one-point drag on the Drive knob: 6 dB in steps finer than the makeup's half dB.
std::vector<double> finePoints()
{
    std::vector<double> out;
    for (int k = 1; k <= 44; ++k)
        out.push_back (k * 24.0 / 176.0);
    return out;
}
} // namespace

TEST_F (DriveLinkTest, IsOnWithNoAmountSeenInANewInstance)
{
    EXPECT_TRUE (mLink.on());
    EXPECT_EQ (mLink.lastAmount(), 0.0);
}

TEST_P (DriveLinkFollow, MakeupEndsWhereTheWholeChangeOfTheAmountTakesIt)
{
    const auto& c = GetParam();
    amount (c.startAmount, false);
    makeup().Set (c.startMakeup);
    for (const double a : c.amounts)
        amount (a);
    EXPECT_NEAR (makeup().Value(), c.expectMakeup, 1e-9);
    EXPECT_EQ (mSends, c.expectSends);
    EXPECT_EQ (mLink.lastAmount(), c.amounts.back());
}

INSTANTIATE_TEST_SUITE_P (Runs, DriveLinkFollow,
    ::testing::Values (FollowCase { "MoreDriveLessMakeup", 0, 0, { 6 }, -6, 1 },
        FollowCase { "BackToWhereItStarted", 0, 0, { 6, 0 }, 0, 2 },
        FollowCase { "StopsAtTheFloorNotAtMinus38", 6, -20, { 24 }, -24, 1 },
        FollowCase { "FromTheFloorEachStepCountsAgain", 6, -20, { 24, 6 }, -6, 2 },
        FollowCase { "StopsAtTheCeiling", 6, 10, { 0 }, 12, 1 },
        FollowCase { "FromTheCeilingEachStepCountsAgain", 6, 10, { 0, 6 }, 6, 2 },
        FollowCase { "LessThanAQuarterDecibelSendsNothing", 0, 0, { 0.2 }, 0, 0 },
        FollowCase { "StepsBelowTheGridAddUp", 0, 0, { 0.2, 0.4 }, -0.5, 1 },
        FollowCase { "AFineDragSendsOneValuePerHalfDecibel", 0, 0, finePoints(), -6, 12 }),
    morl3test::CaseName {});

TEST_F (DriveLinkTest, OffOrFromTheHostItSendsNothingButTheLastAmountFollows)
{
    mLink.setOn (false);
    amount (10.0);
    EXPECT_EQ (mSends, 0);
    EXPECT_EQ (mLink.lastAmount(), 10.0);
    mLink.toggle();
    ASSERT_TRUE (mLink.on());
    amount (11.0); // no jump: only the step since the link came on
    EXPECT_NEAR (makeup().Value(), -1.0, 1e-9);

    amount (20.0, false); // the host's automation
    EXPECT_EQ (mSends, 1);
    EXPECT_NEAR (makeup().Value(), -1.0, 1e-9);
    EXPECT_EQ (mLink.lastAmount(), 20.0);
}

TEST_F (DriveLinkTest, AMakeupSetAnotherWayStartsTheRunningTargetAgain)
{
    amount (0.41); // target -0.41, sent as -0.5
    EXPECT_NEAR (makeup().Value(), -0.5, 1e-9);
    makeup().Set (-3.0); // the knob, the host or a preset
    amount (0.82); // -3 - 0.41, not -0.82
    EXPECT_NEAR (makeup().Value(), -3.5, 1e-9);
    makeup().Set (2.0);
    amount (-0.18);
    EXPECT_NEAR (makeup().Value(), 3.0, 1e-9);
}
