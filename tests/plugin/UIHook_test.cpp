// SPDX-License-Identifier: GPL-3.0-or-later
// The main-thread parameter hook with the real editor open: the drive makeup link, the section switches'
// knob groups and the preset strip's modified mark; and the same editor under real pointer input, with
// what the host records.
#include "ChainRig.h"
#include "TestHost.h"

#include "editor/BrisvaleKnob.h"
#include "igraphics/EditorSession.h"
#include "plugin/Parameters.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace BrisvaleAudio;

namespace
{
using morl3test::makeRig;
namespace ig = iplug::igraphics;

class UIHook : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mRig->setComponentHandler (&mHandler);
        mUI = ig::OpenEditor (*mRig);
        ASSERT_NE (mUI, nullptr);
        mUI->SetClock ([this] { return mNow; });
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
        mRig->OnParamChangeUI (idx, iplug::EParamSource::kHost);
        ig::SendParameterValueToUI (*mRig, idx);
        mRig->OnParamChangeUI (idx, iplug::EParamSource::kDelegate);
    }
    double value (int idx) const { return mRig->GetParam (idx)->Value(); }
    std::vector<bool> disabledIn (const char* group) const
    {
        std::vector<bool> out;
        mUI->ForControlInGroup (group, [&out] (ig::IControl* c) { out.push_back (c->IsDisabled()); });
        return out;
    }
    PresetSession& session() const { return mRig->mPresetSession; }
    /// The current values saved as a user preset, which becomes the loaded one.
    void saveUserPreset (const char* name) const { ASSERT_TRUE (session().saveAs (name, *mRig)); }

    /// What the host recorded for one parameter: "B" begin, "v" value, "E" end; runs of values as "v×n".
    std::string gestures (int idx) const
    {
        std::string out;
        int run = 0;
        const auto flush = [&]
        {
            if (run > 0)
                out += run == 1 ? " v" : " v\u00D7" + std::to_string (run);
            run = 0;
        };
        using Kind = morl3host::ComponentHandler::EditKind;
        for (const auto& e : mHandler.edits())
        {
            if (e.id != static_cast<Steinberg::Vst::ParamID> (idx))
                continue;
            if (e.kind == Kind::perform)
            {
                ++run;
                continue;
            }
            flush();
            out += e.kind == Kind::begin ? " B" : " E";
        }
        flush();
        return out.empty() ? out : out.substr (1);
    }
    ig::IControl* knobOf (int idx) const
    {
        ig::IControl* knob = nullptr;
        mUI->ForControlWithParam (idx, [&knob] (ig::IControl* c, int) { knob = c; });
        return knob;
    }
    /// Centres of the Drive and Makeup knobs: their rectangles less the 50-point label strip at the right.
    static constexpr float kDriveX = 80.f, kMakeupX = 170.f, kDriveRowY = 566.f;
    void press (float x, float y)
    {
        mNow += 1.0;
        mUI->OnMouseDown (x, y, { .L = true });
    }
    void moveBy (float& x, float& y, float dx, float dy, int steps)
    {
        for (int i = 0; i < steps; ++i)
            mUI->OnMouseMove (x += dx, y += dy, { .L = true });
    }

    morl3test::RigPtr mRig = makeRig();
    morl3host::ComponentHandler mHandler;
    std::unique_ptr<ig::IGraphics> mUI;
    double mNow = 100.0;
};

// Each step of the amount moves the makeup by the opposite step, limited to the makeup's range.
TEST_F (UIHook, LinkedMakeupFollowsTheAmountAndStopsAtItsFloor)
{
    ASSERT_TRUE (mRig->mDriveLink.on());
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
    mRig->mDriveLink.setOn (false);
    userEdit (kDriveAmount, 10.0);
    EXPECT_EQ (value (kDriveMakeup), 0.0);
    EXPECT_EQ (mRig->mDriveLink.lastAmount(), 10.0);
    mRig->mDriveLink.setOn (true);
    userEdit (kDriveAmount, 11.0); // no jump: only the step since the link came on
    EXPECT_EQ (value (kDriveMakeup), -1.0);

    hostEdit (kDriveAmount, 20.0);
    EXPECT_EQ (value (kDriveMakeup), -1.0);
    EXPECT_EQ (mRig->mDriveLink.lastAmount(), 20.0);
}

