// SPDX-License-Identifier: GPL-3.0-or-later
// The delay line: delay by its length across block splits, in place, fed without output, reset and
// prepared again, and no allocation once prepared.
#include "AllocationCounter.h"
#include "CaseName.h"
#include "Signals.h"
#include "toolkit/DelayLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// Explicit instantiation compiles every member of the template for both precisions, so a member
// that fails to compile for float or double breaks the build even if no test calls it.
template class DSPToolkit::DelayLine<float>;
template class DSPToolkit::DelayLine<double>;

using morl3test::seededNoise;

namespace
{
using Delay = DSPToolkit::DelayLine<double>;
// One fixed seed gives every test the same noise, so a run and its reference always see identical
// input.
constexpr unsigned kSeed = 17;

/// The input delayed by `length` samples from silence: what any delay line of that length must give.
std::vector<double> delayedReference (const std::vector<double>& input, int length)
{
    // Starting from zeros leaves the first `length` outputs silent, as a line prepared from
    // silence must give them. For example, length 2 and input {a, b, c, d} give {0, 0, a, b]; a
    // length at or beyond the input size leaves everything zero. Callers pass a length of 0 or
    // more.
    std::vector<double> out (input.size(), 0.0);
    for (std::size_t i = static_cast<std::size_t> (length); i < input.size(); ++i)
        out[i] = input[i - static_cast<std::size_t> (length)];
    return out;
}

/// Runs `input` through `delay` out of place in blocks of the sizes given, repeated until it is used up.
std::vector<double> runInChunks (
    Delay& delay, const std::vector<double>& input, const std::vector<int>& sizes)
{
    // Filled with 7.0 rather than zero, so an output sample that process never wrote shows up as 7
    // instead of passing for delayed silence.
    std::vector<double> out (input.size(), 7.0);
    std::size_t start = 0;
    // The block sizes are taken in turn through k and cycled, and the last block is cut to what
    // remains. For example, 1000 samples in blocks of {7, 64} give fourteen pairs (994 samples),
    // then a final block of 6.
    for (std::size_t k = 0; start < input.size(); ++k)
    {
        const auto n = std::min (static_cast<std::size_t> (sizes[k % sizes.size()]), input.size() - start);
        delay.process (input.data() + start, out.data() + start, static_cast<int> (n));
        start += n;
    }
    return out;
}

// One parameterised case: the line length and the block sizes that runInChunks cycles through.
struct LengthCase
{
    int length;
    std::vector<int> blocks;
};

// Lets gtest print the case readably in failure messages instead of as raw bytes.
void PrintTo (const LengthCase& c, std::ostream* os)
{
    *os << c.length << " samples in blocks of";
    for (const int n : c.blocks)
        *os << " " << n;
}

class DelayLength : public ::testing::TestWithParam<LengthCase>
{
};
} // namespace

TEST_P (DelayLength, OutputIsTheInputDelayedByTheLengthWhateverTheBlockSplit)
{
    const auto& c = GetParam();
    const auto input = seededNoise (1000, kSeed);
    Delay delay;
    delay.prepare (c.length);
    // The reference clamps a negative length to 0, so the -5 case must pass the input straight
    // through, as length 0 does.
    EXPECT_EQ (runInChunks (delay, input, c.blocks), delayedReference (input, std::max (c.length, 0)));
}

INSTANTIATE_TEST_SUITE_P (Cases, DelayLength,
    ::testing::Values (LengthCase { 2, { 1000 } }, LengthCase { 2, { 1 } }, LengthCase { 2, { 7, 64 } },
        LengthCase { 1, { 3, 500 } }, LengthCase { 64, { 64 } }, // blocks exactly as long as the line
        LengthCase { 300, { 13, 512 } }, LengthCase { 0, { 1000 } }, // passes the input through
        LengthCase { -5, { 7, 64 } }), // counts as 0
    morl3test::CaseName {});

