// SPDX-License-Identifier: GPL-3.0-or-later
// The panel behind the drive row: the drive stage's on/off switch ("SAT") with its lamp, a divider, and
// the four drive-model buttons. Edits "Drive Active" (slot 0) and "Drive Mode" (slot 1) with one host
// gesture per click; draws straight from the parameters, so it keeps no state of its own.
#pragma once

#include "StatusBarControl.h"

#include "igraphics/IControl.h"
#include "igraphics/IGraphics.h"

namespace BrisvaleAudio
{
class DriveStripControl : public iplug::igraphics::IControl, public IStatusBarClient
{
public:
    using IRECT = iplug::igraphics::IRECT;
    using IMouseMod = iplug::igraphics::IMouseMod;
    using IGraphics = iplug::igraphics::IGraphics;

    /// dividerX: x of the divider line; modeX: x where the first mode button starts (editor points).
    DriveStripControl (const IRECT& bounds, float dividerX, float modeX);

    void Draw (IGraphics& g) override;
    void OnMouseDown (float x, float y, const IMouseMod& mod) override;
    /// One more click on the zone under the pointer (SAT toggles again, a model button selects its model);
    /// never the framework's reset of both parameters.
    void OnMouseDblClick (float x, float y, const IMouseMod& mod) override { OnMouseDown (x, y, mod); }
    void OnMouseOver (float x, float y, const IMouseMod& mod) override;
    void OnMouseOut() override;

    static constexpr int kNumModes = 4;
    static constexpr float kSwitchZoneWidth = 60.f;
    static constexpr float kModeButtonWidth = 54.f;
    static constexpr float kModeButtonHeight = 20.f;
    static constexpr float kModeButtonPitch = 58.f;

    /// Hover text of drive model k (0 … 3), null outside that range.
    static const char* modeDescription (int k) noexcept;

    // Hit zones (pure geometry).
    bool inSwitchZone (float x, float y) const noexcept;
    /// Mode button k's rectangle: left and top edges inside, right and bottom outside.
    IRECT modeButtonRect (int k) const noexcept;
    /// Index of the mode button under (x, y), or -1 when none (the switch zone is not tested here).
    int modeButtonAt (float x, float y) const noexcept;

    float dividerX() const noexcept { return mDividerX; }
    float modeX() const noexcept { return mModeX; }

private:
    /// Sends plain value to the parameter of slot valIdx as one gesture, then redraws.
    void sendPlain (int valIdx, double plain);

    float mDividerX;
    float mModeX;
};
} // namespace BrisvaleAudio
