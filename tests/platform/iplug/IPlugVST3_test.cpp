// SPDX-License-Identifier: GPL-3.0-or-later
// The single-component VST 3 layer, driven in-process with a small probe plug-in: processing around
// the plug-in's hook, host edits, state hand-over and the idle timer.
#include "iplug/IPlugVST3.h"

#include "AllocationCounter.h"
#include "EnumPrinters.h"
#include "TestHost.h"

#include "CaseName.h"
#include "VstCaseNames.h"
#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace
{
namespace vst = Steinberg::Vst;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::kResultTrue;

// The probe's parameter indices, which the tests also pass to the controller as host parameter
// ids.
enum ProbeParams
{
    kGain = 0,
    kSwitch = 1,
    kChoice = 2,
    kNumProbeParams = 3
};

// Three parameters and the channel configurations the tests process with.
iplug::Config probeConfig()
{
    iplug::Config c;
    c.nParams = kNumProbeParams;
    c.channelIOStr = "1-1 2-2";
    c.pluginName = "Probe";
    return c;
}

// ProcessBlock multiplies by the gain parameter (plain value, linear), so its output is easy to tell
// apart from the bypass path.
class ProbePlug : public iplug::IPlugVST3
{
public:
    // Gain runs 0 to 4 in steps of 0.5 with default 2, so normalized 0.25, 0.5 and 0.75 are 1, 2
    // and 3 plain; Choice has three items, so normalized 0.5 is item 1 and 1.0 is item 2.
    ProbePlug()
        : iplug::IPlugVST3 (iplug::InstanceInfo {}, probeConfig())
    {
        GetParam (kGain)->InitDouble ("Gain", 2.0, 0.0, 4.0, 0.5);
        GetParam (kSwitch)->InitBool ("Switch", false);
        GetParam (kChoice)->InitEnum ("Choice", 0, { "A", "B", "C" });
    }

    // Records what the layer handed it, the largest block, the block count, the control word and
    // the connected channel counts; outputs without a matching input are written as 0.
    void ProcessBlock (iplug::sample** inputs, iplug::sample** outputs, int nFrames) override
    {
        mMaxFrames = std::max (mMaxFrames, nFrames);
        ++mBlocks;
        mCsrInBlock = _mm_getcsr();
        mChannels
            = { NChannelsConnected (iplug::ERoute::kInput), NChannelsConnected (iplug::ERoute::kOutput) };
        const double g = GetParam (kGain)->Value();
        for (int c = 0; c < NChannelsConnected (iplug::ERoute::kOutput); ++c)
            for (int i = 0; i < nFrames; ++i)
                outputs[c][i] = c < NChannelsConnected (iplug::ERoute::kInput) ? inputs[c][i] * g : 0.0;
    }
    // The latency set here is what the host reads: 2 samples unless a test changes it.
    void OnReset() override
    {
        ++mResets;
        if (mThrowInReset)
            throw std::runtime_error ("reset");
        SetLatency (mLatencyToReport);
    }
    void OnIdle() override { ++mIdleCalls; }
    // Logs each change with its source in order, so tests check both who changed a parameter and
    // the order of notifications.
    void OnParamChangeUI (int paramIdx, iplug::EParamSource source) override
    {
        mChanges.emplace_back (paramIdx, source);
        if (mThrowInHook)
            throw std::runtime_error ("hook");
    }

    // Make the hooks throw, to show the layer catches exceptions instead of unwinding into the
    // host.
    bool mThrowInReset = false, mThrowInHook = false;
    int mLatencyToReport = 2;
    int mMaxFrames = 0, mBlocks = 0, mResets = 0, mIdleCalls = 0;
    unsigned mCsrInBlock = 0;
    // -1, -1 until the first block.
    std::pair<int, int> mChannels { -1, -1 };
    std::vector<std::pair<int, iplug::EParamSource>> mChanges;
};

/// Holds a probe the way a host would: through its interfaces, released at the end.
class Probe : public ::testing::Test
{
protected:
    // Initialize comes before the controller gets its handler; the plug-in is later released
    // rather than deleted, as a host holds it.
    Probe()
    {
        mPlug = new ProbePlug();
        component()->initialize (&mContext);
        mPlug->setComponentHandler (&mHandler);
    }
    // Deactivates before terminating, the order a host uses.
    ~Probe() override
    {
        component()->setActive (false);
        component()->terminate();
        mPlug->release();
    }

    vst::IComponent* component() { return static_cast<vst::IComponent*> (mPlug); }
    vst::IAudioProcessor* processor() { return static_cast<vst::IAudioProcessor*> (mPlug); }
    vst::IEditController* controller() { return static_cast<vst::IEditController*> (mPlug); }

    // Applies the setup, then activates and starts processing; after it mResets is 1.
    void setup (int maxBlock, vst::SymbolicSampleSizes size = vst::kSample32, double rate = 48000.0)
    {
        vst::ProcessSetup s { vst::kRealtime, size, maxBlock, rate };
        ASSERT_EQ (processor()->setupProcessing (s), kResultOk);
        component()->setActive (true);
        processor()->setProcessing (true);
    }

    Steinberg::tresult run (vst::ProcessData data) { return processor()->process (data); }

    morl3host::HostContext mContext;
    morl3host::ComponentHandler mHandler;
    ProbePlug* mPlug = nullptr;
};

// Channel 0 rises and channel 1 falls by 0.001 per frame from ±0.001, so no input is zero and each
// channel and frame differs from silence and from the other channel.
void fillRamp (morl3host::ProcessBuffers& b, int frames)
{
    for (int c = 0; c < b.inputChannels(); ++c)
        for (int i = 0; i < frames; ++i)
            b.setInput (c, i, 0.001 * (i + 1) * (c == 0 ? 1 : -1));
}

// Both a std::exception and bad_alloc during construction give nullptr; a successful build answers
// for IAudioProcessor.
TEST (CreateInstanceSafely, AnExceptionWhileBuildingGivesNullInsteadOfUnwinding)
{
    EXPECT_EQ (iplug::CreateInstanceSafely ([]() -> iplug::IPlugVST3* { throw std::runtime_error ("no"); }),
        nullptr);
    EXPECT_EQ (iplug::CreateInstanceSafely ([]() -> iplug::IPlugVST3* { throw std::bad_alloc(); }), nullptr);
    Steinberg::FUnknown* made = iplug::CreateInstanceSafely ([] { return new ProbePlug(); });
    ASSERT_NE (made, nullptr);
    Steinberg::FUnknownPtr<vst::IAudioProcessor> asProcessor (made);
    EXPECT_TRUE (asProcessor);
    made->release();
}

TEST_F (Probe, OneObjectAnswersForComponentProcessorAndController)
{
    Steinberg::TUID cid {};
    // One object is both component and controller, so there is no separate controller class id to
    // report.
    EXPECT_EQ (component()->getControllerClassId (cid), Steinberg::kNotImplemented);
    Steinberg::FUnknownPtr<vst::IEditController> asController (component());
    Steinberg::FUnknownPtr<vst::IAudioProcessor> asProcessor (component());
    Steinberg::FUnknownPtr<vst::IProcessContextRequirements> asRequirements (component());
    EXPECT_EQ (asController.getInterface(), controller());
    EXPECT_EQ (asProcessor.getInterface(), processor());
    EXPECT_TRUE (asRequirements);
}

TEST_F (Probe, InitializeReportsEveryParameterOnceWithTheResetSource)
{
    // Initialize alone, before any setup, has notified each parameter exactly once.
    ASSERT_EQ (mPlug->mChanges.size(), static_cast<std::size_t> (kNumProbeParams));
    for (int i = 0; i < kNumProbeParams; ++i)
        EXPECT_EQ (
            mPlug->mChanges[static_cast<std::size_t> (i)], std::make_pair (i, iplug::EParamSource::kReset));
}

TEST_F (Probe, SetupRefusesNonPositiveRatesAndBlockSizes)
{
    // Each pair has one bad value, NaN among them; none of them reaches the reset hook.
    for (auto [rate, block] : { std::pair { 0.0, 512 }, { -48000.0, 512 }, { 48000.0, 0 }, { 48000.0, -1 },
             { std::nan (""), 512 } })
    {
        vst::ProcessSetup s { vst::kRealtime, vst::kSample32, block, rate };
        EXPECT_EQ (processor()->setupProcessing (s), kResultFalse) << rate << " Hz, " << block;
    }
    EXPECT_EQ (mPlug->mResets, 0);
    // 7 is neither kSample32 nor kSample64.
    vst::ProcessSetup bad { vst::kRealtime, 7, 512, 48000.0 };
    EXPECT_EQ (processor()->setupProcessing (bad), kResultFalse);
}

TEST_F (Probe, SetupAndStoppingCallOnResetAndTheLatencyReachesTheHost)
{
    setup (256);
    EXPECT_EQ (mPlug->mResets, 1);
    // The 2 samples OnReset passed to SetLatency.
    EXPECT_EQ (processor()->getLatencySamples(), 2u);
    EXPECT_EQ (processor()->getTailSamples(), 0u);
    // The latency moved to 2, so the host was asked for exactly one kLatencyChanged restart.
    EXPECT_EQ (mHandler.restartFlags(), std::vector<Steinberg::int32> { vst::kLatencyChanged });
    processor()->setProcessing (false);
    EXPECT_EQ (mPlug->mResets, 2);
    EXPECT_EQ (mHandler.restartFlags().size(), 1u); // unchanged latency: no second restart
}

class ProbeSampleSize : public Probe, public ::testing::WithParamInterface<vst::SymbolicSampleSizes>
{
};

TEST_P (ProbeSampleSize, LongerBlocksThanAnnouncedAreSplitAndStillProcessedWhole)
{
    // The host announces at most 64 frames but then sends 1000, which the layer must cut into
    // chunks.
    setup (64, GetParam());
    morl3host::ProcessBuffers b (GetParam(), 2, 2, 1000);
    fillRamp (b, 1000);
    ASSERT_EQ (run (b.data (1000)), kResultOk);
    EXPECT_EQ (mPlug->mMaxFrames, 64);
    EXPECT_EQ (mPlug->mBlocks, 16); // 15 × 64 + 40
    // Every frame comes out at twice its input, the default gain, so no chunk was skipped or
    // shifted.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; ++i)
            ASSERT_NEAR (b.output (c, i), 2.0 * b.input (c, i), 1e-7) << c << ":" << i;
}

TEST_P (ProbeSampleSize, BypassPassesTheInputDelayedByTheLatency)
{
    setup (128, GetParam());
    morl3host::ProcessBuffers b (GetParam(), 2, 2, 128);
    morl3host::ParameterChanges changes;
    // Bypass is set at frame 0 of this very block, so the whole block is bypassed.
    changes.add (iplug::IPlugVST3::kBypassParamId, 0, 1.0);
    fillRamp (b, 128);
    ASSERT_EQ (run (b.data (128, &changes)), kResultOk);
    EXPECT_EQ (mPlug->mBlocks, 0); // the plug-in's hook does not run while bypassed
    for (int c = 0; c < 2; ++c)
    {
        // With latency 2, the first two outputs are the delay's initial silence; from frame 2 each
        // output is the input two frames earlier.
        EXPECT_EQ (b.output (c, 0), 0.0);
        EXPECT_EQ (b.output (c, 1), 0.0);
        for (int i = 2; i < 128; ++i)
            ASSERT_EQ (b.output (c, i), b.input (c, i - 2));
    }
}

TEST_P (ProbeSampleSize, SwitchingBypassOnContinuesTheSignalWithoutAGap)
{
    setup (32, GetParam());
    morl3host::ProcessBuffers b (GetParam(), 1, 1, 32);
    ASSERT_EQ (processor()->setProcessing (false), kResultOk);
    ASSERT_EQ (processor()->setProcessing (true), kResultOk);
    for (int i = 0; i < 32; ++i)
        b.setInput (0, i, 0.5 + 0.01 * i);
    // Processed normally; the bypass delay still takes in the input, so its last two samples are
    // waiting when bypass turns on.
    run (b.data (32));
    const double last = b.input (0, 30), veryLast = b.input (0, 31);
    morl3host::ParameterChanges changes;
    changes.add (iplug::IPlugVST3::kBypassParamId, 0, 1.0);
    run (b.data (32, &changes));
    EXPECT_EQ (b.output (0, 0), last); // the two samples still in the delay come out first
    EXPECT_EQ (b.output (0, 1), veryLast);
}

INSTANTIATE_TEST_SUITE_P (
    SampleSizes, ProbeSampleSize, ::testing::Values (vst::kSample32, vst::kSample64), morl3test::CaseName {});

TEST_F (Probe, LastPointOfEachQueueIsAppliedAndNonFinitePointsIgnored)
{
    setup (64);
    morl3host::ProcessBuffers b (vst::kSample32, 2, 2, 64);
    morl3host::ParameterChanges changes;
    changes.add (kGain, 0, 0.0);
    changes.add (kGain, 10, 0.75); // 3.0 plain
    // NaN is the queue's only point, so Choice stays at 0.
    changes.add (kChoice, 5, std::nan (""));
    changes.add (kSwitch, 0, 1.0);
    // HUGE_VAL is infinite, so the Switch queue's last point is not finite and its earlier 1.0 is
    // dropped with it.
    changes.add (kSwitch, 3, HUGE_VAL);
    changes.add (9999, 0, 1.0); // unknown id
    run (b.data (64, &changes));
    // Only the last gain point counts: 0.75 normalized is 3 plain, not 0.
    EXPECT_EQ (mPlug->GetParam (kGain)->Value(), 3.0);
    EXPECT_EQ (mPlug->GetParam (kChoice)->Value(), 0.0);
    EXPECT_EQ (mPlug->GetParam (kSwitch)->Value(), 0.0); // its last point is not finite: the queue is ignored
}

TEST_F (Probe, ZeroFrameAndBusLessCallsApplyParametersAndWriteNothing)
{
    setup (64);
    morl3host::ProcessBuffers b (vst::kSample32, 2, 2, 64);
    // Sentinel 7.0 shows whether anything was written.
    b.fillOutputs (7.0);
    morl3host::ParameterChanges changes;
    changes.add (kGain, 0, 0.25);
    // Zero frames: the change is applied, 0.25 being 1 plain, but the hook is not called and
    // outputs keep 7.0.
    run (b.data (0, &changes));
    EXPECT_EQ (mPlug->GetParam (kGain)->Value(), 1.0);
    EXPECT_EQ (mPlug->mBlocks, 0);
    EXPECT_EQ (b.output (0, 0), 7.0);

    // No buses at all, only a frame count and changes; 0.5 normalized must still give 2 plain.
    vst::ProcessData busLess {};
    busLess.numSamples = 64;
    busLess.symbolicSampleSize = vst::kSample32;
    changes.clear();
    changes.add (kGain, 0, 0.5);
    busLess.inputParameterChanges = &changes;
    EXPECT_EQ (processor()->process (busLess), kResultOk);
    EXPECT_EQ (mPlug->GetParam (kGain)->Value(), 2.0);
}

TEST_F (Probe, MissingInputBusFeedsTheHookSilenceAndReportsNoInputChannels)
{
    setup (64);
    // No input channels, two outputs.
    morl3host::ProcessBuffers b (vst::kSample32, 0, 2, 64);
    b.fillOutputs (7.0);
    run (b.data (64));
    EXPECT_EQ (mPlug->mChannels, std::make_pair (0, 2));
    // The probe writes 0 to outputs without input, so the 7.0 sentinel is overwritten: the hook
    // ran with zero inputs.
    EXPECT_EQ (b.output (1, 10), 0.0);
}

TEST_F (Probe, FlushToZeroIsOnInsideTheCallbackAndRestoredAfter)
{
    setup (64);
    // Read before the call to compare with afterwards.
    const unsigned before = _mm_getcsr();
    morl3host::ProcessBuffers b (vst::kSample64, 2, 2, 64);
    run (b.data (64));
    // Each bit of the mask must be set in the control word read inside ProcessBlock.
    EXPECT_EQ (mPlug->mCsrInBlock & 0x8040u, 0x8040u);
    // The caller's control word comes back unchanged.
    EXPECT_EQ (_mm_getcsr(), before);
}

TEST_F (Probe, ProcessDoesNotAllocateForEitherSampleSizeOrBypass)
{
    // 64-frame blocks, so the 300-frame calls are split as well.
    setup (64, vst::kSample64);
    morl3host::ProcessBuffers b32 (vst::kSample32, 2, 2, 300), b64 (vst::kSample64, 2, 2, 300);
    morl3host::ParameterChanges changes;
    changes.add (kGain, 0, 0.3);
    changes.add (iplug::IPlugVST3::kBypassParamId, 0, 1.0);
    morl3host::ParameterChanges off;
    off.add (iplug::IPlugVST3::kBypassParamId, 0, 0.0);
    // All process data is built before counting, so only processing and the reset below are
    // measured.
    auto d1 = b64.data (300, &changes);
    auto d2 = b64.data (300, &off);
    auto d3 = b32.data (300);
    d3.symbolicSampleSize = vst::kSample32;
    morl3test::AllocationCounter counter;
    // Bypass on with a gain change, then bypass off, then 32-bit samples.
    processor()->process (d1);
    processor()->process (d2);
    processor()->process (d3);
    processor()->setProcessing (false); // unchanged set-up: the reset hook must not allocate either
    EXPECT_EQ (counter.stop(), 0);
}

TEST_F (Probe, HostEditCallsTheHookWithHostThenDelegateSourceAroundTheEditorSink)
{
    std::vector<std::pair<int, iplug::EParamSource>> order;
    mPlug->mChanges.clear();
    // The sink marks its call with source -1 so its place between the hook's two calls shows.
    mPlug->SetEditorParamSink (
        [this] (int idx) { mPlug->mChanges.emplace_back (idx, iplug::EParamSource (-1)); });
    // 0.5 on the three-item Choice is item 1.
    EXPECT_EQ (controller()->setParamNormalized (kChoice, 0.5), kResultTrue);
    EXPECT_EQ (mPlug->GetParam (kChoice)->Value(), 1.0);
    EXPECT_EQ (controller()->getParamNormalized (kChoice), 0.5);
    // The hook runs first with kHost, then the editor sink, then the hook again with kDelegate.
    const std::vector<std::pair<int, iplug::EParamSource>> expected { { kChoice, iplug::EParamSource::kHost },
        { kChoice, iplug::EParamSource (-1) }, { kChoice, iplug::EParamSource::kDelegate } };
    EXPECT_EQ (mPlug->mChanges, expected);
    EXPECT_TRUE (mHandler.edits().empty()); // nothing is echoed back to the host

    // NaN and an unknown id are refused and Choice keeps item 1.
    EXPECT_EQ (controller()->setParamNormalized (kChoice, std::nan ("")), kResultFalse);
    EXPECT_EQ (controller()->setParamNormalized (4711, 0.5), kResultFalse);
    EXPECT_EQ (mPlug->GetParam (kChoice)->Value(), 1.0);
}

TEST_F (Probe, EditFromTheEditorReachesTheHostAsAGestureAndTheHookWithTheUISource)
{
    mPlug->mChanges.clear();
    mPlug->BeginInformHostOfParamChangeFromUI (kGain);
    mPlug->SendParameterValueFromUI (kGain, 0.3); // 1.2 plain: doubles are not rounded to their step
    mPlug->EndInformHostOfParamChangeFromUI (kGain);
    EXPECT_DOUBLE_EQ (mPlug->GetParam (kGain)->Value(), 1.2);
    // The handler sees begin, perform with the normalized 0.3, then end: one editor gesture as the
    // host receives it.
    const auto edits = mHandler.edits();
    ASSERT_EQ (edits.size(), 3u);
    EXPECT_EQ (edits[0].kind, morl3host::ComponentHandler::EditKind::begin);
    EXPECT_EQ (edits[1].kind, morl3host::ComponentHandler::EditKind::perform);
    EXPECT_DOUBLE_EQ (edits[1].value, 0.3);
    EXPECT_EQ (edits[2].kind, morl3host::ComponentHandler::EditKind::end);
    // The hook runs once, with kUI.
    EXPECT_EQ (mPlug->mChanges,
        (std::vector<std::pair<int, iplug::EParamSource>> { { kGain, iplug::EParamSource::kUI } }));
    EXPECT_DOUBLE_EQ (controller()->getParamNormalized (kGain), 0.3);
}

TEST_F (Probe, IdleTimerRunsOnTheHostRunLoopEvery20MsUntilTerminate)
{
    // The host context offers a run loop, so initialize already put the 20 ms idle timer on it.
    auto& loop = mContext.runLoop();
    ASSERT_EQ (loop.timerCount(), 1);
    EXPECT_EQ (loop.firstTimerInterval(), 20);
    // 100 ms at 20 ms each gives 5 idle calls.
    loop.tick (100);
    EXPECT_EQ (mPlug->mIdleCalls, 5);
    morl3host::RunLoop viewLoop; // a view's frame opened later does not start a second timer
    // With the host's timer running, a view's loop gets none, and handing nullptr afterwards
    // leaves the host's timer alone.
    mPlug->OnViewRunLoop (nullptr, &viewLoop);
    mPlug->OnViewRunLoop (nullptr, nullptr);
    EXPECT_EQ (viewLoop.timerCount(), 0);
    EXPECT_EQ (loop.timerCount(), 1);
    // terminate takes the timer off, so later ticks call nothing.
    component()->terminate();
    EXPECT_EQ (loop.timerCount(), 0);
    loop.tick (100);
    EXPECT_EQ (mPlug->mIdleCalls, 5);
}

TEST (ProbeWithoutRunLoop, IdleTimerWaitsForTheViewsRunLoopAndStopsWithIt)
{
    auto* plug = new ProbePlug();
    Steinberg::Vst::HostApplication plainHost; // offers no run loop
    static_cast<vst::IComponent*> (plug)->initialize (&plainHost);
    morl3host::RunLoop viewLoop;
    EXPECT_EQ (viewLoop.timerCount(), 0);
    // Only now is there a loop to run on; 40 ms at 20 ms gives 2 idle calls.
    plug->OnViewRunLoop (nullptr, &viewLoop);
    viewLoop.tick (40);
    EXPECT_EQ (plug->mIdleCalls, 2);
    // nullptr means the view's loop is gone, so the timer is taken off it.
    plug->OnViewRunLoop (nullptr, nullptr);
    EXPECT_EQ (viewLoop.timerCount(), 0);
    static_cast<vst::IComponent*> (plug)->terminate();
    plug->release();
}

TEST_F (Probe, StateCarriesTheBypassFlagAfterThePluginsBlock)
{
    // Bypass is the layer's own parameter, outside the probe's three.
    controller()->setParamNormalized (iplug::IPlugVST3::kBypassParamId, 1.0);
    Steinberg::MemoryStream stream;
    ASSERT_EQ (component()->getState (&stream), kResultOk);
    // The probe keeps the framework's default block: the three values as doubles.
    ASSERT_EQ (stream.getSize(), 3 * 8 + 4);
    std::int32_t flag = 0;
    // The flag is the int32 right after the 24 bytes, copied out to avoid an unaligned read.
    std::memcpy (&flag, stream.getData() + 24, 4);
    EXPECT_EQ (flag, 1);
}

TEST_F (Probe, RestoreWithoutTheBypassFlagStillPushesTheValuesToTheHostSide)
{
    // Plain values: gain 3, switch on, choice item 2, which are normalized 0.75, 1 and 1.0.
    const double values[3] = { 3.0, 1.0, 2.0 };
    Steinberg::MemoryStream stream;
    stream.write (const_cast<double*> (values), sizeof (values), nullptr);
    stream.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
    controller()->setParamNormalized (iplug::IPlugVST3::kBypassParamId, 1.0);
    mPlug->mChanges.clear();
    ASSERT_EQ (component()->setState (&stream), kResultOk);
    EXPECT_EQ (controller()->getParamNormalized (kGain), 0.75);
    EXPECT_EQ (controller()->getParamNormalized (kChoice), 1.0);
    EXPECT_EQ (controller()->getParamNormalized (iplug::IPlugVST3::kBypassParamId), 1.0); // no flag: kept
    // One notification for each restored parameter, each with the delegate source.
    EXPECT_EQ (mPlug->mChanges.size(), 3u);
    for (const auto& [idx, source] : mPlug->mChanges)
        EXPECT_EQ (source, iplug::EParamSource::kDelegate);
}

struct StreamPositionCase
{
    const char* what;
    std::vector<std::uint8_t> trailing; // bytes after the probe's 24-byte block
    Steinberg::int64 expectedPosition;
};

void PrintTo (const StreamPositionCase& c, std::ostream* os)
{
    *os << c.what;
}

class ProbeStreamPosition : public Probe, public ::testing::WithParamInterface<StreamPositionCase>
{
};
TEST_P (ProbeStreamPosition, RestoreLeavesTheStreamRightAfterTheBlockAndTheFlag)
{
    const auto& c = GetParam();
    const double values[3] = { 3.0, 1.0, 2.0 };
    Steinberg::MemoryStream stream;
    const std::uint8_t before[5] = { 9, 9, 9, 9, 9 }; // the host's own bytes ahead of our state
    stream.write (const_cast<std::uint8_t*> (before), sizeof (before), nullptr);
    stream.write (const_cast<double*> (values), sizeof (values), nullptr);
    if (!c.trailing.empty())
        stream.write (const_cast<std::uint8_t*> (c.trailing.data()),
            static_cast<Steinberg::int32> (c.trailing.size()), nullptr);
    // Reading starts at our block, as a host's would after its own bytes.
    stream.seek (sizeof (before), Steinberg::IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ (component()->setState (&stream), kResultOk);
    Steinberg::int64 position = -1;
    stream.tell (&position);
    // Positions are counted from the start of our block.
    EXPECT_EQ (position, static_cast<Steinberg::int64> (sizeof (before)) + c.expectedPosition) << c.what;
    EXPECT_EQ (mPlug->GetParam (kGain)->Value(), 3.0);
}
// A flag is taken only when four whole bytes follow the 24; extra bytes are left for the host, and
// a partial three bytes are not consumed.
INSTANTIATE_TEST_SUITE_P (Cases, ProbeStreamPosition,
    ::testing::Values (StreamPositionCase { "no flag", {}, 24 },
        StreamPositionCase { "flag", { 1, 0, 0, 0 }, 28 },
        StreamPositionCase { "flag and more of the host's bytes", { 1, 0, 0, 0, 7, 7, 7 }, 28 },
        StreamPositionCase { "three bytes: no whole flag", { 1, 0, 0 }, 24 }),
    morl3test::CaseName {});

TEST_F (Probe, ControllerStateCallsSucceedAndTouchNothing)
{
    // 0.75 normalized sets gain to 3 plain.
    controller()->setParamNormalized (kGain, 0.75);
    Steinberg::MemoryStream saved;
    ASSERT_EQ (controller()->getState (&saved), kResultOk);
    EXPECT_EQ (saved.getSize(), 0); // every setting travels in the component's state

    const double values[3] = { 1.0, 1.0, 2.0 };
    Steinberg::MemoryStream other;
    other.write (const_cast<double*> (values), sizeof (values), nullptr);
    other.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
    mPlug->mChanges.clear();
    // The controller accepts this state but ignores it: gain stays at 3 and no hook runs.
    EXPECT_EQ (controller()->setState (&other), kResultOk);
    EXPECT_EQ (mPlug->GetParam (kGain)->Value(), 3.0);
    EXPECT_TRUE (mPlug->mChanges.empty());

    Steinberg::MemoryStream component;
    ASSERT_EQ (static_cast<vst::IComponent*> (mPlug)->getState (&component), kResultOk);
    // The component's state still holds the three doubles and the flag.
    EXPECT_EQ (component.getSize(), 3 * 8 + 4);
}

TEST_F (Probe, FailingResetRefusesTheSetupAndSilencesProcessingUntilAGoodOne)
{
    setup (64);
    morl3host::ProcessBuffers b (vst::kSample32, 2, 2, 128);
    fillRamp (b, 128);
    // Processing is stopped and the component deactivated before the new setup.
    processor()->setProcessing (false);
    component()->setActive (false);
    mPlug->mThrowInReset = true;
    vst::ProcessSetup bigger { vst::kRealtime, vst::kSample32, 128, 48000.0 };
    // The reset throws, so the larger setup is refused.
    EXPECT_EQ (processor()->setupProcessing (bigger), kResultFalse);
    EXPECT_EQ (processor()->setProcessing (false), kResultFalse); // caught, never unwound into the host
    const int blocks = mPlug->mBlocks;
    b.fillOutputs (7.0);
    // Without a good setup, process still succeeds but writes silence over the 7.0 sentinel and
    // skips the hook.
    ASSERT_EQ (run (b.data (128)), kResultOk);
    EXPECT_EQ (mPlug->mBlocks, blocks);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (b.output (c, 100), 0.0);

    mPlug->mThrowInReset = false;
    // A reset that does not throw restores normal processing: one hook call for the 128 frames at
    // gain 2.
    ASSERT_EQ (processor()->setupProcessing (bigger), kResultOk);
    ASSERT_EQ (run (b.data (128)), kResultOk);
    EXPECT_EQ (mPlug->mBlocks, blocks + 1);
    EXPECT_NEAR (b.output (0, 100), 2.0 * b.input (0, 100), 1e-7);
}

TEST_F (Probe, FailingHookDuringAHostEditIsCaughtAndTheValueKept)
{
    mPlug->mThrowInHook = true;
    // The hook throws, so the host gets kResultFalse, yet the new value, 0.25 normalized or 1
    // plain, stays on both sides.
    EXPECT_EQ (controller()->setParamNormalized (kGain, 0.25), kResultFalse);
    EXPECT_EQ (mPlug->GetParam (kGain)->Value(), 1.0);
    EXPECT_EQ (controller()->getParamNormalized (kGain), 0.25);
}

TEST_F (Probe, RefusedStateChangesNothingAndTellsTheHost)
{
    // Two doubles are 16 bytes, short of the 24-byte block.
    const double tooShort[2] = { 3.0, 1.0 };
    Steinberg::MemoryStream stream;
    stream.write (const_cast<double*> (tooShort), sizeof (tooShort), nullptr);
    stream.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
    mPlug->mChanges.clear();
    EXPECT_EQ (component()->setState (&stream), kResultFalse);
    // Gain keeps its default 2 and no hook fires.
    EXPECT_EQ (mPlug->GetParam (kGain)->Value(), 2.0);
    EXPECT_TRUE (mPlug->mChanges.empty());
    // A null stream is not accepted either.
    EXPECT_NE (component()->setState (nullptr), kResultOk);
}
} // namespace
