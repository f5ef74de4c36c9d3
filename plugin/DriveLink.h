// SPDX-License-Identifier: GPL-3.0-or-later
// The drive link: while it is on, "Drive Makeup" follows the user's edits of "Drive Amount" in the
// opposite direction, so that more drive is met by less makeup gain.
#pragma once

#include "iplug/IParam.h"

#include <optional>

namespace BrisvaleAudio
{
/** Kept by the plug-in for as long as the instance lives; not a parameter, never saved, on when an
    instance is created. The LINK button shows and toggles it; the plug-in's UI hook hands it every new
    "Drive Amount" and sends the makeup it answers. Main thread only, no lock. */
class DriveLink
{
public:
    bool on() const noexcept { return mOn; }
    void setOn (bool on) noexcept { mOn = on; }
    void toggle() noexcept { mOn = !mOn; }
    /// dB: "Drive Amount" as the last call of follow saw it.
    double lastAmount() const noexcept { return mLastAmount; }

    /// [ui] "Drive Amount" has the value amount (dB). When the user made the change and the link is on,
    /// the normalised "Drive Makeup" to send, or nothing when the makeup is already there; always nothing
    /// otherwise. Either way the amount becomes the last amount, so the link causes no jump when it is
    /// switched on later.
    std::optional<double> follow (double amount, bool fromUser, const iplug::IParam& makeup) noexcept;

private:
    bool mOn = true;
    double mLastAmount = 0.0;
    /// dB, where the linked makeup would be off its 0.5 dB grid; the makeup sent is this, snapped.
    double mMakeupTarget = 0.0;
};
} // namespace BrisvaleAudio
