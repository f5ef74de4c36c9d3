// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's repaint at the frame rate: the areas marked dirty, the controls drawn into them from the
// background up with the editor's own layers on top, and (when skipping unchanged drawing) what each
// control drew last.
#pragma once

#include "CommandBuffer.h"
#include "DirtyRegion.h"
#include "IGraphicsStructs.h"

#include <cstddef>
#include <vector>

namespace iplug::igraphics
{
class CornerResizer;
class IDrawBackend;
class PopupMenuLayer;
class TextEntryLayer;

class FramePainter
{
public:
    /// Paints the controls of graphics onto screen, and the corner resizer, text entry and menu over them.
    FramePainter (IGraphics& graphics, IDrawBackend& screen, CornerResizer& resizer,
        const TextEntryLayer& entry, const PopupMenuLayer& menu) noexcept
        : mGraphics (graphics)
        , mScreen (screen)
        , mResizer (resizer)
        , mEntry (entry)
        , mMenu (menu)
    {
    }
    FramePainter (const FramePainter&) = delete;
    FramePainter& operator= (const FramePainter&) = delete;

    /// Where the drawing calls of a control's Draw go: the screen, or a recording of them, while a frame
    /// runs; null (nothing is drawn) at any other time.
    IDrawBackend* Target() const noexcept { return mTarget; }

    /// Keeps one drawing per attached control, in attach order.
    void OnControlAttached();
    void OnAllControlsRemoved();

    void SetBackground (const IColor& colour) noexcept
    {
        mBackground = colour;
        mHasBackground = true;
    }
    /// Marks an area (unscaled, inside the editor) for repainting in the next frame.
    void AddDirtyArea (const IRECT& r) { mPendingArea.Add (r); }
    /// Marks all of bounds: what was marked before is covered.
    void SetAllDirty (const IRECT& bounds)
    {
        mPendingArea.Clear();
        mPendingArea.Add (bounds);
    }
    /// A dirty control's area is repainted only when what its Draw draws differs from what it drew there
    /// last (its Draw still runs).
    void SetSkipUnchanged (bool skip) noexcept { mSkipUnchanged = skip; }

    /// Repaints the dirty areas, each from the background up; returns their bounding box in pixels (empty
    /// when nothing was drawn).
    IRECT Paint();
    /// The rectangles (pixels, apart from each other) that the last Paint repainted.
    const std::vector<IRECT>& Regions() const noexcept { return mFramePixels.Rects(); }

private:
    /// Takes the areas marked so far and adds the dirty controls' (which are then clean).
    void collectDirtyAreas();
    /// Runs control i's Draw into a recording ahead of the frame; true when it drew what it drew last.
    bool drawsAsBefore (std::size_t i);
    /// Widens the dirty areas to whole pixels, so no pixel at a region's edge is left half repainted.
    void alignToPixels();
    void paintRegion();
    void drawControl (std::size_t i);

    IGraphics& mGraphics;
    IDrawBackend& mScreen;
    CornerResizer& mResizer;
    const TextEntryLayer& mEntry;
    const PopupMenuLayer& mMenu;

    IDrawBackend* mTarget = nullptr;
    IColor mBackground = COLOR_BLACK;
    bool mHasBackground = false;
    DirtyRegion mPendingArea;
    // The frame's own lists, kept so that their storage is reused: dirty areas taken, in pixels, in points.
    DirtyRegion mFrameDirty, mFramePixels, mFrameRegion;
    // Unchanged drawing (one entry per control): its last recorded drawing, whether that is what the
    // screen shows, and whether this frame's Draw already ran into it.
    bool mSkipUnchanged = false;
    std::vector<CommandBuffer> mDrawings;
    std::vector<char> mDrawingShown, mDrawnAhead;
    CommandBuffer mNewDrawing;
};
} // namespace iplug::igraphics
