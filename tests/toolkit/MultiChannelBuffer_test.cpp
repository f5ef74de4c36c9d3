// SPDX-License-Identifier: GPL-3.0-or-later
// Resizing, emptiness and allocation behaviour of the multichannel sample buffer.
#include "toolkit/MultiChannelBuffer.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstddef>

// Explicitly instantiating both sample types makes every member of the class compile for float and
// double, including members no test below calls.
template class DSPToolkit::MultiChannelBuffer<float>;
template class DSPToolkit::MultiChannelBuffer<double>;

using DSPToolkit::MultiChannelBuffer;

namespace
{
// Each sample is set to 1000·(channel+1) + frame, so channel 1 frame 5 holds 2005. A survivor
// check can then tell a sample that moved to another channel or frame from one that stayed put, as
// long as the buffer has fewer than 1000 frames.
void fillWithIndex (MultiChannelBuffer<double>& buffer)
{
    for (std::size_t ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (std::size_t i = 0; i < buffer.getNumSamples(); ++i)
            buffer[ch][i] = 1000.0 * double (ch + 1) + double (i);
}
} // namespace

TEST (MultiChannelBuffer, NewBufferHasNoChannelsAndIsEmpty)
{
    // A default-constructed buffer, with no resize at all.
    const MultiChannelBuffer<double> buffer;
    EXPECT_EQ (buffer.getNumChannels(), 0u);
    EXPECT_EQ (buffer.getNumSamples(), 0u);
    EXPECT_TRUE (buffer.isEmpty());
}

TEST (MultiChannelBuffer, ShrinkingThenGrowingKeepsSurvivorsAndZeroFillsTheRest)
{
    MultiChannelBuffer<double> buffer;
    buffer.resize (2, 512);
    fillWithIndex (buffer);
    // Shrinking to 256 frames and growing back to 512: frames 0–255 must keep their values. Frames
    // 256–511 must read 0, not the values they held before, such as 2300 at channel 1 frame 300.
    buffer.resize (2, 256);
    EXPECT_EQ (buffer.getNumSamples(), 256u);
    buffer.resize (2, 512);

    ASSERT_EQ (buffer.getNumChannels(), 2u);
    ASSERT_EQ (buffer.getNumSamples(), 512u);
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        for (std::size_t i = 0; i < 256; ++i)
            ASSERT_EQ (buffer[ch][i], 1000.0 * double (ch + 1) + double (i))
                << "channel " << ch << " frame " << i;
        for (std::size_t i = 256; i < 512; ++i)
            ASSERT_EQ (buffer[ch][i], 0.0) << "channel " << ch << " frame " << i;
    }
}

TEST (MultiChannelBuffer, ChannelCountChangesKeepLeadingChannelsAndAddZeroedOnes)
{
    MultiChannelBuffer<double> buffer;
    buffer.resize (3, 8);
    fillWithIndex (buffer);
    // Channel 0 keeps 1000..1007 through the drop to one channel. Channel 1 held 2000+i before it
    // was dropped and must come back as zeros, as must the new frame 8 of channel 0.
    buffer.resize (1, 8);
    EXPECT_EQ (buffer.getNumChannels(), 1u);
    buffer.resize (2, 10);

    ASSERT_EQ (buffer.getNumChannels(), 2u);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ (buffer[0][i], 1000.0 + double (i));
    EXPECT_EQ (buffer[0][8], 0.0);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ (buffer[1][i], 0.0) << "the re-added channel starts from zeros, not old samples";
}

TEST (MultiChannelBuffer, ResizingToNoChannelsMakesItEmpty)
{
    MultiChannelBuffer<float> buffer;
    buffer.resize (2, 64);
    EXPECT_FALSE (buffer.isEmpty());
    // Asking for zero channels leaves zero samples as well, even though 64 frames were passed.
    buffer.resize (0, 64);
    EXPECT_EQ (buffer.getNumChannels(), 0u);
    EXPECT_EQ (buffer.getNumSamples(), 0u);
    EXPECT_TRUE (buffer.isEmpty());
}

TEST (MultiChannelBuffer, ChannelsOfNoFramesAreEmpty)
{
    MultiChannelBuffer<float> buffer;
    // Two channels exist, but with no frames the buffer still counts as empty.
    buffer.resize (2, 0);
    EXPECT_EQ (buffer.getNumChannels(), 2u);
    EXPECT_TRUE (buffer.isEmpty());
}

TEST (MultiChannelBuffer, EmptinessFollowsAnOverriddenFrameCount)
{
    // A view whose first channel is shorter than the storage counts as empty when that count is 0.
    struct FirstChannelEmpty : MultiChannelBuffer<double>
    {
        // getNumSamples is virtual here. Calling isEmpty through the base reference passes only if
        // isEmpty asks this override rather than reading a stored size.
        std::size_t getNumSamples() const override { return 0; }
    };
    FirstChannelEmpty buffer;
    buffer.resize (2, 16);
    const DSPToolkit::IMultiChannelBufferBase<double>& base = buffer;
    EXPECT_TRUE (base.isEmpty());
}

TEST (MultiChannelBuffer, ChannelPointersAreContiguousWritableStorage)
{
    MultiChannelBuffer<double> buffer;
    buffer.resize (2, 4);
    buffer[1][3] = 7.5;
    // The const operator[] must point into the same storage: the address checked is that of the
    // non-const element. Channel 0 was never written, so it reads the zero that resize filled in.
    const auto& constBuffer = buffer;
    EXPECT_EQ (constBuffer[1][3], 7.5);
    EXPECT_EQ (constBuffer[1] + 3, &buffer[1][3]);
    EXPECT_EQ (constBuffer[0][3], 0.0);
}

TEST (MultiChannelBuffer, ResizingWithinCapacityDoesNotAllocate)
{
    MultiChannelBuffer<double> buffer;
    buffer.resize (2, 1024);

    // Only allocations made between the counter's construction and stop are counted, so the
    // initial 1024-frame resize is excluded.
    morl3test::AllocationCounter counter;
    // Every size here, including 0 and the return to 1024, is at most the capacity set above.
    for (std::size_t frames : { 1024u, 512u, 1u, 0u, 700u, 1024u })
        buffer.resize (2, frames);
    const auto allocations = counter.stop();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (buffer.getNumSamples(), 1024u);
}

TEST (MultiChannelBuffer, DroppedChannelsReleaseTheirStorage)
{
    MultiChannelBuffer<double> buffer;
    buffer.resize (3, 4096);

    morl3test::AllocationCounter counter;
    buffer.resize (1, 4096);
    counter.stop();
    // Going from three channels to one is expected to free exactly two blocks, one per dropped
    // channel.
    EXPECT_EQ (counter.deallocations(), 2);
}
