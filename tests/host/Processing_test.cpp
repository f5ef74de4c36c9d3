// SPDX-License-Identifier: GPL-3.0-or-later
// How the bundle processes audio when driven like a host: flushes, silence, block sizes, sample sizes and
// rates, in-place and out-of-place buffers, and no allocation in process().
#include "AllocationCounter.h"
#include "BundleRig.h"
#include "CaseName.h"
#include "Signals.h"
#include "VstCaseNames.h"

#include <algorithm>
#include <numeric>

using namespace morl3host;
using namespace morl3host::rig;
using Steinberg::kResultOk;

using morl3test::seededNoise;

namespace
{
/// Processes frames of the buffers' input in one call per entry of sizes, collecting channel 0..n output.
std::vector<std::vector<double>> runInChunks (Plugin& plugin, ProcessBuffers& buffers,
    const std::vector<double>& left, const std::vector<double>& right, const std::vector<int>& sizes,
    ParameterChanges* firstChanges)
{
    // There is one output vector per output channel, and each one grows by every chunk's frame
    // count, so together they hold the whole run in order.
    std::vector<std::vector<double>> out (static_cast<size_t> (buffers.outputChannels()));
    // at is the offset into left and right of the current chunk's first frame. The sizes must not
    // sum past the length of the inputs; the callers pass exact totals.
    size_t at = 0;
    bool first = true;
    for (int size : sizes)
    {
        // Each chunk is written at the start of the buffers, frames 0 to size-1. The right input
        // is used only when the buffers have more than one input channel.
        for (int i = 0; i < size; ++i)
        {
            buffers.setInput (0, i, left[at + static_cast<size_t> (i)]);
            if (buffers.inputChannels() > 1)
                buffers.setInput (1, i, right[at + static_cast<size_t> (i)]);
        }
        // Only the first call receives firstChanges, and later chunks get none. A size of 0 still
        // makes a process call, which acts as a flush.
        EXPECT_EQ (plugin.process (buffers, size, first ? firstChanges : nullptr), kResultOk);
        first = false;
        for (int c = 0; c < buffers.outputChannels(); ++c)
            for (int i = 0; i < size; ++i)
                out[static_cast<size_t> (c)].push_back (buffers.output (c, i));
        at += static_cast<size_t> (size);
    }
    return out;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Zero-frame calls carry parameter changes

enum class FlushBuffers
{
    // A zero-frame call whose input and output bus counts are zero and whose bus pointers are
    // null.
    noBuses,
    // Buses that claim two channels while their channel pointers are null, because nullBus is
    // zero-initialised apart from numChannels.
    nullChannelPointers,
    // The regular 512-frame buffers passed with a frame count of zero.
    validBuffers
};

// GoogleTest calls this to print the parameter readably in test names and failure messages.
static void PrintTo (FlushBuffers b, std::ostream* os)
{
    switch (b)
    {
    case FlushBuffers::noBuses:
        *os << "no buses";
        break;
    case FlushBuffers::nullChannelPointers:
        *os << "null channel pointers";
        break;
    case FlushBuffers::validBuffers:
        *os << "valid buffers";
        break;
    }
}

class BundleParameterFlush : public ::testing::TestWithParam<FlushBuffers>
{
};

TEST_P (BundleParameterFlush, ZeroFrameCallAppliesTheChangesItCarries)
{
    auto flushed = makePlugin();
    auto reference = makePlugin();
    ASSERT_TRUE (flushed && reference);
    ASSERT_EQ (flushed->prepare (2, 48000.0, 512), kResultOk);
    ASSERT_EQ (reference->prepare (2, 48000.0, 512), kResultOk);

    // The reference gets the same values in a block of audio.
    ParameterChanges changes;
    changes.add (kOutputGain, 0, 1.0);
    changes.add (kBypass, 0, 1.0);
    ProcessBuffers buffers (vst::kSample32, 2, 2, 512);
    // The reference applies gain 1.0 and bypass on during an ordinary 512-frame block.
    ASSERT_EQ (reference->process (buffers, 512, &changes), kResultOk);

    vst::AudioBusBuffers nullBus {};
    nullBus.numChannels = 2;
    // The same changes are carried by a ProcessData with zero frames, and the switch below then
    // changes its buses.
    vst::ProcessData data = buffers.data (0, &changes);
    switch (GetParam())
    {
    case FlushBuffers::noBuses:
        data.numInputs = data.numOutputs = 0;
        data.inputs = data.outputs = nullptr;
        break;
    case FlushBuffers::nullChannelPointers:
        data.inputs = data.outputs = &nullBus;
        break;
    case FlushBuffers::validBuffers:
        break;
    }
    ASSERT_EQ (flushed->process (data), kResultOk);
    std::vector<char> flushedState, referenceState;
    ASSERT_EQ (flushed->getState (flushedState), kResultOk);
    ASSERT_EQ (reference->getState (referenceState), kResultOk);
    // Equal saved states show that the zero-frame call applied the changes just as the full block
    // did.
    EXPECT_EQ (flushedState, referenceState);

    // Bypass is on from the next block: the input comes out delayed by the latency.
    fillSine (buffers, 512);
    ASSERT_EQ (flushed->process (buffers, 512), kResultOk);
    // Frames before kLatency come from the delay line, so only the frames after it are compared.
    // Equality is exact, since bypass passes samples through unchanged.
    for (int c = 0; c < 2; ++c)
        for (int i = kLatency; i < 512; ++i)
            ASSERT_EQ (buffers.output (c, i), buffers.input (c, i - kLatency))
                << "channel " << c << ", frame " << i;
}

INSTANTIATE_TEST_SUITE_P (Cases, BundleParameterFlush,
    ::testing::Values (FlushBuffers::noBuses, FlushBuffers::nullChannelPointers, FlushBuffers::validBuffers),
    morl3test::CaseName {});

// Each queue holds several points, and only the last value of each may be applied: gain ends at
// 1.0 (at offset 511) and drive mode at 2/3 (at offset 300). The reference receives just those
// final values.
TEST (BundleParameterFlush, LastPointOfEachQueueIsTheValueOfTheBlock)
{
    auto plugin = makePlugin();
    auto reference = makePlugin();
    ASSERT_TRUE (plugin && reference);
    ASSERT_EQ (plugin->prepare (2, 48000.0, 512), kResultOk);
    ASSERT_EQ (reference->prepare (2, 48000.0, 512), kResultOk);
    ProcessBuffers buffers (vst::kSample32, 2, 2, 512);
    ParameterChanges last;
    last.add (kOutputGain, 0, 1.0);
    last.add (kDriveMode, 0, 2.0 / 3.0);
    ASSERT_EQ (reference->process (buffers, 512, &last), kResultOk);

    ParameterChanges ramps;
    ramps.add (kOutputGain, 0, 0.0);
    ramps.add (kOutputGain, 100, 0.25);
    ramps.add (kOutputGain, 511, 1.0);
    ramps.add (kDriveMode, 0, 1.0);
    ramps.add (kDriveMode, 300, 2.0 / 3.0);
    ASSERT_EQ (plugin->process (buffers, 512, &ramps), kResultOk);
    std::vector<char> state, referenceState;
    ASSERT_EQ (plugin->getState (state), kResultOk);
    ASSERT_EQ (reference->getState (referenceState), kResultOk);
    EXPECT_EQ (state, referenceState);
}

// ---------------------------------------------------------------------------------------------------------
// Silence flags

class BundleSilenceFlags : public ::testing::TestWithParam<Steinberg::uint64>
{
};

TEST_P (BundleSilenceFlags, ProcessingSucceedsAndOutputFlagsAreNeverFalse)
{
    // Bit c of the parameter marks input channel c as silent.
    const auto inputFlags = GetParam();
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->prepare (2, 48000.0, 256), kResultOk);
    ProcessBuffers buffers (vst::kSample32, 2, 2, 256);
    // Blocks 0 to 2 are all silent, with both flags set (3). Blocks 3 to 5 carry a sine on
    // unflagged channels, and flagged channels are zeroed so the flags stay true. With parameter
    // 2, for example, channel 1 is zero and flagged while channel 0 plays.
    for (int block = 0; block < 6; ++block)
    {
        SCOPED_TRACE (block);
        // Silent for three blocks, then sound arrives on the channels not flagged.
        fillSine (buffers, 256, 64.0, block * 256L);
        for (int c = 0; c < 2; ++c)
            if (block < 3 || (inputFlags & (1u << c)) != 0)
                for (int i = 0; i < 256; ++i)
                    buffers.setInput (c, i, 0.0);
        buffers.inputBus().silenceFlags = block < 3 ? 3u : inputFlags;
        buffers.outputBus().silenceFlags = 0;
        // Output flags are cleared and outputs are pre-filled with 0.25, so output the plugin
        // leaves unwritten cannot pass the zero checks below.
        buffers.fillOutputs (0.25);
        ASSERT_EQ (plugin->process (buffers, 256), kResultOk);
        ASSERT_TRUE (outputsFinite (buffers, 256));
        for (int c = 0; c < 2; ++c)
        {
            // Any channel the plugin marks silent in its output flags must hold exact zeros.
            if ((buffers.outputBus().silenceFlags & (1u << c)) == 0)
                continue;
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (buffers.output (c, i), 0.0) << "channel " << c << " is flagged silent";
        }
        // During the silent start, output must be exactly zero whatever the flags say.
        if (block < 3)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ (buffers.output (c, i), 0.0)
                        << "silence in, from a fresh start, is silence out";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, BundleSilenceFlags, ::testing::Values (0u, 1u, 2u, 3u), morl3test::CaseName {});

// ---------------------------------------------------------------------------------------------------------
// Block sizes

TEST (BundleBlockSizes, OutputDoesNotDependOnHowTheHostSplitsBlocks)
{
    // Each split sums to 1024, which is asserted below, and the splits include a zero-length
    // chunk, single frames and odd sizes. Each split runs on a fresh plugin, and the first run
    // becomes the reference that the others are compared with.
    const std::vector<std::vector<int>> splits { { 1024 }, { 1, 7, 64, 511, 0, 3, 256, 182 }, { 512, 512 },
        { 13, 1, 1, 1009 } };
    const auto left = seededNoise (1024, 1, 0.5), right = seededNoise (1024, 2, 0.5);
    std::vector<std::vector<double>> whole;
    for (const auto& split : splits)
    {
        ASSERT_EQ (std::accumulate (split.begin(), split.end(), 0), 1024);
        auto plugin = makePlugin();
        ASSERT_NE (plugin, nullptr);
        // 64-bit processing keeps rounding small enough for the 1e-12 tolerance.
        ASSERT_EQ (plugin->prepare (2, 48000.0, 1024, vst::kSample64), kResultOk);
        ProcessBuffers buffers (vst::kSample64, 2, 2, 1024);
        ParameterChanges changes;
        addEveryStage (changes);
        const auto out = runInChunks (*plugin, buffers, left, right, split, &changes);
        if (whole.empty())
        {
            whole = out;
            continue;
        }
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < 1024; ++i)
                ASSERT_NEAR (out[c][i], whole[c][i], 1e-12)
                    << "split " << split.size() << ", channel " << c << ", frame " << i;
    }
}

// The second instance announces a maximum block of 64 but receives 1000 frames in one call, and
// its output must match an instance prepared for 1000.
TEST (BundleBlockSizes, BlockLongerThanTheAnnouncedMaximumIsProcessedInFull)
{
    const auto left = seededNoise (1000, 3, 0.5), right = seededNoise (1000, 4, 0.5);
    auto reference = makePlugin();
    auto oversized = makePlugin();
    ASSERT_TRUE (reference && oversized);
    ASSERT_EQ (reference->prepare (2, 48000.0, 1000, vst::kSample64), kResultOk);
    ASSERT_EQ (oversized->prepare (2, 48000.0, 64, vst::kSample64), kResultOk);
    ProcessBuffers big (vst::kSample64, 2, 2, 1000);
    ParameterChanges changes;
    addEveryStage (changes);
    // Both runs share the buffers `big`, which is fine because runInChunks rewrites the inputs
    // before each call.
    const auto expected = runInChunks (*reference, big, left, right, { 1000 }, &changes);
    const auto got = runInChunks (*oversized, big, left, right, { 1000 }, &changes);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 1000; ++i)
            ASSERT_NEAR (got[c][i], expected[c][i], 1e-12) << "channel " << c << ", frame " << i;
}

