// SPDX-License-Identifier: GPL-3.0-or-later
// The audio thread against the main thread: processing while the other side reads meters, rings and
// results, takes the analyser counter and starts and evaluates measurements. Meant for ThreadSanitizer.
#include "ChainRig.h"

#include "plugin/MeasurementAssistant.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace BrisvaleAudio;
using namespace morl3test;

// The assertions only show that values came back finite and that measurements completed. Data
// races are left for ThreadSanitizer to report while both threads run.
TEST (AudioAndMainThreads, ShareMetersRingsAndMeasurementsWithoutARace)
{
    auto rig = makeRig (48000.0, 256);
    rig->set (kCompressorActive, 1.0);
    rig->set (kCompThreshold, -20.0);
    rig->set (kExpanderActive, 1.0);
    rig->set (kDriveActive, 1.0);
    // Set by the audio thread when it finishes, which ends the main thread's polling loop.
    std::atomic<bool> done { false };

    std::thread audio (
        [&]
        {
            auto x = noise (256 * 8, 3), y = x;
            for (int block = 0; block < 3000; ++block)
            {
                // The last argument cycles through 1 to 256 as block advances.
                rig->block (x, y, (block % 8) * 256, 1 + block % 256);
                // Drive mode steps through 0 to 3, changing every 300 blocks.
                rig->set (kDriveMode, block / 300 % 4); // as the host would, between blocks
            }
            done = true;
        });

    double seen = 0;
    int evaluated = 0;
    while (!done)
    {
        // A measurement is re-armed only once the audio side has cleared its flag. The plain
        // fields are written before the release store, so an acquire load of the flag on the audio
        // side sees them.
        if (!rig->mShared.gainStaging.measuring.load (std::memory_order_acquire))
        {
            rig->mShared.gainStaging.ready = false;
            rig->mShared.gainStaging.maxPeak = 0.0f;
            rig->mShared.gainStaging.maxRMS = 0.0f;
            // Starting a few ticks short of the window ends each measurement quickly.
            rig->mShared.gainStaging.ticks = kMeasurementWindow.ticks - 5; // short windows: many evaluations
            rig->mShared.gainStaging.measuring.store (true, std::memory_order_release);
        }
        if (!rig->mShared.autoMatch.measuring.load (std::memory_order_acquire))
        {
            rig->mShared.autoMatch.ready = false;
            rig->mShared.autoMatch.ticks = kMeasurementWindow.ticks - 7;
            rig->mShared.autoMatch.reset = true;
            rig->mShared.autoMatch.measuring.store (true, std::memory_order_release);
        }
        rig->OnIdle();
        // Adds one for each measurement whose ready flag is set.
        evaluated += rig->mShared.gainStaging.ready.load() + rig->mShared.autoMatch.ready.load();
        for (int c = 0; c < 2; ++c)
        {
            seen += rig->mShared.inputPeak[c].load (std::memory_order_relaxed)
                + rig->mShared.outputRMS[c].load (std::memory_order_relaxed)
                + rig->mShared.compressorGain[c].load (std::memory_order_relaxed)
                + rig->mShared.expanderGain[c].load (std::memory_order_relaxed);
            const auto& ring = rig->mShared.analyserBuffers[c];
            const std::size_t count = ring.count.load (std::memory_order_acquire);
            const std::size_t head = ring.head.load (std::memory_order_acquire);
            // Reads every 64th sample of the filled part, starting at head and wrapping at the
            // capacity.
            for (std::size_t k = 0; k < count; k += 64)
                seen += ring.data[(head + k) % ring.capacity].load (std::memory_order_relaxed);
        }
        // Takes the counter with an atomic exchange once it reaches 1024, so samples the audio
        // thread adds in between are not lost to a separate load and store.
        if (rig->mShared.analyserNewSamples.load (std::memory_order_acquire) >= 1024)
            rig->mShared.analyserNewSamples.exchange (0, std::memory_order_acq_rel);
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_TRUE (std::isfinite (seen));
    EXPECT_GT (evaluated, 0);
}
