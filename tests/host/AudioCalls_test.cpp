// SPDX-License-Identifier: GPL-3.0-or-later
// What the bundle's audio calls do at the transitions a host makes: no BJT circuit settles its bias point
// inside process() or setProcessing(), whichever way the drive reaches the model; the set-up calls do.
#include "BundleRig.h"
#include "CaseName.h"

#include <ostream>

using namespace morl3host;
using namespace morl3host::rig;
using Steinberg::kResultOk;

namespace
{
// Frames per process call, also given to prepare as the largest block.
constexpr int kBlock = 64;

/// Settles the module's BJT circuits have run so far.
unsigned long settles()
{
    using Count = unsigned long (*)();
    // The counter is module-wide and grows across every test in the program, so callers compare
    // differences, never absolute values.
    auto count = reinterpret_cast<Count> (sharedModule()->symbol ("morl3TestBjtSettles"));
    EXPECT_NE (count, nullptr);
    // A missing symbol fails the test through EXPECT_NE and then reads as 0, so the comparisons
    // below still run.
    return count != nullptr ? count() : 0;
}

double driveModeValue (int mode) // 0 TUBE … 3 BJT, normalised
{
    // Maps a mode index onto the normalised range: 0 gives 0.0, 3 gives 1.0, 1 gives about 0.333.
    return mode / 3.0;
}

/// A few blocks of a sine with the changes in the first.
void runBlocks (Plugin& plugin, ProcessBuffers& buffers, ParameterChanges* changes, int blocks = 4)
{
    for (int b = 0; b < blocks; ++b)
    {
        // Each block starts at frame b * kBlock, so the sine runs on without a jump between
        // blocks.
        fillSine (buffers, kBlock, 64.0, b * kBlock);
        // Only the first block carries the changes. An ASSERT failing here returns from this
        // helper only; the calling test carries on.
        ASSERT_EQ (plugin.process (buffers, kBlock, b == 0 ? changes : nullptr), kResultOk);
        ASSERT_TRUE (outputsFinite (buffers, kBlock));
    }
}

void setDrive (Plugin& plugin, ProcessBuffers& buffers, bool on, int mode)
{
    ParameterChanges changes;
    // Both changes sit at sample offset 0 of the first block, so they take effect together.
    changes.add (kDriveActive, 0, on ? 1.0 : 0.0);
    changes.add (kDriveMode, 0, driveModeValue (mode));
    runBlocks (plugin, buffers, &changes);
}

// Each value is a sequence of host calls made once the drive has reached its start state.
enum class Transition
{
    selectBjt,
    driveOnInBjt,
    bjtToTubeAndBack,
    transportRestart,
    transportRestartWithDriveOff,
};

struct TransitionCase
{
    Transition transition;
    double sampleRate;
};

// Gives each case a readable name in gtest output, built from the transition and the rate.
void PrintTo (const TransitionCase& c, std::ostream* os)
{
    switch (c.transition)
    {
    case Transition::selectBjt:
        *os << "selecting the BJT model";
        break;
    case Transition::driveOnInBjt:
        *os << "switching the drive on in BJT";
        break;
    case Transition::bjtToTubeAndBack:
        *os << "BJT to TUBE and back";
        break;
    case Transition::transportRestart:
        *os << "transport restart in BJT";
        break;
    case Transition::transportRestartWithDriveOff:
        *os << "transport restart, then the drive on in BJT";
        break;
    }
    *os << " at " << c.sampleRate << " Hz";
}

class BundleAudioCalls : public ::testing::TestWithParam<TransitionCase>
{
};
} // namespace

