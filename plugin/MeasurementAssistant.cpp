// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeasurementAssistant.h"

#include <cmath>
#include <cstdint>

namespace BrisvaleAudio
{
namespace
{
/// At most 24; then anything below −24 becomes −24.
double clampSuggestion (double x) noexcept
{
    x = std::min (x, 24.0);
    return x < -24.0 ? -24.0 : x;
}
} // namespace

MeasurementReading MeasurementAssistant::reading (EMeasurement m) const noexcept
{
    if (m == EMeasurement::kGainStaging)
    {
        const GainStagingState& gs = mShared.gainStaging;
        return { gs.measuring.load(), gs.ready.load(), gs.ticks, gs.suggestion.load(), gs.peakDb.load(),
            gs.rmsDb.load(), gs.inputGain.load() };
    }
    const AutoMatchState& am = mShared.autoMatch;
    return { am.measuring.load(), am.ready.load(), am.ticks, am.suggestion.load(), am.inputDb.load(),
        am.outputDb.load(), am.outputGain.load() };
}

void MeasurementAssistant::start (EMeasurement m) noexcept
{
    // The start values go out before the measuring flag, which publishes them to the audio thread.
    if (m == EMeasurement::kGainStaging)
    {
        GainStagingState& gs = mShared.gainStaging;
        gs.ready.store (false);
        gs.maxPeak.store (0.f, std::memory_order_relaxed);
        gs.maxRMS.store (0.f, std::memory_order_relaxed);
        gs.ticks = 0;
        gs.measuring.store (true, std::memory_order_release);
        return;
    }
    // The audio thread zeroes the sums when it takes the request, at its next block.
    AutoMatchState& am = mShared.autoMatch;
    am.ready.store (false);
    am.ticks = 0;
    am.reset.store (true, std::memory_order_release);
    am.measuring.store (true, std::memory_order_release);
}

std::array<MeasurementEnd, 2> MeasurementAssistant::tick (const MeasurementInputs& now) noexcept
{
    std::array<MeasurementEnd, 2> ends;
    GainStagingState& gs = mShared.gainStaging;
    if (gs.measuring.load (std::memory_order_acquire) && ++gs.ticks >= kMeasurementWindow.ticks)
        ends[0] = evaluateGainStaging (now.inputGainDb);
    AutoMatchState& am = mShared.autoMatch;
    if (am.measuring.load (std::memory_order_acquire) && ++am.ticks >= kMeasurementWindow.ticks)
        ends[1] = evaluateAutoMatch (now.outputGainDb, now.sampleRate);
    return ends;
}

MeasurementEnd MeasurementAssistant::evaluateGainStaging (double inputGainDb) noexcept
{
    GainStagingState& gs = mShared.gainStaging;
    // Cleared before the maxima are read: a block that latched the flag just before adds at most its own.
    gs.measuring.store (false, std::memory_order_release);
    const double pk = gs.maxPeak.load (std::memory_order_relaxed);
    if (pk < 0.001)
        return { true, kSignalTooQuiet };
    const double peakDb = std::max (-120.0, 20.0 * std::log10 (pk));
    const double rmsDb = std::max (-120.0,
        20.0
            * std::log10 (std::max (1e-6, static_cast<double> (gs.maxRMS.load (std::memory_order_relaxed)))));
    // The smaller of the two corrections, so that neither the peak (−12 dBFS) nor the RMS target (−18)
    // is exceeded.
    const double suggestion = clampSuggestion (inputGainDb + std::min (-12.0 - peakDb, -18.0 - rmsDb));
    gs.suggestion.store (static_cast<float> (suggestion));
    gs.peakDb.store (static_cast<float> (peakDb));
    gs.rmsDb.store (static_cast<float> (rmsDb));
    gs.inputGain.store (static_cast<float> (inputGainDb));
    gs.ready.store (true);
    return { true, nullptr };
}

MeasurementEnd MeasurementAssistant::evaluateAutoMatch (double outputGainDb, double sampleRate) noexcept
{
    AutoMatchState& am = mShared.autoMatch;
    am.measuring.store (false, std::memory_order_release);
    // A reset request still pending means no block ran during the window: the published sums are from
    // before the start and must not be evaluated.
    const bool neverStarted = am.reset.exchange (false, std::memory_order_acq_rel);
    const std::int64_t n = am.samples.load (std::memory_order_acquire);
    const double inEnergy = am.inEnergy.load (std::memory_order_relaxed);
    const double outEnergy = am.outEnergy.load (std::memory_order_relaxed);
    const auto minimum = static_cast<std::int64_t> (0.3 * sampleRate);

    if (neverStarted || n < minimum)
        return { true, kSignalTooQuiet };
    if (n <= 0 || outEnergy / static_cast<double> (n) < 1e-12)
        return { true, kOutputSilent };
    // The output gain that makes the final output's mean power equal the raw input's.
    const double inDb = 10.0 * std::log10 (std::max (1e-12, inEnergy / static_cast<double> (n)));
    const double outDb = 10.0 * std::log10 (outEnergy / static_cast<double> (n));
    am.suggestion.store (static_cast<float> (clampSuggestion (inDb - outDb + outputGainDb)));
    am.inputDb.store (static_cast<float> (inDb));
    am.outputDb.store (static_cast<float> (outDb));
    am.outputGain.store (static_cast<float> (outputGainDb));
    am.ready.store (true);
    return { true, nullptr };
}

std::optional<double> MeasurementAssistant::appliedNormalized (
    EMeasurement m, const iplug::IParam& gain) const noexcept
{
    const double v = reading (m).suggestion;
    if (!std::isfinite (v))
        return std::nullopt;
    return stepSnappedNormalized (gain, v);
}

float MeasurementAssistant::appliedSuggestion (EMeasurement m, const iplug::IParam* gain) const noexcept
{
    const float suggestion = reading (m).suggestion;
    if (gain == nullptr || !std::isfinite (suggestion))
        return suggestion;
    return static_cast<float> (gain->FromNormalized (stepSnappedNormalized (*gain, suggestion)));
}

void MeasurementAssistant::dismiss (EMeasurement m) noexcept
{
    (m == EMeasurement::kGainStaging ? mShared.gainStaging.ready : mShared.autoMatch.ready).store (false);
}
} // namespace BrisvaleAudio
