// SPDX-License-Identifier: GPL-3.0-or-later
// Flush-to-zero and denormals-are-zero for one audio callback; the old mode comes back at scope end.
#pragma once

#include <xmmintrin.h>

namespace iplug
{
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() noexcept
        : mSaved (_mm_getcsr())
    {
        _mm_setcsr (mSaved | kFtzDaz);
    }
    ~ScopedFlushDenormals() { _mm_setcsr (mSaved); }
    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

private:
    static constexpr unsigned kFtzDaz = 0x8040; // FTZ (bit 15) | DAZ (bit 6)
    unsigned mSaved;
};
} // namespace iplug
