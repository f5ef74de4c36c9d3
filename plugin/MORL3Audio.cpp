// SPDX-License-Identifier: GPL-3.0-or-later
// The audio side of the plug-in and its idle hook.
#include "MORL3.h"

#include <algorithm>

void MORL3::OnReset()
{
    mSampleRate = GetSampleRate();
    if (GetLatency() != 2)
        SetLatency (2);
}

void MORL3::ProcessBlock (iplug::sample** inputs, iplug::sample** outputs, int nFrames)
{
    // TODO(#5): the audio chain
    const int nIn = NChannelsConnected (iplug::kInput), nOut = NChannelsConnected (iplug::kOutput);
    for (int c = 0; c < nOut; ++c)
    {
        if (c < nIn)
            std::copy (inputs[c], inputs[c] + nFrames, outputs[c]);
        else
            std::fill (outputs[c], outputs[c] + nFrames, 0.0);
    }
}

void MORL3::OnIdle() { }
