// SPDX-License-Identifier: GPL-3.0-or-later
// What a VST 3 validator checks of the bundle's lifecycle, buses, parameters and state, through the real .so.
#include "AllocationCounter.h"
#include "BundleRig.h"
#include "CaseName.h"
#include "VstCaseNames.h"

#include <set>

using namespace morl3host;
using namespace morl3host::rig;
using Steinberg::kResultOk;

// Looks the Linux entry points up by name and checks that the factory offers an audio-effect
// class.
TEST (BundleModule, ExportsTheLinuxEntryPointsAndOffersAnAudioClass)
{
    auto module = sharedModule();
    ASSERT_NE (module, nullptr);
    for (const char* name : { "ModuleEntry", "ModuleExit", "GetPluginFactory" })
        EXPECT_NE (module->symbol (name), nullptr) << name;
    ClassInfo info;
    ASSERT_TRUE (module->firstAudioClass (info));
    EXPECT_EQ (info.category, kVstAudioEffectClass);
}

TEST (BundleModule, CreateInstanceRefusesAnUnknownClassOrInterface)
{
    auto module = sharedModule();
    ASSERT_NE (module, nullptr);
    const auto cls = audioClass();
    Steinberg::TUID unknown {};
    // An id with only its first byte set, used first as a class id and then as an interface id.
    unknown[0] = 0x42;
    // A non-null sentinel, so finding obj null afterwards proves that createInstance cleared it on
    // refusal.
    void* obj = reinterpret_cast<void*> (1);
    EXPECT_NE (module->factory()->createInstance (unknown, vst::IComponent::iid, &obj), kResultOk);
    EXPECT_EQ (obj, nullptr);

    obj = reinterpret_cast<void*> (1);
    const auto* cid = reinterpret_cast<const char*> (cls.cid.data());
    EXPECT_NE (module->factory()->createInstance (cid, unknown, &obj), kResultOk);
    EXPECT_EQ (obj, nullptr);
}

TEST (BundleModule, AllocationsMadeInsideTheBundleAreCounted)
{
    // Without this, a no-allocation test of process() through the .so would prove nothing.
    auto module = sharedModule();
    ASSERT_NE (module, nullptr);
    const auto cls = audioClass();
    void* obj = nullptr;
    // Counting spans only the createInstance call; stop() returns how many allocations happened
    // meanwhile.
    morl3test::AllocationCounter counter;
    const auto created = module->factory()->createInstance (
        reinterpret_cast<const char*> (cls.cid.data()), vst::IComponent::iid, &obj);
    const auto allocations = counter.stop();
    ASSERT_EQ (created, kResultOk);
    ASSERT_NE (obj, nullptr);
    // Releases the reference createInstance handed out.
    static_cast<vst::IComponent*> (obj)->release();
    // A count above zero shows that allocations made inside the .so reach the counter.
    EXPECT_GT (allocations, 0);
}

TEST (BundleInstance, ControllerIsTheComponentObjectItself)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    Steinberg::TUID controllerId {};
    // Refusing a controller class id tells the host to use the component itself as the controller.
    EXPECT_NE (plugin->component()->getControllerClassId (controllerId), kResultOk);
    ASSERT_TRUE (plugin->singleComponent());
    ASSERT_NE (plugin->controller(), nullptr);

    void* fromComponent = nullptr;
    void* fromController = nullptr;
    // Both objects are queried for FUnknown; by the COM identity rule, equal pointers mean one
    // object. Each query adds a reference, released below.
    ASSERT_EQ (plugin->component()->queryInterface (Steinberg::FUnknown::iid, &fromComponent), kResultOk);
    ASSERT_EQ (plugin->controller()->queryInterface (Steinberg::FUnknown::iid, &fromController), kResultOk);
    EXPECT_EQ (fromComponent, fromController);
    static_cast<Steinberg::FUnknown*> (fromComponent)->release();
    static_cast<Steinberg::FUnknown*> (fromController)->release();
}