// ---------------------------------------------------------------------------------------------------------
// Sample sizes, channel counts and buffers

struct LayoutCase
{
    vst::SymbolicSampleSizes sampleSize;
    int channels;
};

void PrintTo (const LayoutCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString (c.sampleSize) << ", " << c.channels << " channels";
}

class BundleLayouts : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (BundleLayouts, ProcessesOutOfPlaceWithoutTouchingTheInputs)
{
    const auto& c = GetParam();
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    // EXPECT rather than ASSERT, so an unsupported sample size is reported while the test still
    // continues.
    EXPECT_EQ (plugin->processor()->canProcessSampleSize (c.sampleSize), kResultOk);
    ASSERT_EQ (plugin->prepare (c.channels, 48000.0, 512, c.sampleSize), kResultOk);
    ProcessBuffers buffers (c.sampleSize, c.channels, c.channels, 512);
    std::mt19937 rng (5);
    for (int block = 0; block < 8; ++block)
    {
        fillNoise (buffers, 512, rng);
        // The inputs are copied before processing so that the check after it can prove
        // out-of-place processing left them untouched.
        std::vector<double> before;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < 512; ++i)
                before.push_back (buffers.input (ch, i));
        ParameterChanges changes;
        // Changes are added only for block 0; later blocks pass an empty, non-null change list.
        if (block == 0)
            addEveryStage (changes);
        ASSERT_EQ (plugin->process (buffers, 512, &changes), kResultOk);
        ASSERT_TRUE (outputsFinite (buffers, 512));
        // The last channel must carry signal, with RMS above 1e-3.
        EXPECT_GT (outputRms (buffers, c.channels - 1, 0, 512), 1e-3);
        size_t k = 0;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffers.input (ch, i), before[k++]) << "input " << ch << " overwritten at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, BundleLayouts,
    ::testing::Values (LayoutCase { vst::kSample32, 1 }, LayoutCase { vst::kSample32, 2 },
        LayoutCase { vst::kSample64, 1 }, LayoutCase { vst::kSample64, 2 }),
    morl3test::CaseName {});

