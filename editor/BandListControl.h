// SPDX-License-Identifier: GPL-3.0-or-later
// The list of enabled EQ bands below the curve: one row per band with its settings, selection by
// click, solo / mute / delete buttons and a right-button menu that changes the band's type.
#pragma once

#include "igraphics/IControl.h"
#include "igraphics/IGraphics.h"
#include "igraphics/IPopupMenu.h"
#include "iplug/IEditorDelegate.h"
#include "plugin/Parameters.h"

#include <array>
#include <string>

namespace BrisvaleAudio
{
/// Where the parts of one row sit, for a row rectangle.
struct BandRowLayout
{
    iplug::igraphics::IRECT label, type, freq, value, solo, mute, del;
};

/// Row n (counted from 1) of a list over bounds: 25 px high, 2 px in from the sides, 4 px apart.
iplug::igraphics::IRECT bandListRowRect (const iplug::igraphics::IRECT& bounds, int n) noexcept;
BandRowLayout bandRowLayout (const iplug::igraphics::IRECT& row) noexcept;

/// "1.0 kHz" from 1000 Hz up, else "999 Hz".
std::string bandFreqText (double freqHz);
/// Slope for the pass types ("24 dB/oct"), signed gain for the others ("+0.0 dB").
std::string bandValueText (int typeValue, double gainDb, double slope);

class BandListControl : public iplug::igraphics::IControl
{
public:
    /// Row labels by the value of a band's "Type" parameter; the type menu lists the parameter's items.
    static constexpr std::array<const char*, kNumBandTypeItems> kBandTypeShortNames { "HP", "LoSh", "Bell",
        "HiSh", "LP" };

    /// [ui] Reads and sets band parameters through the delegate (the plug-in); the selection is the
    /// plug-in's, shared with the EQ curve (−1 for none) and outliving the editor.
    BandListControl (
        const iplug::igraphics::IRECT& bounds, iplug::IEditorDelegate& delegate, int& selectedBand);
    ~BandListControl() override = default;

    void OnMouseDown (float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    /// Ignored: a quick second press must neither repeat an action nor reset the bands to defaults.
    void OnMouseDblClick (float, float, const iplug::igraphics::IMouseMod&) override { }
    void OnPopupMenuSelection (iplug::igraphics::IPopupMenu* menu, int valIdx) override;
    void Draw (iplug::igraphics::IGraphics& g) override;
    /// Only ever redraws: the 64 slots are never kept up to date, so sending them to the host (as a
    /// plain SetDirty() on a bound control would) would overwrite the bands with stale values.
    void SetDirty (bool triggerAction = true, int valIdx = iplug::kNoValIdx) override;

    // [ui] The row buttons, for a band 0…7.
    void deleteBand (int band);
    void toggleMute (int band);
    void toggleSolo (int band);

    /// The band whose type menu is (or was last) open, −1 after a choice was applied.
    int menuBand() const noexcept { return mMenuBand; }

private:
    double paramValue (int band, int offset) const noexcept;
    bool paramOn (int band, int offset) const noexcept { return paramValue (band, offset) >= 0.5; }
    /// One complete host gesture that sets a band parameter to a plain value.
    void setParam (int band, int offset, double plain);
    void markAllDirty();
    /// Calls visit (band, row) for each band the list shows: the enabled ones in order, while their row
    /// fits in the list. Returns the band for which visit returned true, where it stopped; −1 when none did.
    template <typename Visit> int forEachListedBand (Visit&& visit) const;
    /// Band under (x, y) and its row rectangle; −1 when no row holds the point.
    int bandAt (float x, float y, iplug::igraphics::IRECT& row) const noexcept;
    void drawRow (iplug::igraphics::IGraphics& g, int band, const iplug::igraphics::IRECT& row) const;

    iplug::IEditorDelegate& mDelegate;
    int& mSelectedBand;
    int mMenuBand = -1;
    iplug::igraphics::IPopupMenu mTypeMenu;
};
} // namespace BrisvaleAudio