TEST (BundleInstance, TerminateAndInitializeCanBeRepeated)
{
    Plugin::Options options;
    // Created without initialize, so each round of the loop makes the initialize call itself.
    options.initialize = false;
    auto plugin = makePlugin (options);
    ASSERT_NE (plugin, nullptr);
    ProcessBuffers buffers (vst::kSample32, 2, 2, 256);
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_EQ (plugin->initialize(), kResultOk);
        ASSERT_NE (plugin->controller(), nullptr);
        EXPECT_EQ (plugin->controller()->getParameterCount(), kParameterCount);
        ASSERT_EQ (plugin->prepare (2, 48000.0, 256), kResultOk);
        fillSine (buffers, 256);
        EXPECT_EQ (plugin->process (buffers, 256), kResultOk);
        EXPECT_TRUE (outputsFinite (buffers, 256));
        EXPECT_EQ (plugin->setProcessing (false), kResultOk);
        EXPECT_EQ (plugin->setActive (false), kResultOk);
        // Terminate comes only after processing and activation are off, the order a host follows
        // before a new round.
        EXPECT_EQ (plugin->terminate(), kResultOk);
    }
}

TEST (BundleInstance, SuspendAndResumeKeepProcessing)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->prepare (2, 44100.0, 512), kResultOk);
    ProcessBuffers buffers (vst::kSample32, 2, 2, 512);
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);
        fillSine (buffers, 512);
        ASSERT_EQ (plugin->process (buffers, 512), kResultOk);
        EXPECT_TRUE (outputsFinite (buffers, 512));
        // The input sine's RMS is 0.5 / √2 ≈ 0.354; above 0.1 from frame 64 on shows that signal
        // passes after each resume.
        EXPECT_GT (outputRms (buffers, 0, 64, 512), 0.1);
        ASSERT_EQ (plugin->setProcessing (false), kResultOk);
        ASSERT_EQ (plugin->setActive (false), kResultOk);
        // A suspended instance may be set up anew before it resumes.
        ASSERT_EQ (plugin->setupProcessing (round % 2 == 0 ? 96000.0 : 44100.0, 512), kResultOk);
        ASSERT_EQ (plugin->setActive (true), kResultOk);
        ASSERT_EQ (plugin->setProcessing (true), kResultOk);
        // The latency stays at kLatency (2 frames) whichever rate the resumed set-up uses.
        EXPECT_EQ (plugin->processor()->getLatencySamples(), static_cast<Steinberg::uint32> (kLatency));
    }
}

TEST (BundleInstance, IdleTimerRunsOnTheHostRunLoopFromInitializeToTerminate)
{
    HostContext context;
    Plugin::Options options;
    options.context = &context;
    auto plugin = makePlugin (options);
    ASSERT_NE (plugin, nullptr);
    // Initialize registers exactly one timer, with an interval of 20 ms.
    ASSERT_EQ (context.runLoop().timerCount(), 1);
    EXPECT_EQ (context.runLoop().firstTimerInterval(), 20);
    // 100 ms at 20 ms per call gives 5 calls.
    context.runLoop().tick (100);
    EXPECT_EQ (context.runLoop().timerCalls(), 5);
    // Terminate unregisters the timer, so the next 100 ms add no calls and the count stays at 5.
    ASSERT_EQ (plugin->terminate(), kResultOk);
    EXPECT_EQ (context.runLoop().timerCount(), 0);
    context.runLoop().tick (100);
    EXPECT_EQ (context.runLoop().timerCalls(), 5);
    // Destroying the terminated instance registers nothing again.
    plugin.reset();
    EXPECT_EQ (context.runLoop().timerCount(), 0);
}