TEST (BundleLayouts, ThirtyTwoAndSixtyFourBitHostsHearTheSameSignal)
{
    const auto left = seededNoise (2048, 6, 0.5), right = seededNoise (2048, 7, 0.5);
    // results[0] holds the 32-bit run and results[1] the 64-bit run. The 1e-4 tolerance below
    // allows for float precision, unlike the 1e-12 used between 64-bit runs.
    std::vector<std::vector<double>> results[2];
    const vst::SymbolicSampleSizes sizes[] { vst::kSample32, vst::kSample64 };
    for (int s = 0; s < 2; ++s)
    {
        auto plugin = makePlugin();
        ASSERT_NE (plugin, nullptr);
        ASSERT_EQ (plugin->prepare (2, 48000.0, 512, sizes[s]), kResultOk);
        ProcessBuffers buffers (sizes[s], 2, 2, 512);
        ParameterChanges changes;
        addEveryStage (changes);
        results[s] = runInChunks (*plugin, buffers, left, right, { 512, 512, 512, 512 }, &changes);
    }
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 2048; ++i)
            ASSERT_NEAR (results[0][c][i], results[1][c][i], 1e-4) << "channel " << c << ", frame " << i;
}

TEST (BundleLayouts, InPlaceProcessingMatchesOutOfPlace)
{
    const auto left = seededNoise (512, 8, 0.5), right = seededNoise (512, 9, 0.5);
    auto outOfPlace = makePlugin();
    auto inPlace = makePlugin();
    ASSERT_TRUE (outOfPlace && inPlace);
    ASSERT_EQ (outOfPlace->prepare (2, 48000.0, 512, vst::kSample64), kResultOk);
    ASSERT_EQ (inPlace->prepare (2, 48000.0, 512, vst::kSample64), kResultOk);
    ParameterChanges changes;
    addEveryStage (changes);
    ProcessBuffers buffers (vst::kSample64, 2, 2, 512);
    const auto expected = runInChunks (*outOfPlace, buffers, left, right, { 512 }, &changes);

    std::vector<double> l = left, r = right;
    // Copies of the inputs that the in-place call overwrites with its output.
    double* channels[] { l.data(), r.data() };
    vst::AudioBusBuffers bus {};
    bus.numChannels = 2;
    bus.channelBuffers64 = channels;
    vst::ProcessData data = buffers.data (512, &changes);
    // A single bus is used as both input and output, so the plugin reads and writes the same
    // memory.
    data.inputs = data.outputs = &bus;
    ASSERT_EQ (inPlace->process (data), kResultOk);
    for (size_t i = 0; i < 512; ++i)
    {
        ASSERT_NEAR (l[i], expected[0][i], 1e-12) << i;
        ASSERT_NEAR (r[i], expected[1][i], 1e-12) << i;
    }
}

