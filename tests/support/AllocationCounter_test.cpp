// SPDX-License-Identifier: GPL-3.0-or-later
// The counter must see allocations while armed and nothing after stop(); every no-allocation test relies on
// it.
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using morl3test::AllocationCounter;

TEST (AllocationCounter, CountsAllocationsWhileArmedAndNoneAfterStop)
{
    AllocationCounter counter;
    auto p = std::make_unique<int> (3);
    std::vector<double> v (100);
    const auto seen = counter.stop();
    auto later = std::make_unique<int> (4);
    EXPECT_EQ (seen, 2);
    EXPECT_EQ (counter.stop(), 2);
    EXPECT_EQ (*p + *later + static_cast<int> (v.size()), 107);
}

TEST (AllocationCounter, SeesNothingOnAnAllocationFreePath)
{
    std::vector<double> v (64, 1.0);
    AllocationCounter counter;
    double sum = 0;
    for (auto x : v)
        sum += x;
    EXPECT_EQ (counter.stop(), 0);
    EXPECT_EQ (sum, 64.0);
}

TEST (AllocationCounter, IgnoresAllocationsOfOtherThreads)
{
    AllocationCounter counter;
    std::thread other (
        []
        {
            auto p = std::make_unique<std::vector<int>> (1000);
            (void)p;
        });
    other.join();
    const auto seen = counter.stop();
    EXPECT_LE (seen, 1); // at most the thread's own start-up state, allocated by this thread
}
