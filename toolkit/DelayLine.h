// SPDX-License-Identifier: GPL-3.0-or-later
// A delay of whole samples for one channel: a ring buffer sized by prepare(), for dry paths that must
// match a latency.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace DSPToolkit
{
template <typename T> class DelayLine
{
public:
    static_assert (std::is_floating_point_v<T>);

    DelayLine() = default;
    DelayLine (const DelayLine&) = delete;
    DelayLine& operator= (const DelayLine&) = delete;

    /// [setup] Delay in samples (a negative length counts as 0, which passes the input through); allocates,
    /// then clears the line.
    void prepare (int lengthSamples)
    {
        mLine.assign (static_cast<std::size_t> (std::max (lengthSamples, 0)), T (0));
        mPos = 0;
    }
    /// [any, rt-safe] Silence in the line; the length stays.
    void reset() noexcept { std::fill (mLine.begin(), mLine.end(), T (0)); }

    /// Writes `numFrames` inputs and, unless `out` is null, the samples they push out to `out`, which may
    /// be `in`.
    void process (const T* in, T* out, int numFrames) noexcept;
    /// Only feeds the line, so that output taken from it later continues the signal without a gap.
    void push (const T* in, int numFrames) noexcept { process (in, nullptr, numFrames); }

private:
    std::vector<T> mLine;
    std::size_t mPos = 0;
};

template <typename T> void DelayLine<T>::process (const T* in, T* out, int numFrames) noexcept
{
    assert (numFrames >= 0);
    const std::size_t length = mLine.size();
    if (length == 0)
    {
        if (out != nullptr && out != in)
            std::copy (in, in + numFrames, out);
        return;
    }
    std::size_t pos = mPos;
    for (int i = 0; i < numFrames; ++i)
    {
        const T delayed = mLine[pos];
        mLine[pos] = in[i];
        pos = pos + 1 == length ? 0 : pos + 1;
        if (out != nullptr)
            out[i] = delayed;
    }
    mPos = pos;
}
} // namespace DSPToolkit