TEST_F (UIHook, APresetBeingAppliedMovesNoMakeupAndMarksNothing)
{
    saveUserPreset ("Flat");
    // The values the session reports while it applies the preset are not the user's edits.
    ASSERT_TRUE (session().load (session().currentIndex(), *mRig,
        [this]
        {
            ASSERT_TRUE (session().applying());
            userEdit (kDriveAmount, 12.0);
        }));
    EXPECT_FALSE (session().applying());
    EXPECT_EQ (value (kDriveMakeup), 0.0);
    userEdit (kDriveAmount, 12.0);
    EXPECT_FALSE (session().modified()) << "the values match the snapshot taken after the report";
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
    auto& s = session();
    // Nothing loaded: never evaluated.
    userEdit (kInputGain, 3.0);
    EXPECT_FALSE (s.modified());

    saveUserPreset ("Keys");
    userEdit (kInputGain, 4.5);
    EXPECT_TRUE (s.modified());
    userEdit (kInputGain, 3.0); // back to the exact stored value
    EXPECT_FALSE (s.modified());

    // With the editor open, host automation is not the user's edit.
    hostEdit (kInputGain, 9.0);
    EXPECT_FALSE (s.modified());

    // A built-in preset is never marked.
    s.reset (*mRig, nullptr);
    mRig->mPresetManager.entries.insert (
        mRig->mPresetManager.entries.begin(), { "Built-in", {}, "{\n  \"Input Gain\": 2\n}\n" });
    ASSERT_TRUE (s.load (0, *mRig, nullptr));
    ASSERT_EQ (s.kind(), EPresetKind::kPresetFactory);
    userEdit (kOutputGain, -3.0);
    EXPECT_FALSE (s.modified());
}

// Real drags and wheel notches on the drive knobs ---------------------------------------------------------

namespace
{
enum class Move
{
    Drag,
    Wheel
};
struct LinkCase
{
    const char* name;
    Move how;
    float pixels; // per drag move
    int steps; // moves or notches from 0 to 6 dB
    friend void PrintTo (const LinkCase& c, std::ostream* os) { *os << c.name; }
};
class UIHookLinkedDrag : public UIHook, public ::testing::WithParamInterface<LinkCase>
{
protected:
    /// Drive up (dir > 0) or down by the case's moves, as one press and release or as wheel notches.
    void turnDrive (int dir)
    {
        const auto& c = GetParam();
        float x = kDriveX, y = kDriveRowY;
        if (c.how == Move::Wheel)
        {
            for (int i = 0; i < c.steps; ++i)
                mUI->OnMouseWheel (x, y, {}, dir > 0 ? 1.f : -1.f);
            return;
        }
        press (x, y);
        moveBy (x, y, 0.f, -dir * c.pixels, c.steps);
        mUI->OnMouseUp (x, y, { .L = true });
    }
};
} // namespace

// The knob's 44-point height times gearing 4 is the whole 24 dB: 0.136 dB per point, 0.24 dB per notch.
TEST_P (UIHookLinkedDrag, MakeupFollowsTheWholeChangeOfTheAmount)
{
    hostEdit (kDriveActive, 1.0);
    turnDrive (+1);
    EXPECT_NEAR (value (kDriveAmount), 6.0, 1e-9);
    EXPECT_EQ (value (kDriveMakeup), -6.0);
    turnDrive (-1);
    EXPECT_NEAR (value (kDriveAmount), 0.0, 1e-9);
    EXPECT_EQ (value (kDriveMakeup), 0.0);
}

