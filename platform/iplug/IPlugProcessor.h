// SPDX-License-Identifier: GPL-3.0-or-later
// The audio side of a plug-in: stream set-up, latency, channel configuration and the audio hooks.
#pragma once

#include "IPlugStructs.h"

#include <atomic>
#include <vector>

namespace iplug
{
class IPlugProcessor
{
public:
    /// The sample rates a host can mean, in Hz: from 1 kHz up to 1.536 MHz (eight times 192 kHz). The
    /// set-up refuses any other rate and keeps the previous one: below it a time constant or filter has no
    /// room, beyond it an audio call's fixed work grows with the rate for no converter that exists.
    static constexpr double kLowestSampleRate = 1000.0;
    static constexpr double kHighestSampleRate = 1536000.0;

    explicit IPlugProcessor (const Config& config);
    virtual ~IPlugProcessor() = default;

    /// [audio] One host block of at most GetBlockSize() frames. Both arrays hold two channel
    /// pointers; NChannelsConnected tells how many carry host audio. The default passes input through.
    virtual void ProcessBlock (sample** inputs, sample** outputs, int nFrames);
    /// [setup, or audio when the host stops processing there] Prepare for the current rate and size.
    virtual void OnReset() { }

    double GetSampleRate() const noexcept { return mSampleRate; }
    int GetBlockSize() const noexcept { return mBlockSize; }
    int GetLatency() const noexcept { return mLatency.load (std::memory_order_relaxed); }
    /// Announces a new latency in samples (the host is told where the platform supports it).
    virtual void SetLatency (int samples);
    int GetTailSize() const noexcept { return mTailSize; }
    /// [audio] Channels of the current block that carry host audio (0 when the bus is missing).
    int NChannelsConnected (ERoute direction) const noexcept
    {
        return direction == ERoute::kInput ? mChannelsIn : mChannelsOut;
    }

    const std::vector<IOConfig>& GetIOConfigs() const noexcept { return mIOConfigs; }
    bool LegalIO (int nIn, int nOut) const noexcept;
    int MaxNChannels (ERoute direction) const noexcept;

protected:
    void SetSampleRate (double rate) noexcept { mSampleRate = rate; }
    void SetBlockSize (int frames) noexcept { mBlockSize = frames; }
    void SetChannelsConnected (int nIn, int nOut) noexcept
    {
        mChannelsIn = nIn;
        mChannelsOut = nOut;
    }

private:
    std::vector<IOConfig> mIOConfigs;
    double mSampleRate = 44100.0;
    int mBlockSize = 0;
    std::atomic<int> mLatency { 0 };
    int mTailSize = 0;
    int mChannelsIn = 0, mChannelsOut = 0;
};
} // namespace iplug
