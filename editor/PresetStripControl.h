// SPDX-License-Identifier: GPL-3.0-or-later
// The preset row below the header: a name button that opens the preset list, INIT, SAVE and SAVE AS,
// and file drops. It shows and changes the plug-in's preset session, which outlives the editor.
#pragma once

#include "Theme.h"

#include "igraphics/IControl.h"
#include "igraphics/IPopupMenu.h"
#include "plugin/Parameters.h"

#include <memory>

namespace BrisvaleAudio
{
class PresetSession;

/// Everything runs on the main thread; there is no lock. Attached with the tag kCtrlTagPresetStrip.
class PresetStripControl : public iplug::igraphics::IControl
{
public:
    enum class EZone : int
    {
        None,
        NameButton,
        Init,
        Save,
        SaveAs
    };

    /// session: what the plug-in has loaded from its preset list; it outlives every editor; not owned.
    PresetStripControl (const iplug::igraphics::IRECT& bounds, PresetSession* session);
    ~PresetStripControl() override;

    void OnMouseDown (float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOver (float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOut() override;
    void OnDrop (const char* path) override;
    void OnPopupMenuSelection (iplug::igraphics::IPopupMenu* menu, int valIdx) override;
    void OnTextEntryCompletion (const char* str, int valIdx) override;
    void Draw (iplug::igraphics::IGraphics& g) override;
    /// The layer turns the second press of a double click into a call here; it does nothing, so a
    /// double click acts once (one INIT, not two).
    void OnMouseDblClick (float, float, const iplug::igraphics::IMouseMod&) override { }

    /// The zone under (x, y), from the rectangles of the last layout (none before the first draw).
    EZone hitTest (float x, float y) const;
    /// Loads list entry index into the parameters and reports every parameter to the host.
    void loadPreset (int index);
    /// Sends every parameter's value to the host (one gesture each, in index order) and moves the
    /// bound controls; the session's report while it applies a preset.
    void refreshControls();
    void openDropdown();
    void openNameEntry();
    /// Overwrites a changed user preset, otherwise asks for a name.
    void doSave();
    /// The name button: face, down-arrow mark, kind tag, modified mark and the preset name.
    void drawNameBtn (iplug::igraphics::IGraphics& g) const;

    static constexpr iplug::igraphics::IColor kBtnBg = Theme::kStripButton;
    static constexpr iplug::igraphics::IColor kBtnBgHover = Theme::kStripButtonHover;
    static constexpr iplug::igraphics::IColor kBtnBorder = Theme::kStripButtonBorder;
    static constexpr iplug::igraphics::IColor kBtnBorderHover = Theme::kStripButtonBorderHover;
    static constexpr iplug::igraphics::IColor kOrange = Theme::kAccent;
    static constexpr iplug::igraphics::IColor kTextNormal = Theme::kStripText;
    static constexpr iplug::igraphics::IColor kTextDim = Theme::kStripTextDim;

private:
    void layoutZones();
    void drawButton (iplug::igraphics::IGraphics& g, const iplug::igraphics::IRECT& r, const char* label,
        EZone zone) const;
    PresetSession* mSession;
    EZone mHoverZone = EZone::None;
    iplug::igraphics::IRECT mNameRect, mInitRect, mSaveRect, mSaveAsRect;
    std::unique_ptr<iplug::igraphics::IPopupMenu> mMenu;
};
} // namespace BrisvaleAudio
