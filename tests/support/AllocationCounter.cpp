// SPDX-License-Identifier: GPL-3.0-or-later
// Replacement global allocation functions that feed AllocationCounter.
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// The counters are thread_local, so only allocations made on a thread holding an armed
// AllocationCounter are counted.
void count (long& counter) noexcept
{
    if (morl3test::detail::tArmedCounters > 0)
        ++counter;
}

// An alignment of 0 means the default. A size of 0 becomes 1 so that each call still gets its own
// block. For larger alignments aligned_alloc is given the size rounded up to a multiple of the
// alignment: size 10 at alignment 64 asks for 64.
void* allocate (std::size_t size, std::size_t alignment)
{
    count (morl3test::detail::tAllocations);
    if (size == 0)
        size = 1;
    void* p = alignment > alignof (std::max_align_t)
        ? std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment)
        : std::malloc (size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

// Only non-null pointers are counted. free takes blocks from both malloc and aligned_alloc.
void release (void* p) noexcept
{
    if (p != nullptr)
        count (morl3test::detail::tDeallocations);
    std::free (p);
}
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size, 0);
}
void* operator new[] (std::size_t size)
{
    return allocate (size, 0);
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocate (size, static_cast<std::size_t> (a));
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocate (size, static_cast<std::size_t> (a));
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn the bad_alloc from allocate into nullptr.
    try
    {
        return allocate (size, 0);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size, 0);
    }
    catch (...)
    {
        return nullptr;
    }
}
// Every delete form goes to release; the size and the alignment are ignored because free needs
// neither.
void operator delete (void* p) noexcept
{
    release (p);
}
void operator delete[] (void* p) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}