TEST (BundleInstance, ReportsItsLatencyToTheHostWhenFirstSetUp)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    // The arrangement comes before the set-up, as the latency report is expected from this first
    // setupProcessing.
    ASSERT_EQ (plugin->setBusArrangements (2, 2), kResultOk);
    ASSERT_EQ (plugin->setupProcessing (48000.0, 512), kResultOk);
    EXPECT_EQ (plugin->processor()->getLatencySamples(), static_cast<Steinberg::uint32> (kLatency));
    EXPECT_EQ (plugin->processor()->getTailSamples(), 0u);
    // The handler keeps the flags of each restart request; the last one must carry
    // kLatencyChanged.
    const auto restarts = plugin->handler().restartFlags();
    ASSERT_FALSE (restarts.empty());
    EXPECT_NE (restarts.back() & vst::kLatencyChanged, 0);

    // The same latency again is no news to the host.
    plugin->handler().clear();
    // A different rate and block size but the same latency; the loop also passes when no restart
    // was asked for.
    ASSERT_EQ (plugin->setupProcessing (44100.0, 256), kResultOk);
    for (auto flags : plugin->handler().restartFlags())
        EXPECT_EQ (flags & vst::kLatencyChanged, 0);
}

// A set-up the plug-in must refuse: a sample rate and a largest block size.
struct BadSetup
{
    double sampleRate;
    int maxBlock;
};

void PrintTo (const BadSetup& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz, at most " << c.maxBlock << " frames";
}

class BundleSetupRefusal : public ::testing::TestWithParam<BadSetup>
{
};

TEST_P (BundleSetupRefusal, RefusesTheSetupAndStillAcceptsAGoodOneAfterwards)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    // The refusal comes first, on a fresh instance; a good prepare must still succeed and process
    // afterwards.
    EXPECT_NE (plugin->setupProcessing (GetParam().sampleRate, GetParam().maxBlock), kResultOk);
    ASSERT_EQ (plugin->prepare (2, 48000.0, 128), kResultOk);
    ProcessBuffers buffers (vst::kSample32, 2, 2, 128);
    fillSine (buffers, 128);
    EXPECT_EQ (plugin->process (buffers, 128), kResultOk);
    EXPECT_TRUE (outputsFinite (buffers, 128));
}

// Zero, negative and NaN rates, and zero or negative block sizes.
INSTANTIATE_TEST_SUITE_P (Cases, BundleSetupRefusal,
    ::testing::Values (BadSetup { 0.0, 512 }, BadSetup { -44100.0, 512 }, BadSetup { 48000.0, 0 },
        BadSetup { 48000.0, -1 }, BadSetup { std::nan (""), 512 }),
    morl3test::CaseName {});

// ---------------------------------------------------------------------------------------------------------
// Buses

TEST (BundleBuses, OneMainAudioInputAndOutputAndNoEventBuses)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    auto* component = plugin->component();
    EXPECT_EQ (component->getBusCount (vst::kAudio, vst::kInput), 1);
    EXPECT_EQ (component->getBusCount (vst::kAudio, vst::kOutput), 1);
    EXPECT_EQ (component->getBusCount (vst::kEvent, vst::kInput), 0);
    EXPECT_EQ (component->getBusCount (vst::kEvent, vst::kOutput), 0);
    for (auto direction : { vst::kInput, vst::kOutput })
    {
        vst::BusInfo info {};
        ASSERT_EQ (component->getBusInfo (vst::kAudio, direction, 0, info), kResultOk);
        EXPECT_EQ (info.busType, vst::kMain);
        EXPECT_EQ (info.mediaType, vst::kAudio);
        EXPECT_EQ (info.direction, direction);
        // Mono or stereo, so the test holds whichever of the two the bus starts in.
        EXPECT_TRUE (info.channelCount == 1 || info.channelCount == 2) << info.channelCount;
    }
}

