// SPDX-License-Identifier: GPL-3.0-or-later
// What the bundle tests share: the loaded module, instance creation, parameter ids and test signals.
#pragma once

#include "TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace morl3host::rig
{
namespace vst = Steinberg::Vst;

// Host-side ids of the parameters these tests move (the plug-in's indices).
constexpr vst::ParamID kInputGain = 0, kExpThreshold = 2, kExpanderActive = 7, kBand1Enabled = 8,
                       kBand1Freq = 10, kBand1Gain = 11, kCompThreshold = 72, kCompressorActive = 77,
                       kDriveActive = 78, kDriveAmount = 79, kDriveMode = 80, kOutputGain = 85,
                       kBypass = 65536;
constexpr int kParameterCount = 87;
constexpr int kLatency = 2;

/// The bundle's module, loaded once per test program and kept for its whole run.
inline std::shared_ptr<Module> sharedModule()
{
    static std::shared_ptr<Module> module = []
    {
        std::string error;
        auto m = Module::load (MORL3_BUNDLE_MODULE, error);
        if (m == nullptr)
            ADD_FAILURE() << error;
        return m;
    }();
    return module;
}

inline ClassInfo audioClass()
{
    ClassInfo info;
    if (auto m = sharedModule())
        m->firstAudioClass (info);
    return info;
}

/// A new initialised instance; a failure is reported and null returned.
inline std::unique_ptr<Plugin> makePlugin (const Plugin::Options& options = {})
{
    std::string error;
    auto plugin = Plugin::create (sharedModule(), audioClass(), options, error);
    if (plugin == nullptr)
        ADD_FAILURE() << error;
    return plugin;
}

/// Every stage in use: expander, one EQ band with gain, compressor and drive (normalised values).
inline void addEveryStage (ParameterChanges& changes, int32_t offset = 0)
{
    for (auto [id, value] : std::initializer_list<std::pair<vst::ParamID, double>> { { kExpanderActive, 1.0 },
             { kExpThreshold, 0.5 }, { kBand1Enabled, 1.0 }, { kBand1Gain, 0.75 }, { kCompressorActive, 1.0 },
             { kCompThreshold, 0.5 }, { kDriveActive, 1.0 }, { kDriveAmount, 0.5 } })
        changes.add (id, offset, value);
}

/// A sine of amplitude 0.5 on every input channel (the right channel a quarter period later).
inline void fillSine (ProcessBuffers& buffers, int frames, double periodFrames = 64.0, long startFrame = 0)
{
    for (int c = 0; c < buffers.inputChannels(); ++c)
        for (int i = 0; i < frames; ++i)
            buffers.setInput (c, i,
                0.5
                    * std::sin (
                        2.0 * std::numbers::pi * (double (startFrame + i) / periodFrames + 0.25 * c)));
}

/// Seeded white noise in [-amplitude, amplitude] on every input channel.
inline void fillNoise (ProcessBuffers& buffers, int frames, std::mt19937& rng, double amplitude = 0.5)
{
    std::uniform_real_distribution<double> dist (-amplitude, amplitude);
    for (int c = 0; c < buffers.inputChannels(); ++c)
        for (int i = 0; i < frames; ++i)
            buffers.setInput (c, i, dist (rng));
}

/// True when every output sample of the first frames is finite.
inline bool outputsFinite (const ProcessBuffers& buffers, int frames)
{
    for (int c = 0; c < buffers.outputChannels(); ++c)
        for (int i = 0; i < frames; ++i)
            if (!std::isfinite (buffers.output (c, i)))
                return false;
    return true;
}

inline double outputRms (const ProcessBuffers& buffers, int channel, int from, int to)
{
    double sum = 0;
    for (int i = from; i < to; ++i)
        sum += buffers.output (channel, i) * buffers.output (channel, i);
    return std::sqrt (sum / std::max (1, to - from));
}

} // namespace morl3host::rig
