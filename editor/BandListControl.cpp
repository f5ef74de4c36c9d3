// SPDX-License-Identifier: GPL-3.0-or-later
#include "BandListControl.h"

#include "Theme.h"
#include "plugin/Parameters.h"

#include <algorithm>
#include <cstdio>

using namespace iplug::igraphics;

namespace BrisvaleAudio
{
namespace
{
constexpr float kRowPitch = 29.f;
constexpr float kTextSize = 13.f;
// Alpha out of 255 for muted rows, about 45 % opacity.
constexpr int kMutedTextAlpha = 114;

/// The Type value as a table index; the parameter's range keeps it in 0…4, the clamp keeps a
/// stray value from indexing outside the tables.
int typeIndex (double typeValue) noexcept
{
    // The cast truncates, so 2.7 selects item 2.
    return std::clamp (static_cast<int> (typeValue), 0, kNumBandTypeItems - 1);
}

IText rowText (const IColor& colour, bool muted, EAlign align)
{
    const IColor c = muted ? IColor::RGBA (colour.R, colour.G, colour.B, kMutedTextAlpha) : colour;
    return IText (kTextSize, c, Theme::kFontRegular, align, EVAlign::Middle);
}
} // namespace

IRECT bandListRowRect (const IRECT& bounds, int n) noexcept
{
    // Rows are numbered from 1. With bounds.T = 100, row 1 spans 102 to 127 and row 2 spans 131 to
    // 156.
    const float top = bounds.T + kRowPitch * float (n - 1);
    return { bounds.L + 2.f, top + 2.f, bounds.R - 2.f, bounds.T + kRowPitch * float (n) - 2.f };
}

BandRowLayout bandRowLayout (const IRECT& r) noexcept
{
    const float cy = 0.5f * (r.T + r.B);
    BandRowLayout p;
    // The label, type and value columns have fixed widths, and the frequency column takes the
    // space between type and value. The three buttons are 18 × 14 px, centred on the row's middle.
    p.label = { r.L + 3.f, r.T + 3.f, r.L + 21.f, r.B - 3.f };
    p.type = { r.L + 25.f, r.T + 3.f, r.L + 55.f, r.B - 3.f };
    p.freq = { r.L + 59.f, r.T + 3.f, r.R - 122.f, r.B - 3.f };
    p.value = { r.R - 120.f, r.T + 3.f, r.R - 68.f, r.B - 3.f };
    p.solo = { r.R - 65.f, cy - 7.f, r.R - 47.f, cy + 7.f };
    p.mute = { r.R - 44.f, cy - 7.f, r.R - 26.f, cy + 7.f };
    p.del = { r.R - 23.f, cy - 7.f, r.R - 5.f, cy + 7.f };
    return p;
}

std::string bandFreqText (double freqHz)
{
    char buf[48];
    // %.0f rounds, so 999.6 Hz shows as "1000 Hz", while 1000 Hz itself shows as "1.0 kHz".
    if (freqHz >= 1000.0)
        std::snprintf (buf, sizeof (buf), "%.1f kHz", freqHz / 1000.0);
    else
        std::snprintf (buf, sizeof (buf), "%.0f Hz", freqHz);
    return buf;
}

std::string bandValueText (int typeValue, double gainDb, double slope)
{
    char buf[48];
    if (isPassItem (typeValue))
        std::snprintf (buf, sizeof (buf), "%d dB/oct", 12 * static_cast<int> (slope));
    else
        std::snprintf (buf, sizeof (buf), "%+.1f dB", gainDb == 0.0 ? 0.0 : gainDb); // −0 reads "+0.0"
    return buf;
}

BandListControl::BandListControl (const IRECT& bounds, iplug::IEditorDelegate& delegate, int& selectedBand)
    : IControl (bounds)
    , mDelegate (delegate)
    , mSelectedBand (selectedBand)
{
    // Bound so that the framework redraws the list on every band edit; the slots themselves are never read.
    SetNVals (kNumBands * kNumBandParams);
    // Slot k is bound to parameter kBand1Enabled + k, so the band parameters must form one
    // unbroken run starting there.
    for (int k = 0; k < kNumBands * kNumBandParams; ++k)
        SetParamIdx (kBand1Enabled + k, k);
    // Right presses open the type menu instead of the host's parameter menu, and every action is a
    // gesture of its own rather than one bracket over all 64 parameters.
    SetWantsRightClick (true);
    SetAutoGestures (false);
}

double BandListControl::paramValue (int band, int offset) const noexcept
{
    const auto& dlg = static_cast<const iplug::IEditorDelegate&> (mDelegate);
    const iplug::IParam* p = dlg.GetParam (bandParamIndex (band, offset));
    // A parameter that cannot be found reads as 0, which paramOn treats as off.
    return p != nullptr ? p->Value() : 0.0;
}

void BandListControl::setParam (int band, int offset, double plain)
{
    const int idx = bandParamIndex (band, offset);
    const iplug::IParam* p = mDelegate.GetParam (idx);
    if (p == nullptr)
        return;
    // The host is sent a normalised value, so the plain value is first converted by the
    // parameter's own range.
    const double norm = p->ToNormalized (plain);
    // Begin, send and end together make one complete gesture per value, since auto gestures are
    // off.
    BeginGestureOn (GetUI(), mDelegate, idx);
    mDelegate.SendParameterValueFromUI (idx, norm);
    EndGestureOn (GetUI(), mDelegate, idx);
}

void BandListControl::SetDirty (bool, int valIdx)
{
    // Always passes false, whatever the caller asked, so no slot value is sent to the host.
    IControl::SetDirty (false, valIdx);
}

void BandListControl::markAllDirty()
{
    // Every control in the UI is marked for redraw, not just this list.
    if (auto* ui = GetUI())
        ui->SetAllControlsDirty();
    SetDirty (false);
}

template <typename Visit> int BandListControl::forEachListedBand (Visit&& visit) const
{
    const IRECT& bounds = GetRECT();
    int n = 0;
    for (int b = 0; b < kNumBands; ++b)
    {
        if (!paramOn (b, kBandEnabled))
            continue;
        // n counts only enabled bands, so rows pack together. If only bands 2 and 5 are on, they
        // take rows 1 and 2.
        const IRECT row = bandListRowRect (bounds, ++n);
        // Enabled bands whose row would pass the list's bottom are neither drawn nor clickable.
        if (row.B > bounds.B)
            break;
        if (visit (b, row))
            return b;
    }
    return -1;
}

int BandListControl::bandAt (float x, float y, IRECT& row) const noexcept
{
    return forEachListedBand (
        [&] (int, const IRECT& r)
        {
            if (!r.Contains (x, y))
                return false;
            row = r;
            return true;
        });
}

void BandListControl::OnMouseDown (float x, float y, const IMouseMod& mod)
{
    IRECT row;
    const int b = bandAt (x, y, row);
    if (b < 0)
        return;

    // A right press anywhere on a row opens the type menu. The menu is rebuilt each time, with
    // item indices equal to Type values and the band's current type checked.
    if (mod.R)
    {
        mMenuBand = b;
        mTypeMenu.Clear();
        for (int i = 0; i < kNumBandTypeItems; ++i)
            mTypeMenu.AddItem (kBandTypeItemNames[static_cast<std::size_t> (i)], i);
        mTypeMenu.CheckItem (typeIndex (paramValue (b, kBandType)), true);
        // The menu opens at the press point, passed as a zero-size rectangle.
        if (auto* ui = GetUI())
            ui->CreatePopupMenu (*this, mTypeMenu, IRECT (x, y, x, y));
        return;
    }

    const BandRowLayout parts = bandRowLayout (row);
    // Buttons are tested first; a press anywhere else on the row, including its text, selects the
    // band.
    if (parts.del.Contains (x, y))
        deleteBand (b);
    else if (parts.mute.Contains (x, y))
        toggleMute (b);
    else if (parts.solo.Contains (x, y))
        toggleSolo (b);
    else
    {
        mSelectedBand = b;
        markAllDirty();
    }
}

void BandListControl::OnPopupMenuSelection (IPopupMenu* menu, int)
{
    // Nothing changes when no item was chosen or no band is pending. The chosen index is used
    // directly as the Type value, which matches the order the items were added.
    if (menu == nullptr || menu->GetChosenItemIdx() < 0 || mMenuBand < 0)
        return;
    setParam (mMenuBand, kBandType, static_cast<double> (menu->GetChosenItemIdx()));
    mMenuBand = -1;
    markAllDirty();
}

void BandListControl::toggleSolo (int band)
{
    const bool wasOn = paramOn (band, kBandSolo);
    // Solo is exclusive: every band's solo is cleared, then this band's is set only if it was off,
    // so pressing a soloed band leaves none soloed. Each call is its own gesture.
    for (int k = 0; k < kNumBands; ++k)
        setParam (k, kBandSolo, 0.0);
    if (!wasOn)
        setParam (band, kBandSolo, 1.0);
    markAllDirty();
}

void BandListControl::toggleMute (int band)
{
    setParam (band, kBandMuted, paramOn (band, kBandMuted) ? 0.0 : 1.0);
    markAllDirty();
}

void BandListControl::deleteBand (int band)
{
    // Deleting disables the band and clears its mute and solo. Frequency, gain and the other
    // settings keep their values.
    setParam (band, kBandEnabled, 0.0);
    setParam (band, kBandMuted, 0.0);
    setParam (band, kBandSolo, 0.0);
    // The selection is cleared only when it pointed at the deleted band.
    if (mSelectedBand == band)
        mSelectedBand = -1;
    markAllDirty();
}

void BandListControl::Draw (IGraphics& g)
{
    const IRECT& bounds = GetRECT();
    g.FillRoundRect (Theme::kListFill, bounds, 3.f);
    g.DrawRoundRect (Theme::kListOutline, bounds, 3.f, 0.5f);

    forEachListedBand (
        [&] (int b, const IRECT& row)
        {
            drawRow (g, b, row);
            return false;
        });
}

void BandListControl::drawRow (IGraphics& g, int b, const IRECT& row) const
{
    if (b == mSelectedBand)
    {
        g.FillRoundRect (Theme::kListSelectedRow, row, 3.f);
        g.DrawRoundRect (Theme::kListSelectedOutline, row, 3.f, 0.5f);
    }
    else
        g.FillRoundRect (Theme::kListRow, row, 3.f);

    const int type = typeIndex (paramValue (b, kBandType));
    const bool muted = paramOn (b, kBandMuted);
    const bool solo = paramOn (b, kBandSolo);
    const BandRowLayout parts = bandRowLayout (row);
    char label[16];
    // Bands are shown counted from 1, so band 0 reads "B1".
    std::snprintf (label, sizeof (label), "B%d", b + 1);

    g.DrawText (rowText (Theme::kAccent, muted, EAlign::Near), label, parts.label);
    g.DrawText (rowText (Theme::kListTypeText, muted, EAlign::Near),
        kBandTypeShortNames[static_cast<std::size_t> (type)], parts.type);
    g.DrawText (rowText (Theme::kListFreqText, muted, EAlign::Near),
        bandFreqText (paramValue (b, kBandFreq)).c_str(), parts.freq);
    g.DrawText (rowText (Theme::kAccent, muted, EAlign::Far),
        bandValueText (type, paramValue (b, kBandGain), paramValue (b, kBandSlope)).c_str(), parts.value);

    const IText buttonText (kTextSize, Theme::kListButtonText);
    g.FillRoundRect (solo ? Theme::kSoloOn : Theme::kListButtonOff, parts.solo, 3.f);
    g.DrawText (buttonText, "S", parts.solo);
    g.FillRoundRect (muted ? Theme::kMuteOn : Theme::kListButtonOff, parts.mute, 3.f);
    g.DrawText (buttonText, "M", parts.mute);
    g.FillRoundRect (Theme::kDeleteFill, parts.del, 3.f);
    g.DrawText (IText (kTextSize, Theme::kDeleteText), "\xC3\x97", parts.del); // U+00D7 ×
}
} // namespace BrisvaleAudio
