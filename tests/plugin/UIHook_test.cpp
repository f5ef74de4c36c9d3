// SPDX-License-Identifier: GPL-3.0-or-later
// The main-thread parameter hook with the real editor open: the drive makeup link, the section switches'
// knob groups and the preset strip's modified mark.
#include "ChainRig.h"

#include "editor/ControlTags.h"
#include "editor/PresetStripControl.h"
#include "igraphics/EditorSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using morl3test::makeRig;
namespace ig = iplug::igraphics;

class UIHook : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mUI = ig::OpenEditor (*mRig);
        ASSERT_NE (mUI, nullptr);
    }
    void TearDown() override { ig::CloseEditor (*mRig, std::move (mUI)); }

    /// An edit made in the editor: one gesture, as a knob sends it.
    void userEdit (int idx, double plain)
    {
        mRig->BeginInformHostOfParamChangeFromUI (idx);
        mRig->SendParameterValueFromUI (idx, mRig->GetParam (idx)->ToNormalized (plain));
        mRig->EndInformHostOfParamChangeFromUI (idx);
    }
    /// An edit from the host's automation, as the framework reports it.
    void hostEdit (int idx, double plain)
    {
        mRig->GetParam (idx)->Set (plain);
        mRig->OnParamChangeUI (idx, iplug::kHost);
        ig::SendParameterValueToUI (*mRig, idx);
        mRig->OnParamChangeUI (idx, iplug::kDelegate);
    }
    double value (int idx) const { return mRig->GetParam (idx)->Value(); }
    std::vector<bool> disabledIn (const char* group) const
    {
        std::vector<bool> out;
        mUI->ForControlInGroup (group, [&out] (ig::IControl* c) { out.push_back (c->IsDisabled()); });
        return out;
    }
    BrisvaleAudio::PresetStripControl& strip() const
    {
        return dynamic_cast<BrisvaleAudio::PresetStripControl&> (*mUI->GetControlWithTag (kCtrlTagPresetStrip));
    }

    morl3test::RigPtr mRig = makeRig();
    std::unique_ptr<ig::IGraphics> mUI;
};

// Each step of the amount moves the makeup by the opposite step, limited to the makeup's range.
TEST_F (UIHook, LinkedMakeupFollowsTheAmountAndStopsAtItsFloor)
{
    ASSERT_TRUE (mRig->mDriveLink);
    userEdit (kDriveAmount, 6.0);
    EXPECT_EQ (value (kDriveMakeup), -6.0);
    userEdit (kDriveAmount, 0.0);
    EXPECT_EQ (value (kDriveMakeup), 0.0);

    userEdit (kDriveAmount, 6.0);
    userEdit (kDriveMakeup, -20.0);
    userEdit (kDriveAmount, 24.0);
    EXPECT_EQ (value (kDriveMakeup), -24.0) << "not -38";
    userEdit (kDriveAmount, 6.0);
    EXPECT_EQ (value (kDriveMakeup), -6.0);

    // The makeup knob shows the new value at once.
    bool seen = false;
    mUI->ForControlWithParam (kDriveMakeup,
        [&] (ig::IControl* c, int valIdx)
        {
            seen = true;
            EXPECT_DOUBLE_EQ (c->GetValue (valIdx), mRig->GetParam (kDriveMakeup)->GetNormalized());
        });
    EXPECT_TRUE (seen);
}

TEST_F (UIHook, WithoutTheLinkOrFromTheHostTheMakeupStaysButTheLastAmountFollows)
{
    mRig->mDriveLink = false;
    userEdit (kDriveAmount, 10.0);
    EXPECT_EQ (value (kDriveMakeup), 0.0);
    EXPECT_EQ (mRig->mLastDriveAmount, 10.0);
    mRig->mDriveLink = true;
    userEdit (kDriveAmount, 11.0); // no jump: only the step since the link came on
    EXPECT_EQ (value (kDriveMakeup), -1.0);

    hostEdit (kDriveAmount, 20.0);
    EXPECT_EQ (value (kDriveMakeup), -1.0);
    EXPECT_EQ (mRig->mLastDriveAmount, 20.0);
}

TEST_F (UIHook, APresetBeingAppliedMovesNoMakeupAndMarksNothing)
{
    auto& s = strip();
    s.mPresetKind = kPresetUser;
    s.mSnapshot.clear();
    for (int i = 0; i < kNumParams; ++i)
        s.mSnapshot.push_back (value (i));
    s.mApplyingPreset = true;
    userEdit (kDriveAmount, 12.0);
    EXPECT_EQ (value (kDriveMakeup), 0.0);
    EXPECT_FALSE (s.mModified);
    s.mApplyingPreset = false;
}

TEST_F (UIHook, SectionSwitchesGreyTheirKnobsWhateverChangedThem)
{
    for (const auto& [param, group] : { std::pair { kExpanderActive, "ExpKnobs" },
             std::pair { kCompressorActive, "CompKnobs" }, std::pair { kDriveActive, "SATKnobs" } })
    {
        SCOPED_TRACE (group);
        ASSERT_FALSE (disabledIn (group).empty());
        hostEdit (param, 1.0);
        for (const bool d : disabledIn (group))
            EXPECT_FALSE (d);
        userEdit (param, 0.0);
        for (const bool d : disabledIn (group))
            EXPECT_TRUE (d);
    }
}

TEST_F (UIHook, ModifiedMarkFollowsTheUsersEditsOfALoadedUserPreset)
{
    auto& s = strip();
    // Nothing loaded: never evaluated.
    userEdit (kInputGain, 3.0);
    EXPECT_FALSE (s.mModified);

    s.mPresetKind = kPresetUser;
    s.mSnapshot.clear();
    for (int i = 0; i < kNumParams; ++i)
        s.mSnapshot.push_back (value (i));
    userEdit (kInputGain, 4.5);
    EXPECT_TRUE (s.mModified);
    userEdit (kInputGain, 3.0); // back to the exact stored value
    EXPECT_FALSE (s.mModified);

    // Host automation is not the user's edit.
    hostEdit (kInputGain, 9.0);
    EXPECT_FALSE (s.mModified);

    s.mPresetKind = kPresetFactory;
    userEdit (kOutputGain, -3.0);
    EXPECT_FALSE (s.mModified);
}

TEST (UIHookClosed, DoesNothingWithoutAnEditor)
{
    auto rig = makeRig();
    rig->GetParam (kDriveAmount)->Set (8.0);
    rig->OnParamChangeUI (kDriveAmount, iplug::kUI);
    EXPECT_EQ (rig->mLastDriveAmount, 0.0);
    EXPECT_EQ (rig->GetParam (kDriveMakeup)->Value(), 0.0);
    rig->markPresetDirty(); // no strip, no crash
}
} // namespace
