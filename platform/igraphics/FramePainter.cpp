// SPDX-License-Identifier: GPL-3.0-or-later
#include "FramePainter.h"

#include "CornerResizer.h"
#include "IGraphics.h"
#include "PopupMenuLayer.h"
#include "TextEntryLayer.h"

#include <algorithm>
#include <utility>

namespace iplug::igraphics
{
// Each attach adds one empty recording and two zero flags, so entry i of all three vectors belongs
// to control i as IGraphics::GetControl numbers it; the vectors must grow in the same order as
// controls are attached.
void FramePainter::OnControlAttached()
{
    mDrawings.emplace_back();
    mDrawingShown.push_back (0);
    mDrawnAhead.push_back (0);
}

// The vectors empty with the control list, so indexes stay matched to controls attached
// afterwards.
void FramePainter::OnAllControlsRemoved()
{
    mDrawings.clear();
    mDrawingShown.clear();
    mDrawnAhead.clear();
}

IRECT FramePainter::Paint()
{
    // While mTarget is set, a frame or a recording is already running, so a Paint reached from
    // inside a control's Draw does nothing.
    if (mTarget != nullptr)
        return {};
    // Cleared before the early return, so Regions() reports nothing after a frame that had no
    // dirty area.
    mFramePixels.Clear();
    collectDirtyAreas();
    if (mFrameDirty.IsEmpty())
        return {};
    // alignToPixels must run first: it builds mFrameRegion, which paintRegion and drawControl clip
    // to.
    alignToPixels();
    paintRegion();
    return mFramePixels.Bounds();
}

void FramePainter::collectDirtyAreas()
{
    // Take the dirty set first: a Draw that marks itself dirty lands in the next frame.
    DirtyRegion& dirty = mFrameDirty;
    // The swap hands the old frame list's storage to mPendingArea, which is emptied for reuse;
    // areas marked from here on, even by Draw calls run ahead below, wait for the next frame.
    std::swap (dirty, mPendingArea);
    mPendingArea.Clear();
    // Recordings made in an earlier frame must never be replayed as this frame's.
    std::fill (mDrawnAhead.begin(), mDrawnAhead.end(), 0);
    for (std::size_t i = 0; i < std::size_t (mGraphics.NControls()); ++i)
    {
        IControl* c = mGraphics.GetControl (int (i));
        if (!c->IsDirty())
            continue;
        // Cleared before the control is drawn, so a control that marks itself dirty during Draw
        // stays dirty for the next frame.
        c->ClearDirty();
        if (!c->GetRECT().IsFinite())
            continue;
        // Hidden controls are never compared, because their area must be repainted to erase them.
        if (mSkipUnchanged && !c->IsHidden() && drawsAsBefore (i))
            continue; // the screen shows exactly this already
        mDrawingShown[i] = 0;
        // Limited to the editor: a control at (-10,0,20,20) in a 100×100 editor adds (0,0,20,20).
        dirty.Add (c->GetRECT().Intersect (mGraphics.GetBounds()));
    }
    if (mResizer.TakeDirty())
        dirty.Add (mResizer.Rect());
}

bool FramePainter::drawsAsBefore (std::size_t i)
{
    // Pointing mTarget at mNewDrawing sends this Draw's calls into a recording instead of the
    // screen; the path is cleared on both sides so no path leaks into or out of the control.
    mNewDrawing.Clear();
    mTarget = &mNewDrawing;
    mGraphics.PathClear();
    mGraphics.GetControl (int (i))->Draw (mGraphics);
    mGraphics.PathClear();
    mTarget = nullptr;
    // An equal recording counts only when it is what the screen shows; the first recording, or one
    // after a live draw, never does.
    const bool same = mDrawingShown[i] != 0 && mNewDrawing == mDrawings[i];
    // The new recording is kept; the old one's storage becomes mNewDrawing for the next
    // comparison.
    std::swap (mNewDrawing, mDrawings[i]);
    // drawControl then replays this recording instead of running Draw a second time.
    mDrawnAhead[i] = 1;
    return same;
}

void FramePainter::alignToPixels()
{
    const float scale = mGraphics.GetDrawScale();
    mFrameRegion.Clear();
    for (const auto& r : mFrameDirty.Rects())
        mFramePixels.Add (r.GetScaled (scale).GetPixelAligned());
    for (const auto& p : mFramePixels.Rects())
        mFrameRegion.Add (p.GetScaled (1.f / scale).Intersect (mGraphics.GetBounds()));
}

void FramePainter::paintRegion()
{
    // Each control meeting the region is drawn once, clipped to its parts inside the region, in attach
    // order over the background: so a translucent layer always lies over fresh pixels.
    const DirtyRegion& region = mFrameRegion;
    mTarget = &mScreen;
    // The last argument is true only for a background that is set and fully opaque (alpha 255).
    mScreen.BeginFrame (region.Rects(), mGraphics.GetDrawScale(), mHasBackground && mBackground.A == 255);
    if (mHasBackground)
        mScreen.FillRect (IPattern (mBackground), region.Bounds());
    for (std::size_t i = 0; i < std::size_t (mGraphics.NControls()); ++i)
        drawControl (i);
    // The resizer is drawn after every control and clipped to its part of the region; the text
    // entry and menu follow, so they lie on top.
    if (mResizer.IsAttached() && region.Intersects (mResizer.Rect()))
    {
        mScreen.PushClip (region.ClipOf (mResizer.Rect()));
        mResizer.Draw (mScreen);
        mScreen.PopClip();
    }
    if (mEntry.IsOpen() && region.Intersects (mEntry.Rect()))
        mEntry.Draw (mScreen);
    if (mMenu.IsOpen() && region.Intersects (mMenu.Rect()))
        mMenu.Draw (mScreen);
    mScreen.EndFrame();
    // Outside the frame, drawing calls reach nothing.
    mTarget = nullptr;
}

void FramePainter::drawControl (std::size_t i)
{
    IControl* c = mGraphics.GetControl (int (i));
    if (c->IsHidden())
        return;
    const IRECT clip = mFrameRegion.ClipOf (c->GetRECT());
    if (clip.HasNoArea())
        return;
    mScreen.PushClip (clip);
    // A control already drawn ahead this frame replays that recording, which the screen then
    // shows.
    if (mDrawnAhead[i] != 0)
    {
        mDrawings[i].Replay (mScreen);
        mDrawingShown[i] = 1;
    }
    else
    {
        mGraphics.PathClear();
        c->Draw (mGraphics);
        mGraphics.PathClear();
        mDrawingShown[i] = 0; // drawn without a recording: the next comparison must not trust it
    }
    mScreen.PopClip();
}
} // namespace iplug::igraphics
