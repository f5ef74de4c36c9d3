// SPDX-License-Identifier: GPL-3.0-or-later
// What the dynamics processor's tests share: bursty input, the two processors' set-ups and the table of
// set-ups its block forms are held to.
#pragma once

#include "Signals.h"
#include "toolkit/DynamicRangeProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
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

/// Two channels of bursty noise, the right half its own and half the left's (related sides, sometimes equal
/// levels), and a copy of each, for two processors fed the same frames.
struct TwoRuns
{
    std::vector<double> left, right, left2, right2;
};
/// TwoRuns of n frames from seed (and seed + 1) whose first frame a and b have taken frame by frame: it
/// captures the detectors' first samples, so the block forms start after it.
template <typename Processor> TwoRuns startTwoRuns (Processor& a, Processor& b, std::size_t n, unsigned seed)
{
    TwoRuns t { burstyNoise (n, seed), burstyNoise (n, seed + 1), {}, {} };
    for (std::size_t i = 0; i < n; ++i)
        t.right[i] = 0.5 * t.right[i] + 0.5 * t.left[i];
    t.left2 = t.left;
    t.right2 = t.right;
    a.processStereoSample (t.left[0], t.right[0], t.left[0], t.right[0]);
    b.processStereoSample (t.left2[0], t.right2[0], t.left2[0], t.right2[0]);
    return t;
}

/// Two processors of the case's kind, each set up as the case says, handed to check (Expander& or
/// Compressor&, twice).
template <typename Check> void withTwoProcessors (const KernelCase& c, Check&& check)
{
    if (c.compressor)
    {
        Compressor a, b;
        for (Compressor* p : { &a, &b })
        {
            configureComp (*p, c.threshold, 4.0, c.kneeOrRange);
            setUp (*p, c, false);
        }
        check (a, b);
    }
    else
    {
        Expander a, b;
        for (Expander* p : { &a, &b })
        {
            configureGate (*p, c.threshold, 3.0, c.kneeOrRange);
            setUp (*p, c, true);
        }
        check (a, b);
    }
}

/** The block form on V over the same frames in two processors: in calls of 1000 frames, and in calls of
    every length from 1 to 37 frames and of 255, 256 and 257 in turn, so calls end at every place in a
    group of lanes, in the first groups of a chunk and around a chunk's end. A frame's result follows from
    the frames up to it alone, so both give the same bits, and the same last gain changes. */
template <typename V, typename Processor>
void expectSplitsGiveTheSameBits (Processor& whole, Processor& split, const KernelCase& c)
{
    auto [left, right, l2, r2] = startTwoRuns (whole, split, 8000, 41);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 1; n <= 37; ++n)
        lengths.push_back (n);
    lengths.insert (lengths.end(), { 255, 256, 257 });
    const auto run
        = [] (Processor& p, std::vector<double>& l, std::vector<double>& r, std::size_t at, std::size_t n)
    {
        n = std::min (n, l.size() - at);
        EXPECT_TRUE (p.template processLinkedBlock<V> (l.data() + at, r.data() + at, static_cast<int> (n)));
        return at + n;
    };
    for (std::size_t at = 1; at < left.size();)
        at = run (whole, left, right, at, 1000);
    for (std::size_t at = 1, k = 0; at < l2.size(); ++k)
        at = run (split, l2, r2, at, lengths[k % lengths.size()]);
    const auto bits = [] (double x) { return std::bit_cast<std::uint64_t> (x); };
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ (bits (left[i]), bits (l2[i])) << c.name << " left " << i;
        ASSERT_EQ (bits (right[i]), bits (r2[i])) << c.name << " right " << i;
    }
    EXPECT_EQ (bits (whole.lastGainDb[0]), bits (split.lastGainDb[0])) << c.name;
    EXPECT_EQ (bits (whole.lastGainDb[1]), bits (split.lastGainDb[1])) << c.name;
}

inline std::string kernelCaseName (const testing::TestParamInfo<KernelCase>& info)
{
    return info.param.name;
}
} // namespace morl3test::dynamics
