// SPDX-License-Identifier: GPL-3.0-or-later
// Counts global operator new calls made on the arming thread while armed, so tests can prove a path
// does not allocate. Other threads (a background update check, the host's own threads) are not counted.
#pragma once

#include <atomic>
#include <cstddef>

namespace morl3test
{
namespace detail
{
inline thread_local int tArmedCounters = 0;
inline thread_local long tAllocations = 0;
inline thread_local long tDeallocations = 0;
} // namespace detail

/** Arms counting on construction; stop() disarms and returns the allocations this thread made meanwhile.
    Use it on the thread that runs the code under test; stop() on that same thread. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept
        : mStartNew (detail::tAllocations)
        , mStartDelete (detail::tDeallocations)
    {
        ++detail::tArmedCounters;
    }
    ~AllocationCounter() { stop(); }
    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    /// Disarms (once) and returns the number of allocations since construction.
    long stop() noexcept
    {
        if (!mStopped)
        {
            mStopped = true;
            --detail::tArmedCounters;
            mNew = detail::tAllocations - mStartNew;
            mDelete = detail::tDeallocations - mStartDelete;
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