TEST (DelayLine, InPlaceProcessingGivesTheSameAsOutOfPlace)
{
    const auto input = seededNoise (500, kSeed);
    // Blocks longer than the line, as long, and shorter, also across the ring's end.
    for (const int length : { 0, 2, 37, 64 })
        for (const std::vector<int>& sizes :
            std::vector<std::vector<int>> { { 100 }, { 64 }, { 13, 50, 1, 36 } })
        {
            Delay delay;
            delay.prepare (length);
            auto buffer = input;
            // This is the same block loop as runInChunks, but input and output are one buffer.
            // Process must therefore read each sample before overwriting it, including where a
            // block wraps around the ring's end.
            for (std::size_t start = 0, k = 0; start < buffer.size(); ++k)
            {
                const auto n
                    = std::min (static_cast<std::size_t> (sizes[k % sizes.size()]), buffer.size() - start);
                delay.process (buffer.data() + start, buffer.data() + start, static_cast<int> (n));
                start += n;
            }
            // The failure message names only the first block size, which is enough to tell the
            // three size lists apart.
            EXPECT_EQ (buffer, delayedReference (input, length))
                << length << " samples, blocks of " << sizes[0];
        }
}

TEST (DelayLine, OutputAfterOnlyFeedingContinuesTheSignalWithoutAGap)
{
    const auto input = seededNoise (300, kSeed);
    Delay fed, processed;
    fed.prepare (5);
    processed.prepare (5);
    // Push only feeds the line and gives no output. After 200 samples, the fed line must hold
    // exactly the state that process leaves.
    fed.push (input.data(), 3); // shorter than the line, then longer
    fed.push (input.data() + 3, 197);
    std::vector<double> ignored (200);
    processed.process (input.data(), ignored.data(), 200);

    std::vector<double> a (100), b (100);
    fed.process (input.data() + 200, a.data(), 100);
    processed.process (input.data() + 200, b.data(), 100);
    EXPECT_EQ (a, b);
    // With a delay of 5, the first output of the block that starts at sample 200 is input[200 - 5]
    // = input[195].
    EXPECT_EQ (a.front(), input[195]);
}

TEST (DelayLine, ResetSilencesTheLineAndKeepsItsLength)
{
    const auto input = seededNoise (400, kSeed);
    Delay delay;
    delay.prepare (9);
    // 123 pushes into a line of 9 leave it neither empty nor at its start. After reset, its output
    // must still match a freshly prepared line, sample for sample.
    delay.push (input.data(), 123); // leaves the ring part-way round
    delay.reset();
    Delay fresh;
    fresh.prepare (9);
    EXPECT_EQ (runInChunks (delay, input, { 50 }), runInChunks (fresh, input, { 50 }));
}

TEST (DelayLine, PreparingAgainTakesTheNewLengthFromSilence)
{
    const auto input = seededNoise (400, kSeed);
    Delay delay;
    delay.prepare (3);
    delay.push (input.data(), 100);
    // Preparing again must drop the three samples still held from the first length, not carry them
    // into the new, longer line.
    delay.prepare (11);
    EXPECT_EQ (runInChunks (delay, input, { 64 }), delayedReference (input, 11));
    delay.prepare (0);
    // Length 0 gives the input back unchanged.
    EXPECT_EQ (runInChunks (delay, input, { 64 }), input);
}

TEST (DelayLine, SinglePrecisionDelaysBitForBit)
{
    std::vector<float> input (100);
    // The values 0.01·(i+1) are never zero, so the two leading zeros can only come from the delay.
    // The exact comparisons require a plain copy with no arithmetic on the samples.
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = 0.01f * static_cast<float> (i + 1);
    DSPToolkit::DelayLine<float> delay;
    delay.prepare (2);
    std::vector<float> out (input.size());
    delay.process (input.data(), out.data(), 100);
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[1], 0.0f);
    for (std::size_t i = 2; i < out.size(); ++i)
        ASSERT_EQ (out[i], input[i - 2]) << i;
}

// Prepare runs before the counter starts, because only the calls made after it are required not to
// allocate.
TEST (DelayLine, ProcessPushAndResetDoNotAllocateOncePrepared)
{
    const auto input = seededNoise (512, kSeed);
    std::vector<double> out (input.size());
    Delay delay;
    delay.prepare (2);
    morl3test::AllocationCounter counter;
    delay.process (input.data(), out.data(), 512);
    delay.push (input.data(), 512);
    delay.reset();
    EXPECT_EQ (counter.stop(), 0);
}
