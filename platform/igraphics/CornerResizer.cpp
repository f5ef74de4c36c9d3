// SPDX-License-Identifier: GPL-3.0-or-later
#include "CornerResizer.h"

#include "DrawBackend.h"

#include <cmath>

namespace iplug::igraphics
{
// Keeps the state of the editor's corner handle. Attach sets its colours and size. SetOver,
// BeginDrag and EndDrag follow the pointer, and each change sets mDirty so the next frame repaints
// the grip. Draw paints three diagonal strokes only while the grip is hovered or dragged.
// DragScale turns the pointer's travel since the press into a new editor scale.
void CornerResizer::Attach (const IColor& overColour, const IColor& dragColour, float size) noexcept
{
    mAttached = true;
    mOverColour = overColour;
    mDragColour = dragColour;
    // A NaN, infinite, zero or negative size falls back to a 20-point square.
    mSize = std::isfinite (size) && size > 0.f ? size : 20.f;
    mDirty = true;
}

IRECT CornerResizer::Rect() const noexcept
{
    if (!mAttached)
        return {};
    return { mWidth - mSize, mHeight - mSize, float (mWidth), float (mHeight) };
}

void CornerResizer::Draw (IDrawBackend& to) const
{
    if (!mOver && !mDragging)
        return; // idle: nothing visible
    const IColor c = mDragging ? mDragColour : mOverColour;
    const IRECT r = Rect();
    for (int i = 1; i <= 3; ++i)
    {
        // With a 20-point square, d is 5, 10 and 15, so each stroke runs from the bottom edge to
        // the right edge, one point inside both.
        const float d = r.W() * 0.25f * float (i);
        to.DrawLine (c, r.R - d, r.B - 1.f, r.R - 1.f, r.B - d, 1.5f);
    }
}

void CornerResizer::SetOver (bool over) noexcept
{
    if (over == mOver)
        return;
    mOver = over;
    mDirty = true;
}

void CornerResizer::BeginDrag (float px, float py, float scale) noexcept
{
    mDragging = true;
    mPressX = px;
    mPressY = py;
    mPressScale = scale;
    mDirty = true;
}

void CornerResizer::EndDrag() noexcept
{
    mDragging = false;
    mDirty = true;
}

float CornerResizer::DragScale (float px, float py) const noexcept
{
    const float w0 = mWidth * mPressScale, h0 = mHeight * mPressScale;
    // For example, a 400-point width at a press scale of 1.5 was 600 pixels; a pointer 60 pixels
    // further right gives sx = 660 / 400 = 1.65.
    const float sx = (w0 + px - mPressX) / float (mWidth);
    const float sy = (h0 + py - mPressY) / float (mHeight);
    return 0.5f * (sx + sy);
}
} // namespace iplug::igraphics
