// SPDX-License-Identifier: GPL-3.0-or-later
// Resizable set of per-channel sample arrays (channel-major), the block type of the audio chain.
#pragma once

#include <cassert>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace DSPToolkit
{
/** Read/write access to a block of channels; the oversampler works through this interface. */
template <typename T> class IMultiChannelBufferBase
{
public:
    static_assert (std::is_floating_point_v<T>);

    virtual ~IMultiChannelBufferBase() = default;
    virtual std::size_t getNumChannels() const = 0;
    /// Frames in channel 0; 0 without channels.
    virtual std::size_t getNumSamples() const = 0;
    virtual bool isEmpty() const = 0;
    /// First sample of a channel; the caller keeps channel < getNumChannels().
    virtual const T* operator[] (std::size_t channel) const = 0;
    virtual T* operator[] (std::size_t channel) = 0;
};

template <typename T> class MultiChannelBuffer : public IMultiChannelBufferBase<T>
{
public:
    MultiChannelBuffer() = default;
    MultiChannelBuffer (const MultiChannelBuffer&) = delete;
    MultiChannelBuffer& operator= (const MultiChannelBuffer&) = delete;
    MultiChannelBuffer (MultiChannelBuffer&&) noexcept = default;
    MultiChannelBuffer& operator= (MultiChannelBuffer&&) noexcept = default;

    std::size_t getNumChannels() const override { return mChannels.size(); }
    std::size_t getNumSamples() const override { return mChannels.empty() ? 0 : mChannels.front().size(); }
    bool isEmpty() const override { return mChannels.empty() || this->getNumSamples() == 0; }

    const T* operator[] (std::size_t channel) const override
    {
        assert (channel < mChannels.size());
        return mChannels[channel].data();
    }
    T* operator[] (std::size_t channel) override
    {
        assert (channel < mChannels.size());
        return mChannels[channel].data();
    }

    /** [setup, or audio once sized] Keeps surviving samples, zero-fills growth, frees dropped channels.
        Allocates only when a channel grows past its capacity. */
    void resize (std::size_t numChannels, std::size_t numSamples);

private:
    std::vector<std::vector<T>> mChannels;
};

template <typename T> void MultiChannelBuffer<T>::resize (std::size_t numChannels, std::size_t numSamples)
{
    // Shrinking the outer vector destroys the dropped channels, which frees their storage.
    mChannels.resize (numChannels);

    for (auto& channel : mChannels)
        channel.resize (numSamples, T (0));
}
} // namespace DSPToolkit
