// SPDX-License-Identifier: GPL-3.0-or-later
// The idle hook: the once-per-process update notice and the end of the two measurement windows.
#include "MORL3.h"

#include "Measurement.h"

#include "editor/StatusBarControl.h"
#include "igraphics/IControl.h"
#include "igraphics/IGraphics.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace BrisvaleAudio
{
namespace
{
constexpr const char* kUpdateNotice = "A new version is available at https://www.brisvale.example";
constexpr const char* kTooQuiet = "Signal too quiet — play audio during the measurement window";
constexpr const char* kOutputSilent = "Output is silent — check the expander and output settings";

/// At most 24; then anything below −24 becomes −24.
double clampSuggestion (double x) noexcept
{
    x = std::min (x, 24.0);
    return x < -24.0 ? -24.0 : x;
}
} // namespace

void MORL3::OnIdle()
{
    // Process-wide: the first instance whose open status bar shows the notice ends it for every instance.
    static std::atomic<bool> s_notified { false };
    if (!s_notified.load (std::memory_order_acquire) && mUpdateAvailable
        && mUpdateAvailable->load (std::memory_order_acquire))
    {
        if (postStatusMessage (kUpdateNotice))
            s_notified.store (true, std::memory_order_release);
    }

    if (mShared.gainStaging.measuring.load (std::memory_order_acquire))
    {
        if (++mShared.gainStaging.ticks >= kMeasurementWindow.ticks)
            evaluateGainStaging();
    }
    if (mShared.autoMatch.measuring.load (std::memory_order_acquire))
    {
        if (++mShared.autoMatch.ticks >= kMeasurementWindow.ticks)
            evaluateAutoMatch();
    }
}

void MORL3::evaluateGainStaging()
{
    GainStagingState& gs = mShared.gainStaging;
    gs.measuring.store (false, std::memory_order_release);
    const double pk = gs.maxPeak.load (std::memory_order_relaxed);
    if (pk < 0.001)
    {
        postStatusMessage (kTooQuiet);
        hideOverlay (kCtrlTagGainStageOverlay);
        return;
    }
    const double peakDb = std::max (-120.0, 20.0 * std::log10 (pk));
    const double rmsDb = std::max (-120.0,
        20.0
            * std::log10 (std::max (1e-6, static_cast<double> (gs.maxRMS.load (std::memory_order_relaxed)))));
    const double g = GetParam (kInputGain)->Value();
    const double suggestion = clampSuggestion (g + std::min (-12.0 - peakDb, -18.0 - rmsDb));
    gs.suggestion.store (static_cast<float> (suggestion));
    gs.peakDb.store (static_cast<float> (peakDb));
    gs.rmsDb.store (static_cast<float> (rmsDb));
    gs.inputGain.store (static_cast<float> (g));
    gs.ready.store (true);
    redrawOverlay (kCtrlTagGainStageOverlay);
}

void MORL3::evaluateAutoMatch()
{
    AutoMatchState& am = mShared.autoMatch;
    am.measuring.store (false, std::memory_order_release);
    // A reset request still pending means no block ran during the window: the published sums are from
    // before the start and must not be evaluated.
    const bool neverStarted = am.reset.exchange (false, std::memory_order_acq_rel);
    const std::int64_t n = am.samples.load (std::memory_order_acquire);
    const double inEnergy = am.inEnergy.load (std::memory_order_relaxed);
    const double outEnergy = am.outEnergy.load (std::memory_order_relaxed);
    const auto minimum = static_cast<std::int64_t> (0.3 * GetSampleRate());

    const char* failure = nullptr;
    if (neverStarted || n < minimum)
        failure = kTooQuiet;
    else if (n <= 0 || outEnergy / static_cast<double> (n) < 1e-12)
        failure = kOutputSilent;
    if (failure != nullptr)
    {
        postStatusMessage (failure);
        hideOverlay (kCtrlTagAutoMatchOverlay);
        return;
    }
    const double inDb = 10.0 * std::log10 (std::max (1e-12, inEnergy / static_cast<double> (n)));
    const double outDb = 10.0 * std::log10 (outEnergy / static_cast<double> (n));
    const double g = GetParam (kOutputGain)->Value();
    am.suggestion.store (static_cast<float> (clampSuggestion (inDb - outDb + g)));
    am.inputDb.store (static_cast<float> (inDb));
    am.outputDb.store (static_cast<float> (outDb));
    am.outputGain.store (static_cast<float> (g));
    am.ready.store (true);
    redrawOverlay (kCtrlTagAutoMatchOverlay);
}

bool MORL3::postStatusMessage (const char* text)
{
    auto* ui = GetUI();
    if (ui == nullptr)
        return false;
    setStatusMessage (ui, text);
    // Received only if a bar now holds the text.
    for (int i = 0; i < ui->NControls(); ++i)
        if (const auto* bar = dynamic_cast<const StatusBarControl*> (ui->GetControl (i)))
            if (bar->message() == text)
                return true;
    return false;
}

void MORL3::hideOverlay (int tag)
{
    if (auto* ui = GetUI())
        if (auto* overlay = ui->GetControlWithTag (tag))
            overlay->Hide (true);
}

void MORL3::redrawOverlay (int tag)
{
    if (auto* ui = GetUI())
        if (auto* overlay = ui->GetControlWithTag (tag))
            overlay->SetDirty (false);
}
} // namespace BrisvaleAudio