TEST (BundleBuses, InvalidBusIndicesAreRefused)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    auto* component = plugin->component();
    for (auto direction : { vst::kInput, vst::kOutput })
        for (int index : { -1, 1, 1000 })
        {
            SCOPED_TRACE (index);
            vst::BusInfo info {};
            EXPECT_NE (component->getBusInfo (vst::kAudio, direction, index, info), kResultOk);
            EXPECT_NE (component->activateBus (vst::kAudio, direction, index, true), kResultOk);
            vst::SpeakerArrangement arrangement = 0;
            EXPECT_NE (plugin->processor()->getBusArrangement (direction, index, arrangement), kResultOk);
        }
    // There are no event buses, so even index 0 of the event kind is refused.
    EXPECT_NE (component->activateBus (vst::kEvent, vst::kInput, 0, true), kResultOk);
    vst::BusInfo info {};
    EXPECT_NE (component->getBusInfo (vst::kEvent, vst::kInput, 0, info), kResultOk);
}

TEST (BundleBuses, MainBusesCanBeDeactivatedAndActivatedAgain)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->setBusArrangements (2, 2), kResultOk);
    // Main buses are switched off and on before set-up; the instance must then process normally.
    EXPECT_EQ (plugin->activateMainBuses (false), kResultOk);
    EXPECT_EQ (plugin->activateMainBuses (true), kResultOk);
    ASSERT_EQ (plugin->setupProcessing (48000.0, 64), kResultOk);
    ASSERT_EQ (plugin->setActive (true), kResultOk);
    ASSERT_EQ (plugin->setProcessing (true), kResultOk);
    ProcessBuffers buffers (vst::kSample32, 2, 2, 64);
    fillSine (buffers, 64);
    EXPECT_EQ (plugin->process (buffers, 64), kResultOk);
    EXPECT_TRUE (outputsFinite (buffers, 64));
}

struct ArrangementCase
{
    vst::SpeakerArrangement input, output;
    bool accepted;
};

void PrintTo (const ArrangementCase& c, std::ostream* os)
{
    *os << morl3host::arrangementName (c.input) << " to " << morl3host::arrangementName (c.output);
}

class BundleBusArrangement : public ::testing::TestWithParam<ArrangementCase>
{
};

TEST_P (BundleBusArrangement, IsAcceptedOnlyForMatchingMonoOrStereo)
{
    const auto& c = GetParam();
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    const auto result = plugin->setBusArrangements (c.input, c.output);
    // Both arrangements are read back after the call, whether it was accepted or not.
    const auto in = plugin->busArrangement (vst::kInput, 0);
    const auto out = plugin->busArrangement (vst::kOutput, 0);
    vst::BusInfo info {};
    // The output bus's channel count must follow whichever arrangement is in force, for example 2
    // for stereo.
    ASSERT_EQ (plugin->component()->getBusInfo (vst::kAudio, vst::kOutput, 0, info), kResultOk);
    if (c.accepted)
    {
        EXPECT_EQ (result, kResultOk);
        EXPECT_EQ (in, c.input);
        EXPECT_EQ (out, c.output);
        EXPECT_EQ (info.channelCount, vst::SpeakerArr::getChannelCount (c.output));
    }
    else
    {
        EXPECT_NE (result, kResultOk);
        // A refusal leaves a layout the plug-in supports, reported consistently.
        EXPECT_TRUE (in == vst::SpeakerArr::kMono || in == vst::SpeakerArr::kStereo) << in;
        // A refused call must leave input and output matching, mono or stereo.
        EXPECT_EQ (in, out);
        EXPECT_EQ (info.channelCount, vst::SpeakerArr::getChannelCount (out));
    }
}

