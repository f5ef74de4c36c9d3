// SPDX-License-Identifier: GPL-3.0-or-later
#include "PresetStripControl.h"

#include "TextFit.h"
#include "Theme.h"

#include "igraphics/IGraphics.h"
#include "plugin/PresetSession.h"
#include "services/PresetManager.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace iplug::igraphics;

namespace BrisvaleAudio
{
namespace
{
// Draws and handles the preset row. layoutZones cuts the control's rectangle into four zones
// measured from its right edge, hitTest maps a point to one of them, and OnMouseDown sends a press
// to the preset list, INIT, SAVE or SAVE AS. Preset actions go through the PresetSession pointer
// and pass refreshControls as the callback that reports parameter values to the host and to the
// bound controls. Zones are recomputed on every Draw and before a text entry or menu opens, so
// hitTest works from the last layout. The menu built by openDropdown is kept in mMenu until the
// next one replaces it.
constexpr const char* kFont = Theme::kFontRegular;
/// Roboto has no U+25BC; the editor's other bundled face has it, so the mark is drawn in that one.
constexpr const char* kArrowFont = Theme::kFontBold;

// Builds a text style centred both ways, used for button labels, the arrow mark, the kind tag and
// the name entry. The font defaults to the regular face.
IText centred (float size, const IColor& colour, const char* font = kFont)
{
    return IText (size, colour, font, EAlign::Center, EVAlign::Middle);
}
} // namespace

PresetStripControl::PresetStripControl (const IRECT& bounds, PresetSession* session)
    : IControl (bounds)
    , mSession (session)
{
}

PresetStripControl::~PresetStripControl() = default;

void PresetStripControl::layoutZones()
{
    const IRECT r = GetRECT();
    // Every zone is 20 tall and centred on the control's vertical middle. Zones are measured from
    // the right edge with 4-point gaps: with r.R = 500, SAVE AS spans 446–498, SAVE 406–442, INIT
    // 366–402, and the name button runs from r.L + 6 to 362.
    const float mid = (r.T + r.B) / 2.f, t = mid - 10.f, b = mid + 10.f;
    mNameRect = { r.L + 6.f, t, r.R - 138.f, b };
    mInitRect = { r.R - 134.f, t, r.R - 98.f, b };
    mSaveRect = { r.R - 94.f, t, r.R - 58.f, b };
    mSaveAsRect = { r.R - 54.f, t, r.R - 2.f, b };
}

PresetStripControl::EZone PresetStripControl::hitTest (float x, float y) const
{
    // A rectangle still at its default reports Empty() and can never match. The first zone
    // containing the point wins, tested in the order name, INIT, SAVE, SAVE AS.
    const auto in = [x, y] (const IRECT& z) { return !z.Empty() && z.Contains (x, y); };
    if (in (mNameRect))
        return EZone::NameButton;
    if (in (mInitRect))
        return EZone::Init;
    if (in (mSaveRect))
        return EZone::Save;
    if (in (mSaveAsRect))
        return EZone::SaveAs;
    return EZone::None;
}

// Loading and reporting -----------------------------------------------------------------------------

void PresetStripControl::refreshControls()
{
    auto* dlg = GetDelegate();
    IGraphics* ui = GetUI();
    // With no delegate or no attached UI there is no host to report to and nothing to redraw, so
    // nothing is done.
    if (dlg == nullptr || ui == nullptr)
        return;
    for (int i = 0; i < dlg->NParams(); ++i)
    {
        const auto* p = dlg->GetParam (i);
        // A null parameter slot is skipped, and its controls are left untouched.
        if (p == nullptr)
            continue;
        // The layer's gesture counter keeps host gestures balanced should one be open already.
        ui->BeginGesture (i);
        // The value is clamped to [0, 1] before it is sent, so an out-of-range stored value
        // reaches the host and the controls as 0 or 1.
        const double norm = std::clamp (p->GetNormalized(), 0.0, 1.0);
        // The value is sent between BeginGesture and EndGesture, so the host receives each
        // parameter as one complete gesture.
        dlg->SendParameterValueFromUI (i, norm);
        ui->EndGesture (i);
        // Every control bound to parameter i, on whichever value index it uses, is set to the same
        // normalized value. It is then marked for redraw with false, so its own action does not
        // fire and it does not send the value a second time.
        ui->ForControlWithParam (i,
            [norm] (IControl* c, int valIdx)
            {
                c->SetValue (norm, valIdx);
                c->SetDirty (false);
            });
    }
    // A final full redraw also covers controls bound to no parameter, such as this strip's name
    // and marks.
    ui->SetAllControlsDirty();
}

void PresetStripControl::loadPreset (int index)
{
    auto* dlg = GetDelegate();
    // The strip redraws only when load reports success. refreshControls is passed as the callback
    // through which the session reports the values it applied.
    if (mSession != nullptr && dlg != nullptr && mSession->load (index, *dlg, [this] { refreshControls(); }))
        SetDirty (false);
}

// Mouse and drop ------------------------------------------------------------------------------------

void PresetStripControl::OnMouseDown (float x, float y, const IMouseMod&)
{
    // A press outside every zone (None) does nothing.
    switch (hitTest (x, y))
    {
    case EZone::NameButton:
        openDropdown();
        break;
    case EZone::Init:
        if (auto* dlg = GetDelegate(); dlg != nullptr && mSession != nullptr)
        {
            // INIT resets through the session with the same report callback. The strip then
            // redraws whatever reset did.
            mSession->reset (*dlg, [this] { refreshControls(); });
            SetDirty (false);
        }
        break;
    case EZone::Save:
        doSave();
        break;
    case EZone::SaveAs:
        // SAVE AS always asks for a name, whereas SAVE may overwrite in place.
        openNameEntry();
        break;
    case EZone::None:
        break;
    }
}

void PresetStripControl::OnMouseOver (float x, float y, const IMouseMod& mod)
{
    // The base handler runs first. The strip then redraws only when the zone under the pointer
    // changes, not on every mouse move.
    IControl::OnMouseOver (x, y, mod);
    const EZone zone = hitTest (x, y);
    if (zone != mHoverZone)
    {
        mHoverZone = zone;
        SetDirty (false);
    }
}

void PresetStripControl::OnMouseOut()
{
    IControl::OnMouseOut();
    // Leaving the control clears the hover zone, so no button stays highlighted.
    if (mHoverZone != EZone::None)
    {
        mHoverZone = EZone::None;
        SetDirty (false);
    }
}

void PresetStripControl::OnDrop (const char* path)
{
    auto* dlg = GetDelegate();
    if (path == nullptr || mSession == nullptr || dlg == nullptr)
        return;
    const std::string& ext = mSession->manager().extension;
    const std::size_t len = std::strlen (path);
    // Only a path ending in the manager's extension is imported. The comparison is byte-wise and
    // case-sensitive: with extension ".abc", "/x/y.abc" passes, while "/x/y.ABC" is ignored. The
    // length check ensures a path shorter than the extension is rejected before memcmp could read
    // before its start.
    if (len < ext.size() || std::memcmp (path + len - ext.size(), ext.data(), ext.size()) != 0)
        return;
    if (mSession->import (path, *dlg, [this] { refreshControls(); }))
        SetDirty (false);
}

// Saving --------------------------------------------------------------------------------------------

void PresetStripControl::doSave()
{
    // When the session reports it overwrites, SAVE writes in place and returns even if overwrite
    // fails, so the name entry never opens in that case. Otherwise SAVE behaves like SAVE AS.
    if (mSession != nullptr && mSession->overwrites())
    {
        const auto* dlg = GetDelegate();
        if (dlg != nullptr && mSession->overwrite (*dlg))
            SetDirty (false);
        return;
    }
    openNameEntry();
}

void PresetStripControl::openNameEntry()
{
    IGraphics* ui = GetUI();
    if (ui == nullptr)
        return;
    // The entry starts with the loaded preset's name. It is empty when there is no session or the
    // session returns no name.
    const char* name = mSession != nullptr ? mSession->loadedName() : nullptr;
    const std::string initial = name != nullptr ? name : "";
    // The layout is refreshed first, so the text entry covers the name button's current rectangle
    // even if the control has moved since the last Draw.
    layoutZones();
    ui->CreateTextEntry (*this, centred (11.f, kTextNormal), mNameRect, initial.c_str(), 0);
}

void PresetStripControl::OnTextEntryCompletion (const char* str, int)
{
    const auto* dlg = GetDelegate();
    // A null or empty name saves nothing.
    if (str == nullptr || *str == '\0' || mSession == nullptr || dlg == nullptr)
        return;
    if (mSession->saveAs (str, *dlg))
        SetDirty (false);
}

// The preset list -----------------------------------------------------------------------------------

void PresetStripControl::openDropdown()
{
    IGraphics* ui = GetUI();
    // With no entries, no menu opens.
    if (ui == nullptr || mSession == nullptr || mSession->manager().entries.empty())
        return;
    const auto& entries = mSession->manager().entries;
    const int current = mSession->currentIndex();
    const int count = static_cast<int> (entries.size());
    int builtIns = 0;
    // Only the leading run of entries with an empty path counts as built-in; the first entry with
    // a path ends that run. For example, paths {"", "", "a", "b"} give builtIns = 2: FACTORY lists
    // 0–1, then a separator, then USER lists 2–3.
    while (builtIns < count && entries[static_cast<std::size_t> (builtIns)].path.empty())
        ++builtIns;

    using Item = IPopupMenu::Item;
    auto menu = std::make_unique<IPopupMenu> ("Presets");
    const auto addEntries = [&] (const char* title, int from, int to)
    {
        // Each section heading is a disabled title item tagged -1, which OnPopupMenuSelection
        // ignores. Each entry is tagged with its list index, and the current one is checked.
        menu->AddItem (title, -1, Item::kTitle | Item::kDisabled);
        for (int i = from; i < to; ++i)
            menu->AddItem (entries[static_cast<std::size_t> (i)].name.c_str(), i,
                i == current ? Item::kChecked : Item::kNoFlags);
    };
    if (builtIns > 0)
    {
        addEntries ("FACTORY", 0, builtIns);
        // The separator appears only when both sections have entries.
        if (builtIns < count)
            menu->AddSeparator();
    }
    if (builtIns < count)
        addEntries ("USER", builtIns, count);

    layoutZones();
    // The layer closes a menu that is still open (calling back into it) before it takes the new
    // one, so the previous menu is freed only afterwards.
    ui->CreatePopupMenu (*this, *menu, mNameRect, 0);
    mMenu = std::move (menu);
}

void PresetStripControl::OnPopupMenuSelection (IPopupMenu* menu, int)
{
    if (menu == nullptr)
        return;
    // The chosen item's tag is the list index set in openDropdown. Negative tags, which belong to
    // section titles, load nothing.
    const auto* item = menu->GetItem (menu->GetChosenItemIdx());
    if (item != nullptr && item->GetTag() >= 0)
        loadPreset (item->GetTag());
}

// Drawing -------------------------------------------------------------------------------------------

void PresetStripControl::Draw (IGraphics& g)
{
    // The layout is recomputed on every draw so the zones follow the control's current bounds, and
    // hitTest reads these rectangles.
    layoutZones();
    const IRECT r = GetRECT();
    g.FillRect (Theme::kStripFill, r);
    g.DrawLine (Theme::kStripLine, r.L, r.B, r.R, r.B, 1.f);
    drawNameBtn (g);
    drawButton (g, mInitRect, "INIT", EZone::Init);
    drawButton (g, mSaveRect, "SAVE", EZone::Save);
    drawButton (g, mSaveAsRect, "SAVE AS", EZone::SaveAs);
}

void PresetStripControl::drawButton (IGraphics& g, const IRECT& r, const char* label, EZone zone) const
{
    // Hover selects the brighter face, border and text. A modified session then gives SAVE the
    // accent colours whether or not it is hovered.
    const bool hover = mHoverZone == zone;
    IColor face = hover ? kBtnBgHover : kBtnBg;
    IColor outline = hover ? kBtnBorderHover : kBtnBorder;
    IColor text = hover ? kTextNormal : kTextDim;
    if (zone == EZone::Save && mSession != nullptr && mSession->modified())
    {
        face = Theme::kSaveModifiedFill;
        outline = Theme::kSaveModifiedBorder;
        text = kOrange;
    }
    g.FillRoundRect (face, r, 2.f);
    g.DrawRoundRect (outline, r, 2.f, 0.3f);
    g.DrawText (centred (10.f, text), label, r);
}

void PresetStripControl::drawNameBtn (IGraphics& g) const
{
    const IRECT& n = mNameRect;
    // m is the button's vertical middle; the arrow, tag and modified mark are centred on it.
    const float m = n.MH();
    const bool hover = mHoverZone == EZone::NameButton;
    const EPresetKind kind = mSession != nullptr ? mSession->kind() : EPresetKind::kPresetNone;
    const bool loaded = kind != EPresetKind::kPresetNone;

    const IColor face = hover ? Theme::kNameButtonHover : kBtnBg;
    const IColor outline = hover ? kBtnBorderHover : (loaded ? Theme::kNameButtonLoadedBorder : kBtnBorder);
    g.FillRoundRect (face, n, 2.f);
    g.DrawRoundRect (outline, n, 2.f, 0.3f);

    g.DrawText (centred (8.f, hover ? kOrange : Theme::kStripTextDim, kArrowFont), "\u25BC",
        { n.R - 14.f, m - 5.f, n.R - 2.f, m + 5.f });
    // x tracks the right edge of the room still free and moves left as each mark is placed. With
    // n.R = 362, the arrow spans 348–360 and x = 344. A tag then takes 298–344 (x = 294), the
    // modified mark takes 282–294 (x = 280), and the name is drawn from n.L + 7 to 280.
    float x = n.R - 18.f;

    // Only the factory and user kinds get a tag; any other loaded kind shows its name without one.
    if (kind == EPresetKind::kPresetFactory || kind == EPresetKind::kPresetUser)
    {
        const bool factory = kind == EPresetKind::kPresetFactory;
        const IRECT tag { x - 46.f, m - 7.f, x, m + 7.f };
        g.FillRoundRect (factory ? Theme::kFactoryTagFill : Theme::kUserTagFill, tag, 2.f);
        g.DrawRoundRect (factory ? Theme::kFactoryTagBorder : Theme::kUserTagBorder, tag, 2.f, 0.5f);
        g.DrawText (centred (9.f, factory ? Theme::kFactoryTagText : Theme::kUserTagText),
            factory ? "FACTORY" : "USER", tag);
        x -= 50.f;
    }
    if (mSession != nullptr && mSession->modified())
    {
        g.DrawText (centred (11.f, kOrange), "*", { x - 12.f, m - 6.f, x, m + 6.f });
        x -= 14.f;
    }

    const IRECT textRect { n.L + 7.f, n.T, x, n.B };
    // loaded can only be true when a session exists, so mSession is non-null in the else branch.
    // When the session returns a null name, nothing is drawn there.
    if (!loaded)
        g.DrawText (IText (11.f, Theme::kStripPlaceholder, kFont, EAlign::Near, EVAlign::Middle),
            "\u2014 Init \u2014", textRect);
    else if (const char* name = mSession->loadedName())
    {
        // A long name is cut to the room left of the marks, never drawn over them or the buttons.
        const IText style (11.f, kTextNormal, kFont, EAlign::Near, EVAlign::Middle);
        g.DrawText (style, fitText (g, style, name, textRect.W(), style.mSize).text.c_str(), textRect);
    }
}
} // namespace BrisvaleAudio
