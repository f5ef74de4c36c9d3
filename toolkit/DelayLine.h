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
    if (numFrames <= 0)
        return;
    const std::size_t length = mLine.size();
    if (length == 0)
    {
        if (out != nullptr && out != in)
            std::copy (in, in + numFrames, out);
        return;
    }
    std::size_t pos = mPos;
    const std::size_t total = static_cast<std::size_t> (numFrames);
    if (total >= length)
    {
        // The line's samples leave first, then the block's own but its last `length`, which stay: moved as
        // blocks, with the line in order from its start afterwards.
        std::rotate (mLine.begin(), mLine.begin() + static_cast<std::ptrdiff_t> (pos), mLine.end());
        T* const line = mLine.data();
        const std::size_t leaving = total - length;
        if (out == in)
        {
            std::swap_ranges (line, line + length, out + leaving);
            std::rotate (out, out + leaving, out + total);
        }
        else
        {
            if (out != nullptr)
            {
                std::copy (line, line + length, out);
                std::copy (in, in + leaving, out + length);
            }
            std::copy (in + leaving, in + total, line);
        }
        mPos = 0;
        return;
    }
    // A block shorter than the line: one stretch up to the end of the ring and one from its start.
    for (std::size_t done = 0; done < total;)
    {
        const std::size_t n = std::min (total - done, length - pos);
        T* const line = mLine.data() + pos;
        if (out == in)
            std::swap_ranges (line, line + n, out + done);
        else
        {
            if (out != nullptr)
                std::copy (line, line + n, out + done);
            std::copy (in + done, in + done + n, line);
        }
        done += n;
        pos = pos + n == length ? 0 : pos + n;
    }
    mPos = pos;
}
} // namespace DSPToolkit