TEST (BundleLayouts, BypassPassesTheInputThroughDelayedByTheLatency)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->prepare (2, 48000.0, 256), kResultOk);
    ProcessBuffers buffers (vst::kSample32, 2, 2, 256);
    ParameterChanges changes;
    addEveryStage (changes);
    // Bypass is added after every other stage's change, so the final value of each queue leaves
    // bypass on.
    changes.add (kBypass, 0, 1.0);
    std::vector<double> inputs[2];
    for (int block = 0; block < 3; ++block)
    {
        fillSine (buffers, 256, 50.0, block * 256L);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                inputs[c].push_back (buffers.input (c, i));
        ASSERT_EQ (plugin->process (buffers, 256, block == 0 ? &changes : nullptr), kResultOk);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
            {
                // at indexes the concatenated input history; for example, frame i of block 1
                // compares with input 256 + i - kLatency, and a negative index means before the
                // start, where zero is expected.
                const long at = block * 256L + i - kLatency;
                const double expected = at < 0 ? 0.0 : inputs[c][static_cast<size_t> (at)];
                ASSERT_EQ (buffers.output (c, i), expected) << "channel " << c << ", frame " << at + kLatency;
            }
    }
}

class BundleProcessModes : public ::testing::TestWithParam<vst::ProcessModes>
{
};

