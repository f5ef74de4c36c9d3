// SPDX-License-Identifier: GPL-3.0-or-later
// The plug-in class in-process with the framework's set-up calls opened up, so a test can drive
// OnReset, ProcessBlock (including 0-frame blocks) and OnIdle directly.
#pragma once

#include "plugin/MORL3.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace morl3test
{
using BrisvaleAudio::MORL3;

class ChainRig : public MORL3
{
public:
    ChainRig()
        : MORL3 (iplug::InstanceInfo {})
    {
    }

    /// [setup] Rate, largest block and connected channels, then the reset hook.
    void setUp (double rate, int maxBlock, int nIn = 2, int nOut = 2)
    {
        SetSampleRate (rate);
        SetBlockSize (maxBlock);
        SetChannelsConnected (nIn, nOut);
        OnReset();
    }
    void connect (int nIn, int nOut) { SetChannelsConnected (nIn, nOut); }
    /// The form of the chain's stage loops (the fastest this processor runs unless set).
    void useKernels (BrisvaleAudio::ChainKernels kernels) { setChainKernels (kernels); }
    void set (int param, double value) { GetParam (param)->Set (value); }

    /// One block of `frames` from in (per channel, starting at `from`) into out; both hold two channels.
    void block (
        std::vector<std::vector<double>>& in, std::vector<std::vector<double>>& out, int from, int frames)
    {
        double* inPtrs[2] = { in[0].data() + from, in[1].data() + from };
        double* outPtrs[2] = { out[0].data() + from, out[1].data() + from };
        ProcessBlock (inPtrs, outPtrs, frames);
    }

    /// The whole input, cut into the given block sizes (repeated until the input ends).
    std::vector<std::vector<double>> run (std::vector<std::vector<double>> in, const std::vector<int>& sizes)
    {
        const int total = static_cast<int> (in[0].size());
        std::vector<std::vector<double>> out (2, std::vector<double> (in[0].size(), 0.0));
        int at = 0;
        for (std::size_t k = 0; at < total; ++k)
        {
            const int n = std::min (sizes[k % sizes.size()], total - at);
            block (in, out, at, n);
            at += n;
        }
        return out;
    }
};

struct RigDeleter
{
    void operator() (ChainRig* rig) const { rig->release(); }
};
using RigPtr = std::unique_ptr<ChainRig, RigDeleter>;

inline RigPtr makeRig (double rate = 48000.0, int maxBlock = 512, int nIn = 2, int nOut = 2)
{
    RigPtr rig (new ChainRig);
    rig->setUp (rate, maxBlock, nIn, nOut);
    return rig;
}

/// Two channels of a sine of `amplitude`, `periodFrames` long.
inline std::vector<std::vector<double>> sine (int frames, double amplitude, double periodFrames = 100.0)
{
    std::vector<std::vector<double>> x (2, std::vector<double> (static_cast<std::size_t> (frames)));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            x[c][i] = amplitude * std::sin (2.0 * std::numbers::pi * (i / periodFrames + 0.25 * c));
    return x;
}

inline std::vector<std::vector<double>> noise (int frames, unsigned seed, double amplitude = 0.5)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-amplitude, amplitude);
    std::vector<std::vector<double>> x (2, std::vector<double> (static_cast<std::size_t> (frames)));
    for (auto& channel : x)
        for (auto& v : channel)
            v = dist (rng);
    return x;
}
} // namespace morl3test