// Only mono to mono and stereo to stereo are accepted; mixed pairs, 5.1, empty and stereo-surround
// layouts are refused.
INSTANTIATE_TEST_SUITE_P (Cases, BundleBusArrangement,
    ::testing::Values (ArrangementCase { vst::SpeakerArr::kMono, vst::SpeakerArr::kMono, true },
        ArrangementCase { vst::SpeakerArr::kStereo, vst::SpeakerArr::kStereo, true },
        ArrangementCase { vst::SpeakerArr::kMono, vst::SpeakerArr::kStereo, false },
        ArrangementCase { vst::SpeakerArr::kStereo, vst::SpeakerArr::kMono, false },
        ArrangementCase { vst::SpeakerArr::k51, vst::SpeakerArr::k51, false },
        ArrangementCase { vst::SpeakerArr::kEmpty, vst::SpeakerArr::kEmpty, false },
        ArrangementCase { vst::SpeakerArr::kStereoSurround, vst::SpeakerArr::kStereoSurround, false }),
    morl3test::CaseName {});

TEST (BundleBusArrangement, RefusesCallsWithoutBothBuses)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    vst::SpeakerArrangement stereo = vst::SpeakerArr::kStereo;
    // A null array with a count of 0 on one side is refused, as are two buses per side where the
    // plug-in has one.
    EXPECT_NE (plugin->processor()->setBusArrangements (nullptr, 0, &stereo, 1), kResultOk);
    EXPECT_NE (plugin->processor()->setBusArrangements (&stereo, 1, nullptr, 0), kResultOk);
    vst::SpeakerArrangement two[] { vst::SpeakerArr::kStereo, vst::SpeakerArr::kStereo };
    EXPECT_NE (plugin->processor()->setBusArrangements (two, 2, two, 2), kResultOk);
}

// ---------------------------------------------------------------------------------------------------------
// Parameters

TEST (BundleParameters, ScanGivesEveryInfoOnceAndRefusesIndicesOutOfRange)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    auto* controller = plugin->controller();
    const int count = controller->getParameterCount();
    ASSERT_EQ (count, kParameterCount);
    // Collects ids so that a duplicate fails the insert below.
    std::set<vst::ParamID> ids;
    int bypassFlags = 0;
    for (int i = 0; i < count; ++i)
    {
        vst::ParameterInfo info {};
        ASSERT_EQ (controller->getParameterInfo (i, info), kResultOk) << i;
        SCOPED_TRACE (Plugin::utf8 (info.title));
        EXPECT_TRUE (ids.insert (info.id).second) << "duplicate id " << info.id;
        EXPECT_FALSE (Plugin::utf8 (info.title).empty());
        EXPECT_GE (info.stepCount, 0);
        EXPECT_GE (info.defaultNormalizedValue, 0.0);
        EXPECT_LE (info.defaultNormalizedValue, 1.0);
        // Exactly one parameter carries kIsBypass; it must be kBypass and a two-state toggle
        // (stepCount 1).
        if ((info.flags & vst::ParameterInfo::kIsBypass) != 0)
        {
            ++bypassFlags;
            EXPECT_EQ (info.id, kBypass);
            EXPECT_EQ (info.stepCount, 1);
        }
        // A new instance sits at its defaults.
        EXPECT_DOUBLE_EQ (controller->getParamNormalized (info.id), info.defaultNormalizedValue);
    }
    EXPECT_EQ (bypassFlags, 1);
    vst::ParameterInfo info {};
    // Count itself is one past the last index, and -1 lies below the first.
    EXPECT_NE (controller->getParameterInfo (count, info), kResultOk);
    EXPECT_NE (controller->getParameterInfo (-1, info), kResultOk);
    vst::String128 text {};
    // An id the plug-in does not define must be refused.
    EXPECT_NE (controller->getParamStringByValue (4242, 0.5, text), kResultOk);
}