TEST_P (BundleProcessModes, EveryModeIsSetUpAndProcessedWithAHostContext)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    // The setup is done step by step rather than through prepare, so that the process mode under
    // test reaches setupProcessing.
    ASSERT_EQ (plugin->setBusArrangements (2, 2), kResultOk);
    ASSERT_EQ (plugin->activateMainBuses (true), kResultOk);
    ASSERT_EQ (plugin->setupProcessing (48000.0, 256, vst::kSample32, GetParam()), kResultOk);
    ASSERT_EQ (plugin->setActive (true), kResultOk);
    ASSERT_EQ (plugin->setProcessing (true), kResultOk);
    ProcessBuffers buffers (vst::kSample32, 2, 2, 256);
    fillSine (buffers, 256);
    // A playing transport at 120 BPM in 4/4 at 48000 Hz, with its tempo and time signature flagged
    // valid.
    vst::ProcessContext context {};
    context.state = vst::ProcessContext::kPlaying | vst::ProcessContext::kTempoValid
        | vst::ProcessContext::kTimeSigValid;
    context.sampleRate = 48000.0;
    context.tempo = 120.0;
    context.timeSigNumerator = context.timeSigDenominator = 4;
    ParameterChanges outputChanges;
    // The call has 256 frames, no input changes, a collection for output changes, and the context.
    auto data = buffers.data (256, nullptr, &outputChanges, &context);
    // The ProcessData mode is set to the same mode that was passed to setupProcessing.
    data.processMode = GetParam();
    ASSERT_EQ (plugin->process (data), kResultOk);
    EXPECT_TRUE (outputsFinite (buffers, 256));
    // The RMS is measured from frame 64 on, leaving out the start of the block.
    EXPECT_GT (outputRms (buffers, 0, 64, 256), 0.1);
}

INSTANTIATE_TEST_SUITE_P (Modes, BundleProcessModes,
    ::testing::Values (vst::kRealtime, vst::kPrefetch, vst::kOffline), morl3test::CaseName {});

// ---------------------------------------------------------------------------------------------------------
// Sample rates