INSTANTIATE_TEST_SUITE_P (Moves, UIHookLinkedDrag,
    ::testing::Values (LinkCase { "OnePointPerMove", Move::Drag, 1.f, 44 },
        LinkCase { "TwoPointsPerMove", Move::Drag, 2.f, 22 },
        LinkCase { "WheelNotches", Move::Wheel, 0.f, 25 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (UIHook, TheLinksRunningTargetStartsAgainFromAMakeupSetAnotherWay)
{
    hostEdit (kDriveActive, 1.0);
    float x = kDriveX, y = kDriveRowY;
    press (x, y);
    moveBy (x, y, 0.f, -1.f, 3); // 0.41 dB
    mUI->OnMouseUp (x, y, { .L = true });
    EXPECT_EQ (value (kDriveMakeup), -0.5);
    hostEdit (kDriveMakeup, -3.0);
    press (x, y);
    moveBy (x, y, 0.f, -1.f, 3); // 0.41 dB more, from -3
    mUI->OnMouseUp (x, y, { .L = true });
    EXPECT_EQ (value (kDriveMakeup), -3.5);
    userEdit (kDriveMakeup, 2.0);
    userEdit (kDriveAmount, value (kDriveAmount) - 1.0);
    EXPECT_EQ (value (kDriveMakeup), 3.0);
}

TEST_F (UIHook, ADriveDragWithTheLinkOnIsOneGestureOnDriveAndOneOnMakeup)
{
    hostEdit (kDriveActive, 1.0);
    float x = kDriveX, y = kDriveRowY;
    press (x, y);
    moveBy (x, y, 0.f, -1.f, 44);
    mUI->OnMouseUp (x, y, { .L = true });
    EXPECT_EQ (gestures (kDriveAmount), "B v\u00D744 E");
    EXPECT_EQ (gestures (kDriveMakeup), "B v\u00D712 E") << "one value per half dB of makeup";
}

TEST_F (UIHook, DraggingMakeupWhileWheelingDriveKeepsEveryGestureWholeAndApart)
{
    hostEdit (kDriveActive, 1.0);
    float x = kMakeupX, y = kDriveRowY;
    press (x, y);
    moveBy (x, y, 0.f, -1.f, 4); // makeup up 0.82 dB
    moveBy (x, y, -1.f, 0.f, 90); // across onto the Drive knob
    mUI->OnMouseWheel (x, y, {}, 1.f);
    mUI->OnMouseWheel (x, y, {}, 1.f);
    moveBy (x, y, 0.f, -1.f, 1);
    mUI->OnMouseWheel (x, y, {}, 1.f);
    mUI->OnMouseUp (x, y, { .L = true });
    EXPECT_EQ (gestures (kDriveAmount), "B v E B v E B v E");
    const std::string makeup = gestures (kDriveMakeup);
    EXPECT_EQ (makeup.front(), 'B');
    EXPECT_EQ (makeup.back(), 'E');
    EXPECT_EQ (makeup.find ('B', 1), std::string::npos) << makeup;
    EXPECT_EQ (makeup.find ('E'), makeup.size() - 1) << makeup;
}

TEST_F (UIHook, HostSwitchingASectionOffMidDragStillEndsTheDragCleanly)
{
    hostEdit (kCompressorActive, 1.0);
    auto* knob = dynamic_cast<BrisvaleKnob*> (knobOf (kCompThreshold));
    ASSERT_NE (knob, nullptr);
    float x = 643.f, y = 251.f;
    mUI->OnMouseMove (x, y, {});
    press (x, y);
    moveBy (x, y, 0.f, 1.f, 3);
    EXPECT_TRUE (mUI->IsCursorHidden());
    hostEdit (kCompressorActive, 0.0); // automation, while the button is down
    EXPECT_TRUE (knob->IsDisabled());
    moveBy (x, y, 0.f, 1.f, 3);
    mUI->OnMouseUp (x, y, { .L = true });
    EXPECT_FALSE (mUI->IsCursorHidden()) << "the pointer comes back";
    EXPECT_FALSE (knob->isDragging());
    EXPECT_FALSE (knob->isHovered());
    EXPECT_EQ (gestures (kCompThreshold), "B v\u00D73 E") << "no edits once greyed";
}

TEST (UIHookClosed, DoesNothingWithoutAnEditor)
{
    auto rig = makeRig();
    rig->GetParam (kDriveAmount)->Set (8.0);
    rig->OnParamChangeUI (kDriveAmount, iplug::EParamSource::kUI);
    EXPECT_EQ (rig->mDriveLink.lastAmount(), 0.0);
    EXPECT_EQ (rig->GetParam (kDriveMakeup)->Value(), 0.0);
    rig->markPresetDirty(); // no strip, no crash
}
} // namespace

namespace
{
// With the editor closed, the host's edits keep the loaded preset's mark true to the values, so the
// strip shows it when the editor opens again; the preset stays loaded across the closing.
TEST (UIHookClosed, HostEditsWhileTheEditorIsClosedMarkTheLoadedPresetOnlyWhileAValueDiffers)
{
    auto rig = makeRig();
    auto& session = rig->mPresetSession;
    ASSERT_TRUE (session.saveAs ("While closed", *rig));
    const double ratio = rig->GetParam (kCompRatio)->Value();
    const auto automate = [&] (double plain)
    {
        rig->GetParam (kCompRatio)->Set (plain);
        rig->OnParamChangeUI (kCompRatio, iplug::EParamSource::kHost);
        rig->OnParamChangeUI (kCompRatio, iplug::EParamSource::kDelegate);
    };
    automate (ratio + 2.0);
    EXPECT_TRUE (session.modified());
    automate (ratio); // back to the saved value
    EXPECT_FALSE (session.modified());
    automate (ratio + 1.0);

    auto ui = ig::OpenEditor (*rig);
    ASSERT_NE (ui, nullptr);
    EXPECT_TRUE (session.modified()) << "opening the editor changes nothing";
    EXPECT_EQ (session.kind(), EPresetKind::kPresetUser);
    ig::CloseEditor (*rig, std::move (ui));
    EXPECT_STREQ (session.loadedName(), "While closed");
}
} // namespace