TEST (BundleParameters, EveryValueSurvivesNormalisedPlainAndTextConversions)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    auto* controller = plugin->controller();
    for (const auto& info : plugin->parameters())
    {
        SCOPED_TRACE (Plugin::utf8 (info.title));
        // Continuous parameters are sampled at 9 points (0, 0.125, …, 1); stepped ones at every
        // step, so stepCount 3 gives 0, 1/3, 2/3 and 1.
        const int steps = info.stepCount > 0 ? info.stepCount : 8;
        for (int s = 0; s <= steps; ++s)
        {
            const double normalised = double (s) / steps;
            const double plain = controller->normalizedParamToPlain (info.id, normalised);
            EXPECT_TRUE (std::isfinite (plain));
            // Normalised to plain and back must land within 1e-9 of where it started.
            EXPECT_NEAR (controller->plainParamToNormalized (info.id, plain), normalised, 1e-9);

            vst::String128 text {};
            ASSERT_EQ (controller->getParamStringByValue (info.id, normalised, text), kResultOk);
            EXPECT_FALSE (Plugin::utf8 (text).empty());
            if (info.stepCount > 0)
            {
                // Stepped values are shown exactly, so their text reads back to the same step.
                vst::ParamValue back = -1;
                ASSERT_EQ (controller->getParamValueByString (info.id, text, back), kResultOk)
                    << Plugin::utf8 (text);
                EXPECT_NEAR (back, normalised, 1e-9) << Plugin::utf8 (text);
            }
        }
    }
}

