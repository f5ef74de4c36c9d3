// SPDX-License-Identifier: GPL-3.0-or-later
#include "DriveLink.h"

#include "Parameters.h"

#include <algorithm>

namespace BrisvaleAudio
{
std::optional<double> DriveLink::follow (double amount, bool fromUser, const iplug::IParam& makeup) noexcept
{
    std::optional<double> send;
    // The makeup follows a running target that moves by the opposite of every change of the amount. Only
    // the value sent is snapped, so steps finer than the makeup's grid (a slow drag, a wheel notch) add up
    // instead of being lost or doubled.
    if (fromUser && mOn)
    {
        // A makeup set another way since the last follow (the knob, the host, a preset) starts it again.
        if (makeup.FromNormalized (stepSnappedNormalized (makeup, mMakeupTarget)) != makeup.Value())
            mMakeupTarget = makeup.Value();
        mMakeupTarget = std::min (mMakeupTarget - (amount - mLastAmount), 12.0);
        if (mMakeupTarget < -24.0)
            mMakeupTarget = -24.0;
        const double v = stepSnappedNormalized (makeup, mMakeupTarget);
        if (makeup.FromNormalized (v) != makeup.Value())
            send = v;
    }
    mLastAmount = amount;
    return send;
}
} // namespace BrisvaleAudio