class BundleSampleRates : public ::testing::TestWithParam<double>
{
};

TEST_P (BundleSampleRates, EveryStageStaysFiniteAndBounded)
{
    const double rate = GetParam();
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->prepare (2, rate, 256), kResultOk);
    // The reported latency is the same number of samples at every rate.
    EXPECT_EQ (plugin->processor()->getLatencySamples(), static_cast<Steinberg::uint32> (kLatency));
    ProcessBuffers buffers (vst::kSample32, 2, 2, 256);
    ParameterChanges changes;
    addEveryStage (changes);
    changes.add (kBand1Freq, 0, 1.0); // 20 kHz: above the Nyquist frequency at the low rates
    changes.add (kBand1Gain, 0, 1.0);
    std::mt19937 rng (10);
    // 24 blocks of noise. Each output sample must be finite and below 100 in magnitude, and the
    // changes are applied only in block 0.
    for (int block = 0; block < 24; ++block)
    {
        fillNoise (buffers, 256, rng);
        ASSERT_EQ (plugin->process (buffers, 256, block == 0 ? &changes : nullptr), kResultOk);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
            {
                const double x = buffers.output (c, i);
                ASSERT_TRUE (std::isfinite (x)) << "block " << block << ", frame " << i;
                ASSERT_LT (std::abs (x), 100.0) << "block " << block << ", frame " << i;
            }
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, BundleSampleRates,
    ::testing::Values (8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0,
        176400.0, 192000.0, 352800.0, 384000.0),
    morl3test::CaseName {});

// ---------------------------------------------------------------------------------------------------------
// No allocation on the audio thread

class BundleRealtime : public ::testing::TestWithParam<vst::SymbolicSampleSizes>
{
};

TEST_P (BundleRealtime, ProcessDoesNotAllocateOnceRunning)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->prepare (2, 48000.0, 512, GetParam()), kResultOk);
    ProcessBuffers buffers (GetParam(), 2, 2, 512);
    std::mt19937 rng (12);
    ParameterChanges changes;
    addEveryStage (changes);
    fillNoise (buffers, 512, rng);
    // This first block runs before counting starts; the counter covers only what follows.
    ASSERT_EQ (plugin->process (buffers, 512, &changes), kResultOk); // the first block may build the chain

    morl3test::AllocationCounter counter;
    for (int block = 0; block < 40; ++block)
    {
        // When block % 3 == 0 the call has zero frames: blocks 0, 3, 6 and so on.
        const int frames = block % 3 == 0 ? 0 : 512; // every third call a parameter flush
        changes.clear();
        changes.add (kOutputGain, 0, (block % 10) / 10.0);
        // The offset is block % 512 in audio blocks (block 4 gives 4) and 0 in flushes. The values
        // change from block to block, so each call has real updates to apply.
        changes.add (kBand1Gain, frames > 0 ? block % frames : 0, (block % 7) / 7.0);
        changes.add (kCompThreshold, 0, (block % 5) / 5.0);
        // The result is not checked here; the test measures only allocations.
        plugin->process (buffers, frames, &changes);
    }
    // Returns the number of allocations made between the counter's construction and this call.
    const auto allocations = counter.stop();
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (outputsFinite (buffers, 512));
}

INSTANTIATE_TEST_SUITE_P (
    SampleSizes, BundleRealtime, ::testing::Values (vst::kSample32, vst::kSample64), morl3test::CaseName {});

TEST (BundleRealtime, RestartingProcessingWithTheSameSetupDoesNotAllocate)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->prepare (2, 48000.0, 512), kResultOk);
    ProcessBuffers buffers (vst::kSample32, 2, 2, 512);
    ParameterChanges changes;
    addEveryStage (changes);
    ASSERT_EQ (plugin->process (buffers, 512, &changes), kResultOk);

    // Hosts may stop and restart processing from the audio thread.
    morl3test::AllocationCounter counter;
    // Stopping and restarting processing, and the block after it, all fall inside the counted
    // window.
    plugin->processor()->setProcessing (false);
    plugin->processor()->setProcessing (true);
    plugin->process (buffers, 512);
    const auto allocations = counter.stop();
    EXPECT_EQ (allocations, 0);
}
