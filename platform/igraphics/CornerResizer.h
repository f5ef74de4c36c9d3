// SPDX-License-Identifier: GPL-3.0-or-later
// The handle in the editor's bottom-right corner that scales the whole editor: where it is, its grip, and
// the pointer over it or dragging it.
#pragma once

#include "IGraphicsStructs.h"

#include <utility>

namespace iplug::igraphics
{
class IDrawBackend;

class CornerResizer
{
public:
    /// In the corner of a w × h point editor.
    CornerResizer (int w, int h) noexcept
        : mWidth (w)
        , mHeight (h)
    {
    }

    /// The grip is drawn in overColour while hovered, in dragColour while dragged, else not at all.
    void Attach (const IColor& overColour, const IColor& dragColour, float size) noexcept;
    bool IsAttached() const noexcept { return mAttached; }
    /// Its square (unscaled); empty while none is attached.
    IRECT Rect() const noexcept;
    bool Contains (float x, float y) const noexcept { return mAttached && Rect().Contains (x, y); }
    void Draw (IDrawBackend& to) const;

    /// Its look changed: the next frame repaints it, after the controls' areas.
    void MarkDirty() noexcept { mDirty = true; }
    bool TakeDirty() noexcept { return std::exchange (mDirty, false); }

    void SetOver (bool over) noexcept;
    /// A drag from the press at (px, py) pixels, at the scale the editor had then.
    void BeginDrag (float px, float py, float scale) noexcept;
    void EndDrag() noexcept;
    bool IsDragging() const noexcept { return mDragging; }
    /// The scale a drag to (px, py) pixels asks for: the editor's size at the press grown by the way the
    /// pointer went, averaged over both axes; not limited.
    float DragScale (float px, float py) const noexcept;

private:
    int mWidth, mHeight;
    bool mAttached = false;
    IColor mOverColour, mDragColour;
    float mSize = 20.f;
    bool mDirty = false;
    bool mOver = false, mDragging = false;
    float mPressX = 0.f, mPressY = 0.f, mPressScale = 1.f; // pixels at the press
};
} // namespace iplug::igraphics
