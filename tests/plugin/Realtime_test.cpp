// SPDX-License-Identifier: GPL-3.0-or-later
// No allocation on the audio path, in-process: once the instance's background update check has ended, no
// other thread allocates while the counter is armed, so every count is the audio path's own.
#include "AllocationCounter.h"
#include "ChainRig.h"

#include "services/UpdateCheck.h"

#include <gtest/gtest.h>

#include <random>

using namespace BrisvaleAudio;
using namespace morl3test;

TEST (AudioPath, ThousandsOfBlocksWithParameterChangesModeSwitchesAndResetsAllocateNothing)
{
    auto rig = makeRig (48000.0, 512);
    BrisvaleAudio::detail::cancelPendingUpdateCheck();
    auto x = noise (512, 4), y = x;
    std::mt19937 rng (8);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::uniform_int_distribution<int> frames (0, 512);
    rig->block (x, y, 0, 512);

    AllocationCounter counter;
    for (int block = 0; block < 5000; ++block)
    {
        for (int p = 0; p < kNumParams; ++p)
            if (unit (rng) < 0.2)
                rig->GetParam (p)->SetNormalized (unit (rng));
        rig->set (kDriveActive, unit (rng) < 0.8 ? 1.0 : 0.0);
        rig->set (kDriveMode, static_cast<int> (unit (rng) * 4));
        rig->connect (1 + block % 2, 1 + block % 2);
        rig->block (x, y, 0, frames (rng));
        if (block % 1000 == 999)
            rig->OnReset(); // the host stopping processing at the same setup
    }
    EXPECT_EQ (counter.stop(), 0);
}
