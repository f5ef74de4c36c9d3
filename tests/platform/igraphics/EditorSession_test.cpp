// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and closing an editor on a delegate, and host edits reaching an open editor.
#include "TestControls.h"
#include "TestDelegate.h"

#include "igraphics/EditorSession.h"
#include "igraphics/RecorderBackend.h"

#include <gtest/gtest.h>

using namespace iplug::igraphics;
using morl3test::ProbeControl;
using morl3test::TestDelegate;

namespace
{
// The delegate's make function counts the editors built, each drawing to mRec. Its layout function
// counts layouts, notes whether the delegate already reports the new editor as its UI, and
// attaches a knob on kGain and a two-slot control on kMode and kMix.
class Session : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mDelegate.SetMakeGraphicsFunc (
            [this]
            {
                ++mMade;
                return new IGraphics (mDelegate, 680, 650, 60, 1.f, &mRec);
            });
        mDelegate.SetLayoutFunc (
            [this] (IGraphics* g)
            {
                ++mLayouts;
                mUIDuringLayout = mDelegate.GetUI() == g;
                mKnob = static_cast<ProbeControl*> (
                    g->AttachControl (new ProbeControl ({ 0, 0, 50, 50 }, TestDelegate::kGain), 100));
                mPair = static_cast<ProbeControl*> (g->AttachControl (new ProbeControl ({ 50, 0, 100, 50 })));
                // Two slots must exist before slot 1 can be bound.
                mPair->SetNVals (2);
                mPair->SetParamIdx (TestDelegate::kMode, 0);
                mPair->SetParamIdx (TestDelegate::kMix, 1);
            });
    }

    TestDelegate mDelegate;
    RecorderBackend mRec;
    int mMade = 0, mLayouts = 0;
    bool mUIDuringLayout = false;
    ProbeControl* mKnob = nullptr;
    ProbeControl* mPair = nullptr;
};
} // namespace

TEST_F (Session, OpeningLaysOutPushesEveryValueThenReportsEveryParameter)
{
    // These values are set while no editor exists, and opening must still bring them to the
    // controls.
    mDelegate.GetParam (TestDelegate::kGain)->Set (12.0);
    mDelegate.GetParam (TestDelegate::kMix)->Set (25.0);
    auto g = OpenEditor (mDelegate);
    ASSERT_TRUE (g);
    EXPECT_EQ (mMade, 1);
    EXPECT_EQ (mLayouts, 1);
    // The delegate already holds the new editor as its UI while layout runs.
    EXPECT_TRUE (mUIDuringLayout);
    EXPECT_EQ (mDelegate.GetUI(), g.get());
    EXPECT_DOUBLE_EQ (mKnob->GetValue(), 0.75);
    EXPECT_DOUBLE_EQ (mPair->GetValue (0), 0.5);
    EXPECT_DOUBLE_EQ (mPair->GetValue (1), 0.25) << "the second slot is moved too";
    // Opening reports one change per parameter, in index order, each with the delegate as its
    // source.
    ASSERT_EQ (mDelegate.mChanges.size(), std::size_t (TestDelegate::kNumParams));
    for (int i = 0; i < TestDelegate::kNumParams; ++i)
    {
        EXPECT_EQ (mDelegate.mChanges[std::size_t (i)].param, i);
        EXPECT_EQ (mDelegate.mChanges[std::size_t (i)].source, iplug::EParamSource::kDelegate);
    }
    EXPECT_TRUE (mDelegate.mEvents.empty()) << "opening sends nothing to the host";
    // CloseEditor takes ownership of the editor.
    CloseEditor (mDelegate, std::move (g));
}

TEST_F (Session, ReopeningRestoresTheLastScaleAndBuildsFreshControls)
{
    auto g = OpenEditor (mDelegate);
    g->SetScale (2.f);
    // Closing clears the delegate's UI but keeps the scale for the next editor.
    CloseEditor (mDelegate, std::move (g));
    EXPECT_EQ (mDelegate.GetUI(), nullptr);
    auto again = OpenEditor (mDelegate);
    EXPECT_FLOAT_EQ (again->GetDrawScale(), 2.f);
    // Layout runs again on the new editor, and it has just the two controls that layout attaches.
    EXPECT_EQ (again->NControls(), 2);
    EXPECT_EQ (mLayouts, 2);
    CloseEditor (mDelegate, std::move (again));
}

TEST_F (Session, HostEditMovesBoundControlsOnlyWhileOpen)
{
    // With no editor open, this call must do nothing.
    iplug::igraphics::SendParameterValueToUI (mDelegate, TestDelegate::kMix); // closed: nothing to move
    auto g = OpenEditor (mDelegate);
    // A frame first, so the dirty checks below see only what the host edit marked.
    g->Frame();
    mDelegate.GetParam (TestDelegate::kMix)->Set (50.0);
    SendParameterValueToUI (mDelegate, TestDelegate::kMix);
    EXPECT_DOUBLE_EQ (mPair->GetValue (1), 0.5);
    // Only the control bound to kMix is marked dirty; the knob on kGain is left alone.
    EXPECT_TRUE (mPair->IsDirty());
    EXPECT_FALSE (mKnob->IsDirty());
    EXPECT_TRUE (mDelegate.mEvents.empty()) << "a host edit is not echoed back";
    CloseEditor (mDelegate, std::move (g));
}

TEST_F (Session, NoMakeGraphicsFunctionOpensNothing)
{
    mDelegate.SetMakeGraphicsFunc (nullptr);
    // Without a make function, OpenEditor gives back an empty result and sets no UI on the
    // delegate.
    EXPECT_FALSE (OpenEditor (mDelegate));
    EXPECT_EQ (mDelegate.GetUI(), nullptr);
}
