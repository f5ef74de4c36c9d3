// SPDX-License-Identifier: GPL-3.0-or-later
// The plug-in class in-process: what a new instance holds and how its state reaches the host.
#include "plugin/MORL3.h"

#include "TestHost.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace BrisvaleAudio;

namespace
{
namespace vst = Steinberg::Vst;

// Each test gets a fresh plug-in built through the iPlug factory from default instance info, and
// the destructor releases it.
class NewInstance : public ::testing::Test
{
protected:
    NewInstance()
        : mPlug (static_cast<MORL3*> (iplug::MakePlug (iplug::InstanceInfo {})))
    {
    }
    // The instance is ended through release(), the reference count of the VST component, and not
    // through delete.
    ~NewInstance() override { mPlug->release(); }
    MORL3* mPlug;
};

TEST_F (NewInstance, HoldsEveryParameterAtItsDefaultAndTheEditorSize)
{
    // This is an ASSERT rather than an EXPECT, so a different parameter count ends the test before
    // the per-parameter default checks run.
    ASSERT_EQ (mPlug->NParams(), 86);
    // Each parameter's name is streamed into the failure message, so a mismatch names the
    // parameter that is off its default.
    for (int i = 0; i < mPlug->NParams(); ++i)
        EXPECT_EQ (mPlug->GetParam (i)->Value(), mPlug->GetParam (i)->GetDefault())
            << mPlug->GetParam (i)->GetName();
    EXPECT_EQ (mPlug->GetEditorWidth(), 680);
    EXPECT_EQ (mPlug->GetEditorHeight(), 650);
    EXPECT_STREQ (mPlug->GetPluginName(), "MO-RL3");
    EXPECT_STREQ (mPlug->GetMfrName(), "BrisvaleAudio");
    EXPECT_EQ (mPlug->GetPluginVersion(), 0x00010305);
    // The largest view is the 680 by 650 editor at maxScale 3, which gives 2040 by 1950.
    const iplug::EditorSize& editor = mPlug->GetEditorSize();
    EXPECT_EQ (editor.minScale, 0.5f);
    EXPECT_EQ (editor.maxScale, 3.f);
    EXPECT_EQ (editor.maxViewWidth, 2040);
    EXPECT_EQ (editor.maxViewHeight, 1950);
    // Only two layouts are accepted: mono in to mono out, and stereo in to stereo out.
    EXPECT_EQ (mPlug->GetIOConfigs(), (std::vector<iplug::IOConfig> { { 1, 1 }, { 2, 2 } }));
    EXPECT_EQ (mPlug->GetLatency(), 0); // until the first reset
}

TEST_F (NewInstance, StartsWithQuietMetersUnityGainMetersAndNoMeasurement)
{
    for (int c = 0; c < 2; ++c)
    {
        // Level meters start at 0, which is silence, and the gain meters start at 1, which is no
        // reduction.
        EXPECT_EQ (mPlug->mShared.inputPeak[c].load(), 0.0f);
        EXPECT_EQ (mPlug->mShared.outputRMS[c].load(), 0.0f);
        EXPECT_EQ (mPlug->mShared.expanderGain[c].load(), 1.0f);
        EXPECT_EQ (mPlug->mShared.compressorGain[c].load(), 1.0f);
        // Each analyser ring holds 4096 samples and starts empty (count 0); index 4095 is its last
        // slot.
        EXPECT_EQ (mPlug->mShared.analyserBuffers[c].capacity, 4096u);
        EXPECT_EQ (mPlug->mShared.analyserBuffers[c].count.load(), 0u);
        EXPECT_EQ (mPlug->mShared.analyserBuffers[c].data[4095].load(), 0.0f);
    }
    EXPECT_FALSE (mPlug->mShared.gainStaging.measuring.load());
    EXPECT_FALSE (mPlug->mShared.autoMatch.ready.load());
    // A value of -1 means no band is selected.
    EXPECT_EQ (mPlug->mShared.selectedBand, -1);
    EXPECT_TRUE (mPlug->mDriveLink.on());
    // Before any processing setup, the chain runs at 44100 Hz.
    EXPECT_EQ (mPlug->chain().sampleRate(), 44100.0);
}

TEST_F (NewInstance, ReportsTwoSamplesOfLatencyAfterSetup)
{
    morl3host::HostContext context;
    auto* processor = static_cast<vst::IAudioProcessor*> (mPlug);
    // The component must be initialized with a host context before setupProcessing is accepted.
    static_cast<vst::IComponent*> (mPlug)->initialize (&context);
    // The setup asks for realtime processing of 32-bit float samples, with blocks of at most 512
    // frames at 96 kHz.
    vst::ProcessSetup setup { vst::kRealtime, vst::kSample32, 512, 96000.0 };
    ASSERT_EQ (processor->setupProcessing (setup), Steinberg::kResultOk);
    // After setup the latency is 2 samples, where a new instance reports 0.
    EXPECT_EQ (processor->getLatencySamples(), 2u);
    EXPECT_EQ (mPlug->chain().sampleRate(), 96000.0);
    // terminate is the counterpart of the initialize above.
    static_cast<vst::IComponent*> (mPlug)->terminate();
}

TEST_F (NewInstance, SavedStateIsTheBlockFollowedByTheBypassFlag)
{
    Steinberg::MemoryStream stream;
    ASSERT_EQ (static_cast<vst::IComponent*> (mPlug)->getState (&stream), Steinberg::kResultOk);
    ASSERT_EQ (stream.getSize(), 2011);
    std::int32_t flag = -1;
    // The bypass flag is the last four bytes, at 2011 - 4 = 2007, read as an int32. It starts at
    // -1 so that a value never copied cannot pass as 0.
    std::memcpy (&flag, stream.getData() + 2007, 4);
    EXPECT_EQ (flag, 0);
}
} // namespace
