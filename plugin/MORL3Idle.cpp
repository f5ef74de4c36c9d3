// SPDX-License-Identifier: GPL-3.0-or-later
// The idle hook: the once-per-process update notice and the end of the two measurement windows.
#include "MORL3.h"

#include "editor/StatusBarControl.h"
#include "igraphics/IControl.h"
#include "igraphics/IGraphics.h"

#include <atomic>

namespace BrisvaleAudio
{
namespace
{
constexpr const char* kUpdateNotice = "A new version is available at https://www.brisvale.example";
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

    const auto ends = mMeasurements.tick (
        { GetParam (kInputGain)->Value(), GetParam (kOutputGain)->Value(), GetSampleRate() });
    for (const EMeasurement m : kMeasurements)
    {
        const MeasurementEnd& end = ends[static_cast<std::size_t> (m)];
        if (!end.ended)
            continue;
        // A result is drawn by its overlay; a failure is told in the status bar, and the overlay goes.
        if (end.failure == nullptr)
        {
            redrawControl (overlayTagOf (m));
            continue;
        }
        postStatusMessage (end.failure);
        hideControl (overlayTagOf (m));
    }
}

bool MORL3::postStatusMessage (const char* text)
{
    return setStatusMessage (GetUI(), text);
}

void MORL3::hideControl (int tag)
{
    if (auto* ui = GetUI())
        if (auto* control = ui->GetControlWithTag (tag))
            control->Hide (true);
}

void MORL3::redrawControl (int tag)
{
    if (auto* ui = GetUI())
        if (auto* control = ui->GetControlWithTag (tag))
            control->SetDirty (false);
}
} // namespace BrisvaleAudio
