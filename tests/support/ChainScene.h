// SPDX-License-Identifier: GPL-3.0-or-later
// The full-load scene of the chain, shared by its benchmark and its accuracy test: every stage on, all
// eight bands (14 sections), and a two-sine input with a little noise near -12 dBFS peak.
#pragma once

#include "plugin/Parameters.h"

#include <cmath>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace morl3test
{
/// (parameter index, plain value in the parameter's unit) pairs; every parameter not named keeps its default.
using PlainSettings = std::vector<std::pair<int, double>>;

/** Input +3 dB; expander on at -40 dB; 40 Hz high pass and 16 kHz low pass at 48 dB/oct, a low shelf,
    four bells (±3 dB, Q 1.5) and a high shelf; compressor -24 dB 4:1 at 50 %; drive +12 dB at 50 % through
    the model of `driveMode` (0 TUBE, 1 TAPE, 2 JFET, 3 BJT). */
inline PlainSettings sceneSettings (int driveMode)
{
    using namespace BrisvaleAudio;
    PlainSettings s { { kInputGain, 3.0 }, { kExpanderActive, 1 }, { kExpThreshold, -40.0 },
        { kCompressorActive, 1 }, { kCompThreshold, -24.0 }, { kCompRatio, 4.0 }, { kCompMix, 50.0 },
        { kDriveActive, 1 }, { kDriveAmount, 12.0 }, { kDriveMode, double (driveMode) }, { kDriveMix, 50.0 } };
    struct Band
    {
        int item;
        double freq, gainDb, q;
        int slope;
    };
    constexpr Band bands[kNumBands] { { kBandItemHighPass, 40, 0, 1, 4 }, { kBandItemLowShelf, 120, 2, 1, 1 },
        { kBandItemBell, 250, 3, 1.5, 1 }, { kBandItemBell, 800, -3, 1.5, 1 }, { kBandItemBell, 2500, 3, 1.5, 1 },
        { kBandItemBell, 6000, -3, 1.5, 1 }, { kBandItemHighShelf, 8000, -2, 1, 1 },
        { kBandItemLowPass, 16000, 0, 1, 4 } };
    for (int b = 0; b < kNumBands; ++b)
    {
        const Band& band = bands[b];
        s.insert (s.end(), { { bandParamIndex (b, kBandEnabled), 1 }, { bandParamIndex (b, kBandType), band.item },
            { bandParamIndex (b, kBandFreq), band.freq }, { bandParamIndex (b, kBandGain), band.gainDb },
            { bandParamIndex (b, kBandQ), band.q }, { bandParamIndex (b, kBandSlope), band.slope } });
    }
    return s;
}

/// The scene's input at 48 kHz: per channel 220 Hz and a sine 7 cents above it (the right channel a
/// quarter period later) plus seeded noise; the peak stays just under 0.25 (-12 dBFS).
inline std::vector<std::vector<double>> sceneInput (int frames, double rate = 48000.0)
{
    constexpr double kSine = 0.115, kNoise = 0.018;
    const double f1 = 220.0, f2 = 220.0 * std::pow (2.0, 7.0 / 1200.0);
    std::mt19937 rng (12);
    std::uniform_real_distribution<double> noise (-kNoise, kNoise);
    std::vector<std::vector<double>> x (2, std::vector<double> (static_cast<std::size_t> (frames)));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const double t = i / rate + 0.25 * c / f1;
            x[c][static_cast<std::size_t> (i)] = kSine * std::sin (2.0 * std::numbers::pi * f1 * t)
                + kSine * std::sin (2.0 * std::numbers::pi * f2 * t) + noise (rng);
        }
    return x;
}
} // namespace morl3test