TEST (BundleParameters, SetNormalisedStaysWithinZeroToOne)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    auto* controller = plugin->controller();
    for (const auto& info : plugin->parameters())
    {
        SCOPED_TRACE (Plugin::utf8 (info.title));
        // 1.5 and -0.5 lie outside the range; whatever is stored must still end up inside [0, 1].
        for (double v : { 0.0, 0.37, 1.0, 1.5, -0.5 })
        {
            controller->setParamNormalized (info.id, v);
            const double now = controller->getParamNormalized (info.id);
            EXPECT_GE (now, 0.0);
            EXPECT_LE (now, 1.0);
            // Only continuous in-range values must be stored as given; stepped values may snap to
            // a step.
            if (info.stepCount == 0 && v >= 0.0 && v <= 1.0)
            {
                EXPECT_NEAR (now, v, 1e-12);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// State

namespace
{
/// Moves every parameter (but bypass) the way a host does: through the process call's input queues.
void setEveryParameter (Plugin& plugin, std::mt19937& rng)
{
    ParameterChanges changes;
    std::uniform_real_distribution<double> dist (0.0, 1.0);
    // Bypass is left at its default; its own test covers saving it.
    for (const auto& info : plugin.parameters())
        if ((info.flags & vst::ParameterInfo::kIsBypass) == 0)
        {
            const double value = dist (rng);
            changes.add (info.id, 0, value);
            // Mirroring keeps the controller's values in step with the processor's, which the
            // state tests below compare against.
            plugin.controller()->setParamNormalized (
                info.id, value); // hosts mirror automation to the controller
        }
    ProcessBuffers buffers (vst::kSample32, 2, 2, 32);
    // One process call delivers every change at offset 0.
    ASSERT_EQ (plugin.process (buffers, 32, &changes), kResultOk);
}
} // namespace

TEST (BundleState, RoundTripGivesTheSameBytesAndValues)
{
    std::mt19937 rng (7);
    auto source = makePlugin();
    auto target = makePlugin();
    ASSERT_TRUE (source && target);
    // Only the source is prepared, since only it must process to take in the changes.
    ASSERT_EQ (source->prepare (2, 48000.0, 32), kResultOk);
    setEveryParameter (*source, rng);
    std::vector<char> saved, defaults, restored;
    // The target's default state is saved first, so the random values can be shown to differ from
    // it.
    ASSERT_EQ (target->getState (defaults), kResultOk);
    ASSERT_EQ (source->getState (saved), kResultOk);
    ASSERT_FALSE (saved.empty());
    EXPECT_NE (saved, defaults);

    // The same bytes go to the component and then to the controller; saving again must give them
    // back unchanged.
    ASSERT_EQ (target->setState (saved), kResultOk);
    ASSERT_EQ (target->setComponentState (saved), kResultOk);
    ASSERT_EQ (target->getState (restored), kResultOk);
    EXPECT_EQ (restored, saved);
}

TEST (BundleState, HostSideValuesFollowARestoredState)
{
    std::mt19937 rng (11);
    auto source = makePlugin();
    auto target = makePlugin();
    ASSERT_TRUE (source && target);
    ASSERT_EQ (source->prepare (2, 48000.0, 32), kResultOk);
    setEveryParameter (*source, rng);
    std::vector<char> saved, again;
    ASSERT_EQ (source->getState (saved), kResultOk);
    ASSERT_EQ (target->setState (saved), kResultOk);
    ASSERT_EQ (target->setComponentState (saved), kResultOk);

    // The restored instance shows the host the same values as the saved one (stepped ones snap to a step).
    for (const auto& info : source->parameters())
    {
        SCOPED_TRACE (Plugin::utf8 (info.title));
        const double expected = source->controller()->getParamNormalized (info.id);
        // Stepped values may differ by up to half a step: stepCount 4 allows 0.125.
        const double tolerance = info.stepCount > 0 ? 0.5 / info.stepCount : 1e-9;
        EXPECT_NEAR (target->controller()->getParamNormalized (info.id), expected, tolerance);
        vst::String128 a {}, b {};
        source->controller()->getParamStringByValue (info.id, expected, a);
        target->controller()->getParamStringByValue (
            info.id, target->controller()->getParamNormalized (info.id), b);
        if (info.stepCount > 0)
        {
            EXPECT_EQ (Plugin::utf8 (a), Plugin::utf8 (b));
        }
    }
    // Saving the source again without changes gives the same bytes.
    ASSERT_EQ (source->getState (again), kResultOk);
    // Saving is deterministic: no hidden state changes between two saves.
    EXPECT_EQ (again, saved);
}

TEST (BundleState, BypassIsSavedAndRestoredWithTheState)
{
    auto source = makePlugin();
    auto target = makePlugin();
    ASSERT_TRUE (source && target);
    ASSERT_EQ (source->prepare (2, 48000.0, 32), kResultOk);
    ParameterChanges changes;
    // Bypass is switched on through the process call's queue, the way a host automates it.
    changes.add (kBypass, 0, 1.0);
    ProcessBuffers buffers (vst::kSample32, 2, 2, 32);
    ASSERT_EQ (source->process (buffers, 32, &changes), kResultOk);
    std::vector<char> saved;
    ASSERT_EQ (source->getState (saved), kResultOk);
    ASSERT_EQ (target->setState (saved), kResultOk);
    ASSERT_EQ (target->setComponentState (saved), kResultOk);
    // Exactly 1.0, since bypass is a toggle with only 0 and 1.
    EXPECT_EQ (target->controller()->getParamNormalized (kBypass), 1.0);

    std::vector<char> resaved;
    ASSERT_EQ (target->getState (resaved), kResultOk);
    EXPECT_EQ (resaved, saved);
}

TEST (BundleState, EmptyOrGarbageStreamsAreRefusedAndChangeNothing)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    std::vector<char> before, after;
    ASSERT_EQ (plugin->getState (before), kResultOk);
    std::mt19937 rng (3);
    // Empty, one byte, three zeros, then random blocks of 16, 300 and 5000 bytes.
    std::vector<std::vector<char>> hostile { {}, { 'x' }, std::vector<char> (3, 0) };
    for (int n : { 16, 300, 5000 })
    {
        std::vector<char> bytes (static_cast<size_t> (n));
        for (auto& b : bytes)
            b = static_cast<char> (rng());
        hostile.push_back (bytes);
    }
    for (const auto& bytes : hostile)
    {
        SCOPED_TRACE (bytes.size());
        EXPECT_NE (plugin->setState (bytes), kResultOk);
        ASSERT_EQ (plugin->getState (after), kResultOk);
        // Each refused stream must leave the saved state byte for byte as it was, so nothing is
        // applied in part.
        EXPECT_EQ (after, before);
    }
}