TEST_P (BundleAudioCalls, RunNoBiasPointSettling)
{
    const auto& c = GetParam();
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    // Set-up happens before the baseline, so the settles prepare pays for are not counted.
    ASSERT_EQ (plugin->prepare (2, c.sampleRate, kBlock), kResultOk);
    ProcessBuffers buffers (vst::kSample32, 2, 2, kBlock);
    // Where each transition starts from: the drive on in TUBE, or on in BJT, or off in BJT.
    const bool startsInBjt = c.transition != Transition::selectBjt;
    // driveOnInBjt and transportRestartWithDriveOff start with the drive off in BJT, selectBjt
    // starts with it on in TUBE, and the other two start on in BJT.
    const bool startsOn = c.transition != Transition::driveOnInBjt
        && c.transition != Transition::transportRestartWithDriveOff;
    setDrive (*plugin, buffers, startsOn, startsInBjt ? 3 : 0);
    // Read after the start state is reached, so only the transition's own calls can move the
    // count.
    const unsigned long before = settles();

    switch (c.transition)
    {
    case Transition::selectBjt:
        setDrive (*plugin, buffers, true, 3);
        break;
    case Transition::driveOnInBjt:
        setDrive (*plugin, buffers, true, 3);
        // Off and on again, so turning the drive back on in BJT is covered as well as the first
        // switch.
        setDrive (*plugin, buffers, false, 3);
        setDrive (*plugin, buffers, true, 3);
        break;
    case Transition::bjtToTubeAndBack:
        setDrive (*plugin, buffers, true, 0);
        setDrive (*plugin, buffers, true, 3);
        break;
    case Transition::transportRestart:
        // Three stop-and-start cycles, each followed by blocks without any parameter change.
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_EQ (plugin->setProcessing (false), kResultOk);
            ASSERT_EQ (plugin->setProcessing (true), kResultOk);
            runBlocks (*plugin, buffers, nullptr);
        }
        break;
    case Transition::transportRestartWithDriveOff:
        ASSERT_EQ (plugin->setProcessing (false), kResultOk);
        ASSERT_EQ (plugin->setProcessing (true), kResultOk);
        setDrive (*plugin, buffers, true, 3);
        break;
    }
    // Any settle during the transition's process or setProcessing calls shows up as a difference
    // here.
    EXPECT_EQ (settles(), before);
}

INSTANTIATE_TEST_SUITE_P (Transitions, BundleAudioCalls,
    ::testing::Values (TransitionCase { Transition::selectBjt, 48000.0 },
        TransitionCase { Transition::selectBjt, 192000.0 },
        TransitionCase { Transition::driveOnInBjt, 48000.0 },
        TransitionCase { Transition::driveOnInBjt, 192000.0 },
        TransitionCase { Transition::bjtToTubeAndBack, 192000.0 },
        TransitionCase { Transition::transportRestart, 48000.0 },
        TransitionCase { Transition::transportRestart, 192000.0 },
        TransitionCase { Transition::transportRestartWithDriveOff, 96000.0 }),
    morl3test::CaseName {});

// Counts settles across the set-up path: a first prepare, the same rate again, then a new rate.
TEST (BundleSetupCalls, SettleTheCircuitsForANewRateOnlyThere)
{
    auto plugin = makePlugin();
    ASSERT_NE (plugin, nullptr);
    const unsigned long atStart = settles();
    ASSERT_EQ (plugin->prepare (2, 48000.0, kBlock), kResultOk);
    const unsigned long firstSetup = settles();
    // The two-channel prepare settles twice, once per channel's circuit.
    EXPECT_EQ (firstSetup - atStart, 2u) << "one settle for each channel's circuit";

    ProcessBuffers buffers (vst::kSample32, 2, 2, kBlock);
    setDrive (*plugin, buffers, true, 3);
    ASSERT_EQ (plugin->setProcessing (false), kResultOk);
    ASSERT_EQ (plugin->setActive (false), kResultOk);
    // The same rate with a larger block size must leave the settled circuits untouched.
    ASSERT_EQ (plugin->setupProcessing (48000.0, 2 * kBlock), kResultOk);
    EXPECT_EQ (settles(), firstSetup) << "the same rate keeps the settled circuits";
    ASSERT_EQ (plugin->setupProcessing (96000.0, kBlock), kResultOk);
    // A new rate costs two more settles, paid inside setupProcessing itself.
    EXPECT_EQ (settles() - firstSetup, 2u);
    ASSERT_EQ (plugin->setActive (true), kResultOk);
    ASSERT_EQ (plugin->setProcessing (true), kResultOk);
    // Baseline after reactivation; switching the drive on afterwards must add nothing.
    const unsigned long newRate = settles();
    setDrive (*plugin, buffers, true, 3);
    EXPECT_EQ (settles(), newRate);
}
