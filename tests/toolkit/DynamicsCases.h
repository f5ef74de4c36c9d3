// SPDX-License-Identifier: GPL-3.0-or-later
// What the dynamics processor's tests share: bursty input, the two processors' set-ups and the table of
// set-ups its block forms are held to.
#pragma once

#include "Signals.h"
#include "toolkit/DynamicRangeProcessor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace morl3test::dynamics
{
using Expander = DSPToolkit::DynamicRangeProcessor<double, DSPToolkit::ExpanderGainComputer>;
using Compressor = DSPToolkit::DynamicRangeProcessor<double, DSPToolkit::CompressorGainComputer>;

// Bursts and gaps so that the detectors run through attack, hold and release.
inline std::vector<double> burstyNoise (std::size_t n, unsigned seed)
{
    auto v = morl3test::seededNoise (n, seed);
    for (std::size_t i = 0; i < n; ++i)
        v[i] *= ((i / 300) % 3 == 2) ? 1e-5 : ((i / 300) % 3 == 1 ? 0.05 : 0.9);
    return v;
}

inline void configureGate (Expander& e, double threshold, double ratio, double range)
{
    e.gainComputer.useExpanderSlope = true;
    e.gainComputer.threshold = threshold;
    e.gainComputer.ratio = ratio;
    e.gainComputer.range = range;
}

inline void configureComp (Compressor& c, double threshold, double ratio, double knee)
{
    c.gainComputer.threshold = threshold;
    c.gainComputer.ratio = ratio;
    c.gainComputer.knee = knee;
    c.gainComputer.halfKnee = knee * 0.5;
}

inline void setTimes (DSPToolkit::LevelDetector<double>& d, double attackMs, double releaseMs)
{
    d.setAttackInMs (96000.0, attackMs);
    d.setReleaseInMs (96000.0, releaseMs);
}

struct KernelCase
{
    const char* name;
    bool compressor;
    int linkMode;
    bool detectors; // pre-detectors on the expander, post-detectors on the compressor
    int holdLength;
    double threshold, kneeOrRange;
    bool gainIsAttenuation;
};

inline void PrintTo (const KernelCase& c, std::ostream* os)
{
    *os << c.name;
}

template <typename Processor> void setUp (Processor& p, const KernelCase& c, bool pre)
{
    p.stereoLinkMode = c.linkMode;
    p.gainIsAttenuation = c.gainIsAttenuation;
    if (!c.detectors)
        return;
    if (pre)
        p.setPreDetectorsType (0);
    else
        p.setPostDetectorsType (0);
    for (auto& d : pre ? p.preDetectors : p.postDetectors)
    {
        setTimes (*d, 2.0, 40.0);
        d->holdLength = c.holdLength;
    }
}

/// The dynamics set-ups the fast forms are held to: the plug-in's own, and the edges of each path.
inline const KernelCase kKernelCases[] = { { "CompressorLikeThePlugIn", true, 1, true, 1, -24.0, 6.0, false },
    { "CompressorHardKnee", true, 1, true, 3, -30.0, 0.0, false },
    { "CompressorKneeBelowTheFloor", true, 1, true, 1, -70.0, 12.0, false },
    { "CompressorMeanOfMagnitudes", true, 2, true, 1, -20.0, 3.0, false },
    { "CompressorMagnitudeOfMean", true, 3, true, 1, -20.0, 3.0, false },
    { "CompressorWithoutDetectors", true, 1, false, 1, -20.0, 6.0, false },
    { "CompressorAsAttenuation", true, 1, true, 1, -20.0, 6.0, true },
    { "ExpanderLikeThePlugIn", false, 1, true, 1, -40.0, 60.0, false },
    { "ExpanderOff", false, 1, true, 1, -100.0, 60.0, false },
    { "ExpanderLongHold", false, 1, true, 50, -40.0, 30.0, false },
    { "ExpanderWithoutDetectors", false, 2, false, 1, -30.0, 72.0, false } };

inline std::string kernelCaseName (const testing::TestParamInfo<KernelCase>& info)
{
    return info.param.name;
}
} // namespace morl3test::dynamics
