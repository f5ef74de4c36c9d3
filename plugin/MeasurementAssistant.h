// SPDX-License-Identifier: GPL-3.0-or-later
// The gain-staging and auto-match assistants: how long they listen, what their start sets, how the idle
// hook evaluates what the audio thread captured, and the value APPLY sets.
#pragma once

#include "Parameters.h"
#include "SharedState.h"

#include "iplug/IParam.h"

#include <algorithm>
#include <array>
#include <optional>

namespace BrisvaleAudio
{
/// The two assistants; the values index the array that an idle tick returns.
enum class EMeasurement : int
{
    kGainStaging = 0, ///< suggests an "Input Gain" from the input's peak and RMS
    kAutoMatch = 1 ///< suggests an "Output Gain" that matches the output's level to the raw input's
};

inline constexpr EMeasurement kMeasurements[] { EMeasurement::kGainStaging, EMeasurement::kAutoMatch };

/// The parameter an assistant's APPLY sets.
constexpr int gainParamOf (EMeasurement m) noexcept
{
    return m == EMeasurement::kGainStaging ? kInputGain : kOutputGain;
}

/// The tag of the overlay that shows an assistant.
constexpr int overlayTagOf (EMeasurement m) noexcept
{
    return m == EMeasurement::kGainStaging ? kCtrlTagGainStageOverlay : kCtrlTagAutoMatchOverlay;
}

/** The measurement window in idle ticks (the framework's idle timer runs every 20 ms, 50 ticks a second),
    and the whole seconds an overlay counts down while a measurement runs. */
struct MeasurementWindow
{
    int ticks; ///< the tick that ends a measurement
    int ticksPerSecond; ///< idle ticks per second

    /// Seconds left, rounded up, never below 1: 3, 2, 1 over a 150-tick window.
    constexpr int countdownSeconds (int elapsedTicks) const noexcept
    {
        return std::max (1, (ticks + ticksPerSecond - 1 - elapsedTicks) / ticksPerSecond);
    }
};

/// 3 s, as the assistants' help texts promise.
inline constexpr MeasurementWindow kMeasurementWindow { 150, 50 };
static_assert (
    kMeasurementWindow.countdownSeconds (0) == 3 && kMeasurementWindow.countdownSeconds (149) == 1);

/// What the plug-in tells the user when a measurement finds no result.
inline constexpr const char* kSignalTooQuiet = "Signal too quiet — play audio during the measurement window";
inline constexpr const char* kOutputSilent = "Output is silent — check the expander and output settings";

/// The plug-in as an evaluation finds it: the two gains its suggestions start from, and the rate.
struct MeasurementInputs
{
    double inputGainDb = 0.0; ///< "Input Gain" now
    double outputGainDb = 0.0; ///< "Output Gain" now
    double sampleRate = 44100.0;
};

/// What an idle tick did to one assistant.
struct MeasurementEnd
{
    bool ended = false; ///< its window closed at this tick
    const char* failure = nullptr; ///< when it ended without a result: the text for the status bar
};

/// One assistant as its overlay shows it; levels and gains in dB, as the evaluation stored them.
struct MeasurementReading
{
    bool measuring = false;
    bool ready = false;
    int ticks = 0; ///< idle ticks since the start
    float suggestion = 0.f; ///< the gain to set
    float firstLevel = 0.f; ///< gain staging: the peak; auto-match: the raw input
    float secondLevel = 0.f; ///< gain staging: the RMS; auto-match: the final output
    float currentGain = 0.f; ///< the gain when the result was computed
};

/** Both assistants over the plug-in's shared state: the audio thread captures into its hand-overs, the
    idle hook ends each window here, the editor's buttons start them, and the overlays read them and apply
    or cancel a result. Main thread only; it touches the editor in no way, so the idle hook and the
    overlays show what it answers. Idle, measuring and ready: a start enters measuring from any state; the
    evaluation leaves a result (ready) or fails (idle); APPLY and CANCEL leave a result (idle). */
class MeasurementAssistant
{
public:
    /// shared: the plug-in's, which outlives the assistant; not owned.
    explicit MeasurementAssistant (SharedState& shared) noexcept
        : mShared (shared)
    {
    }
    MeasurementAssistant (const MeasurementAssistant&) = delete;
    MeasurementAssistant& operator= (const MeasurementAssistant&) = delete;

    const GainStagingState& gainStaging() const noexcept { return mShared.gainStaging; }
    const AutoMatchState& autoMatch() const noexcept { return mShared.autoMatch; }
    MeasurementReading reading (EMeasurement m) const noexcept;

    /// [ui] Starts m from any state, dropping an earlier result; the audio thread sees it from its next
    /// block.
    void start (EMeasurement m) noexcept;
    /// [ui] One idle tick: counts it for each running measurement and evaluates those whose window it
    /// closes.
    std::array<MeasurementEnd, 2> tick (const MeasurementInputs& now) noexcept;

    /// The value APPLY sets on gain (the parameter gainParamOf (m)), normalised: the suggestion on the
    /// parameter's step grid. Nothing for a suggestion that is not finite, which must not reach the host
    /// as the range's minimum.
    std::optional<double> appliedNormalized (EMeasurement m, const iplug::IParam& gain) const noexcept;
    /// The same in dB, as the overlay shows it; the bare suggestion without a parameter.
    float appliedSuggestion (EMeasurement m, const iplug::IParam* gain) const noexcept;
    /// [ui] APPLY, once the value is sent, or CANCEL: the result is no longer shown, but kept.
    void dismiss (EMeasurement m) noexcept;

private:
    MeasurementEnd evaluateGainStaging (double inputGainDb) noexcept;
    MeasurementEnd evaluateAutoMatch (double outputGainDb, double sampleRate) noexcept;

    SharedState& mShared;
};
} // namespace BrisvaleAudio
