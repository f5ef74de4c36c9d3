// SPDX-License-Identifier: GPL-3.0-or-later
// The open text entry, drawn by the editor layer inside the editor and modal within it: the field, its
// text as typed, and the text told to its control on commit.
#pragma once

#include "IGraphicsStructs.h"

#include <string>

namespace iplug::igraphics
{
class FontManager;
class IDrawBackend;

class TextEntryLayer
{
public:
    /// Its text is measured in the editor's fonts; its area is marked dirty in the editor.
    TextEntryLayer (IGraphics& graphics, const FontManager& fonts)
        : mGraphics (graphics)
        , mFonts (fonts)
    {
    }
    TextEntryLayer (const TextEntryLayer&) = delete;
    TextEntryLayer& operator= (const TextEntryLayer&) = delete;

    bool IsOpen() const noexcept { return mState.mControl != nullptr; }
    const std::string& Text() const noexcept { return mState.mText; }
    /// Unscaled; empty while closed.
    IRECT Rect() const noexcept { return IsOpen() ? mState.mRect : IRECT {}; }

    /// Opens for the control with the initial text selected, so that the first key typed replaces it;
    /// the field is moved (not clipped) to lie inside the editor.
    void Open (IControl& control, const IText& style, const IRECT& bounds, const char* initial, int valIdx);
    /// Appends typed text; control characters are not text.
    void Type (const char* utf8);
    /// Closes and tells the control the text.
    void Commit();
    /// Closes without telling the control.
    void Cancel();

    // Input while open, in unscaled points.
    /// A press outside the field abandons the edit.
    void OnPress (float x, float y);
    /// Return commits, Escape cancels, Backspace removes the last character (or the selected text).
    void OnKey (const IKeyPress& key);

    /// Draws straight onto the frame's back end, over the controls.
    void Draw (IDrawBackend& to) const;

private:
    struct State
    {
        IControl* mControl = nullptr;
        IText mStyle;
        IRECT mRect;
        std::string mText;
        int mValIdx = 0;
        bool mSelectAll = true; // the first key typed replaces the initial text
    };

    void close (bool commit);

    IGraphics& mGraphics;
    const FontManager& mFonts;
    State mState;
};
} // namespace iplug::igraphics
