// SPDX-License-Identifier: GPL-3.0-or-later
// Parameter storage, default state hooks, channel configuration and the default audio hook.
#include "IPlugProcessor.h"
#include "IPluginBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace iplug
{
// Parses blank-separated "in-out" pairs: "1-1 2-2" gives {1,1} and {2,2}. A null text gives an
// empty list.
std::vector<IOConfig> ParseChannelIO (const char* text)
{
    std::vector<IOConfig> configs;
    if (text == nullptr)
        return configs;
    const char* p = text;
    while (*p != '\0')
    {
        while (*p == ' ')
            ++p;
        if (*p == '\0')
            break;
        char* end = nullptr;
        const long nIn = std::strtol (p, &end, 10);
        bool ok = end != p && *end == '-';
        long nOut = 0;
        if (ok)
        {
            const char* outStart = end + 1;
            nOut = std::strtol (outStart, &end, 10);
            ok = end != outStart && (*end == ' ' || *end == '\0');
        }
        // A malformed token, or one with a count outside 0…64, is dropped without stopping the
        // parse.
        if (ok && nIn >= 0 && nOut >= 0 && nIn <= 64 && nOut <= 64)
            configs.push_back ({ static_cast<int> (nIn), static_cast<int> (nOut) });
        // Skips what is left of the token. When strtol read no digits, end equals p, which is not
        // a blank, so the loop still moves forward.
        while (*end != ' ' && *end != '\0')
            ++end;
        p = end;
    }
    return configs;
}

// A negative count means no parameters, and null names become empty.
IPluginBase::IPluginBase (const Config& config)
    : mParams (std::make_unique<IParam[]> (static_cast<std::size_t> (std::max (config.nParams, 0))))
    , mNParams (std::max (config.nParams, 0))
    , mPluginName (config.pluginName != nullptr ? config.pluginName : "")
    , mMfrName (config.mfrName != nullptr ? config.mfrName : "")
    , mVersion (config.vendorVersion)
{
}

IParam* IPluginBase::GetParam (int paramIdx)
{
    return paramIdx >= 0 && paramIdx < mNParams ? &mParams[static_cast<std::size_t> (paramIdx)] : nullptr;
}

const IParam* IPluginBase::GetParam (int paramIdx) const
{
    return paramIdx >= 0 && paramIdx < mNParams ? &mParams[static_cast<std::size_t> (paramIdx)] : nullptr;
}

bool IPluginBase::SerializeState (IByteChunk& chunk) const
{
    // Appends one 8-byte double per parameter in index order, after whatever the chunk already
    // holds.
    for (int i = 0; i < mNParams; ++i)
    {
        const double v = mParams[static_cast<std::size_t> (i)].Value();
        chunk.Put (&v);
    }
    return true;
}

int IPluginBase::UnserializeState (const IByteChunk& chunk, int startPos)
{
    // The whole block is checked up front, so either every value is read or none is set and -1 is
    // returned. Set then constrains each value and ignores non-finite ones.
    if (!chunk.Contains (startPos, static_cast<std::int64_t> (mNParams) * 8))
        return -1;
    int pos = startPos;
    for (int i = 0; i < mNParams; ++i)
    {
        double v = 0.0;
        pos = chunk.Get (&v, pos);
        mParams[static_cast<std::size_t> (i)].Set (v);
    }
    return pos;
}

IPlugProcessor::IPlugProcessor (const Config& config)
    : mIOConfigs (ParseChannelIO (config.channelIOStr))
    , mLatency (config.latency)
{
}

void IPlugProcessor::ProcessBlock (sample** inputs, sample** outputs, int nFrames)
{
    // Default pass-through: output c copies input c where that input exists, and extra outputs are
    // silent. With 1 in and 2 out, output 1 is zeros.
    const int nIn = NChannelsConnected (ERoute::kInput), nOut = NChannelsConnected (ERoute::kOutput);
    for (int c = 0; c < nOut; ++c)
        for (int i = 0; i < nFrames; ++i)
            outputs[c][i] = c < nIn ? inputs[c][i] : 0.0;
}

void IPlugProcessor::SetLatency (int samples)
{
    // A negative latency is stored as 0.
    mLatency.store (std::max (samples, 0), std::memory_order_relaxed);
}

bool IPlugProcessor::LegalIO (int nIn, int nOut) const noexcept
{
    // Only an exact pair from the parsed list is legal, so an empty list allows no layout.
    return std::find (mIOConfigs.begin(), mIOConfigs.end(), IOConfig { nIn, nOut }) != mIOConfigs.end();
}

int IPlugProcessor::MaxNChannels (ERoute direction) const noexcept
{
    // The largest count in that direction over all configurations; 0 when there are none.
    int n = 0;
    for (const auto& c : mIOConfigs)
        n = std::max (n, direction == ERoute::kInput ? c.nIn : c.nOut);
    return n;
}
} // namespace iplug
