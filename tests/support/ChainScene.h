// SPDX-License-Identifier: GPL-3.0-or-later
// The full-load scene of the chain, shared by its benchmark and its accuracy test: every stage on, all
// eight bands (14 sections), and one of its inputs near -12 dBFS peak: two sines with a little noise, or
// what a user plays (white and pink noise, a bright chord with drum hits).
#pragma once

#include "Signals.h"
#include "plugin/Parameters.h"

#include <cmath>
#include <cstddef>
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
        { kDriveActive, 1 }, { kDriveAmount, 12.0 }, { kDriveMode, double (driveMode) },
        { kDriveMix, 50.0 } };
    struct Band
    {
        int item;
        double freq, gainDb, q;
        int slope;
    };
    constexpr Band bands[kNumBands] { { kBandItemHighPass, 40, 0, 1, 4 }, { kBandItemLowShelf, 120, 2, 1, 1 },
        { kBandItemBell, 250, 3, 1.5, 1 }, { kBandItemBell, 800, -3, 1.5, 1 },
        { kBandItemBell, 2500, 3, 1.5, 1 }, { kBandItemBell, 6000, -3, 1.5, 1 },
        { kBandItemHighShelf, 8000, -2, 1, 1 }, { kBandItemLowPass, 16000, 0, 1, 4 } };
    for (int b = 0; b < kNumBands; ++b)
    {
        const Band& band = bands[b];
        s.insert (s.end(),
            { { bandParamIndex (b, kBandEnabled), 1 }, { bandParamIndex (b, kBandType), band.item },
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

/// What the scene plays. The two sines change slowly; the others move the circuits' states much faster.
enum class SceneInput
{
    twoSines, ///< sceneInput (frames, rate)
    whiteNoise,
    pinkNoise,
    sawChord, ///< sawtooth chord with a noise burst every 250 ms
};
inline constexpr SceneInput kSceneInputs[] { SceneInput::twoSines, SceneInput::whiteNoise,
    SceneInput::pinkNoise, SceneInput::sawChord };

inline const char* sceneInputName (SceneInput input)
{
    switch (input)
    {
    case SceneInput::twoSines:
        return "two sines";
    case SceneInput::whiteNoise:
        return "white noise";
    case SceneInput::pinkNoise:
        return "pink noise";
    case SceneInput::sawChord:
        return "saw chord";
    }
    return "?";
}

/// The largest magnitude of the scene's inputs other than the two sines: just under -12 dBFS like theirs.
inline constexpr double kSceneInputPeak = 0.248;

/** A bright, music-like input: an A minor chord (110, 130.8, 164.8 and 220 Hz) of plain sawteeth, whose
    harmonics reach the top of the band, and every 250 ms a drum hit, a burst of noise that falls 8.7 dB in
    each 10 ms. The right channel's voices start at other phases and its bursts have noise of their own;
    each channel peaks at kSceneInputPeak. */
inline std::vector<std::vector<double>> sawChordInput (int frames, double rate = 48000.0)
{
    constexpr double kVoices[] { 110.0, 130.8128, 164.8138, 220.0 };
    constexpr double kHitSpacing = 0.25, kHitDecay = 0.01, kHitLevel = 2.0;
    const auto n = static_cast<std::size_t> (frames);
    std::vector<std::vector<double>> x (2, std::vector<double> (n));
    for (std::size_t c = 0; c < 2; ++c)
    {
        const auto hitNoise = seededNoise (n, 21 + static_cast<unsigned> (c));
        for (std::size_t i = 0; i < n; ++i)
        {
            const double t = static_cast<double> (i) / rate;
            double v = 0.0;
            for (std::size_t k = 0; k < std::size (kVoices); ++k)
            {
                const double phase
                    = kVoices[k] * t + 0.17 * static_cast<double> (k) + 0.4 * static_cast<double> (c);
                v += 2.0 * (phase - std::floor (phase + 0.5)); // a sawtooth from -1 to 1
            }
            const double sinceHit = std::fmod (t, kHitSpacing);
            x[c][i] = v + kHitLevel * std::exp (-sinceHit / kHitDecay) * hitNoise[i];
        }
        x[c] = scaledToPeak (std::move (x[c]), kSceneInputPeak);
    }
    return x;
}

/// The scene's input `input`, `frames` long at `rate`; each channel's noise is seeded apart.
inline std::vector<std::vector<double>> sceneInput (SceneInput input, int frames, double rate = 48000.0)
{
    const auto n = static_cast<std::size_t> (frames);
    switch (input)
    {
    case SceneInput::twoSines:
        return sceneInput (frames, rate);
    case SceneInput::whiteNoise:
        return { seededNoise (n, 31, kSceneInputPeak), seededNoise (n, 32, kSceneInputPeak) };
    case SceneInput::pinkNoise:
        return { seededPinkNoise (n, 41, kSceneInputPeak), seededPinkNoise (n, 42, kSceneInputPeak) };
    case SceneInput::sawChord:
        return sawChordInput (frames, rate);
    }
    return {};
}
} // namespace morl3test
