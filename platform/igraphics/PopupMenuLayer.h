// SPDX-License-Identifier: GPL-3.0-or-later
// The open popup menu, drawn by the editor layer inside the editor and modal within it: where it lies,
// which rows show, the item under the pointer or the keys, and the choice told to its control.
#pragma once

#include "IGraphicsStructs.h"
#include "IPopupMenu.h"

#include <utility>
#include <vector>

namespace iplug::igraphics
{
class FontManager;
class IDrawBackend;

class PopupMenuLayer
{
public:
    /// Its items are measured in the editor's fonts; its area is marked dirty in the editor.
    PopupMenuLayer (IGraphics& graphics, const FontManager& fonts)
        : mGraphics (graphics)
        , mFonts (fonts)
    {
    }
    PopupMenuLayer (const PopupMenuLayer&) = delete;
    PopupMenuLayer& operator= (const PopupMenuLayer&) = delete;

    bool IsOpen() const noexcept { return mState.mMenu != nullptr; }
    IPopupMenu* Menu() const noexcept { return mState.mMenu; }
    /// Unscaled; empty while closed.
    IRECT Rect() const noexcept { return IsOpen() ? mState.mRect : IRECT {}; }

    /// Opens the menu for the control with nothing chosen yet; Place then puts it on screen.
    void Open (IControl& control, IPopupMenu& menu, int valIdx);
    /// The parameters of the press that opened the menu: their gestures end when it closes.
    void KeepGestures (std::vector<int> params) { mState.mGesture = std::move (params); }
    /// Below the anchor (above it, or shifted up, when there is no room), at least as wide as the anchor
    /// and its longest item, inside the editor.
    void Place (const IRECT& anchor);

    /// Item rectangle (unscaled), empty when the item is scrolled away or absent.
    IRECT ItemRect (int itemIdx) const noexcept;
    /// Closes with the item chosen; false, and the menu stays open, when it cannot be chosen.
    bool Choose (int itemIdx);
    /// Closes with nothing chosen: the control hears null.
    void Dismiss();
    /// Closes without telling the control (the editor is closing); the press's gestures still end.
    void Cancel();

    // Input while open, in unscaled points.
    /// An item chooses, a title or separator does nothing, a press outside dismisses.
    void OnPress (float x, float y);
    void OnMove (float x, float y);
    /// One row per notch.
    void OnWheel (float x, float y, float d);
    /// Up and down move over the enabled items, Return chooses, Escape dismisses.
    void OnKey (const IKeyPress& key);

    /// Draws straight onto the frame's back end, over the controls.
    void Draw (IDrawBackend& to) const;

private:
    struct State
    {
        IPopupMenu* mMenu = nullptr;
        IControl* mControl = nullptr;
        int mValIdx = 0;
        IRECT mRect;
        int mScroll = 0; // index of the first visible item
        int mHover = -1;
        std::vector<int> mGesture; // parameters of the press that opened it
    };

    void close (bool callBack, int chosen);
    int visibleRows() const noexcept;
    int itemAt (float x, float y) const noexcept;
    /// Moves the hover to the next enabled item in the direction, scrolling it into view.
    void step (int dir);

    IGraphics& mGraphics;
    const FontManager& mFonts;
    State mState;
};
} // namespace iplug::igraphics
