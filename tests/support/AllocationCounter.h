// SPDX-License-Identifier: GPL-3.0-or-later
// Counts global operator new calls while armed, so tests can prove a path does not allocate.
#pragma once

#include <atomic>
#include <cstddef>

namespace morl3test
{
namespace detail
{
    inline std::atomic<int> gArmedCounters { 0 };
    inline std::atomic<long> gAllocations { 0 };
    inline std::atomic<long> gDeallocations { 0 };
}

/** Arms counting on construction; stop() disarms and returns the allocations seen meanwhile (all threads). */
class AllocationCounter
{
public:
    AllocationCounter() noexcept
        : mStartNew (detail::gAllocations.load()), mStartDelete (detail::gDeallocations.load())
    {
        detail::gArmedCounters.fetch_add (1);
    }
    ~AllocationCounter() { stop(); }
    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    /// Disarms (once) and returns the number of allocations since construction.
    long stop() noexcept
    {
        if (! mStopped)
        {
            mStopped = true;
            detail::gArmedCounters.fetch_sub (1);
            mNew = detail::gAllocations.load() - mStartNew;
            mDelete = detail::gDeallocations.load() - mStartDelete;
        }
        return mNew;
    }
    /// Deallocations seen between construction and stop().
    long deallocations() const noexcept { return mDelete; }

private:
    long mStartNew, mStartDelete, mNew = 0, mDelete = 0;
    bool mStopped = false;
};
} // namespace morl3test
