// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's drawing and event layer: owns the controls, is what they draw on and scales the frame.
// Its parts repaint the dirty controls at the frame rate, route mouse and key input, show the popup menu
// and the text entry as a top layer, and count the host gestures.
#pragma once

#include "CornerResizer.h"
#include "DrawBackend.h"
#include "FontManager.h"
#include "FramePainter.h"
#include "GestureCounter.h"
#include "IControl.h"
#include "IGraphicsStructs.h"
#include "IPopupMenu.h"
#include "InputRouter.h"
#include "PopupMenuLayer.h"
#include "TextEntryLayer.h"
#include "ViewSize.h"
#include "iplug/IEditorDelegate.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace iplug::igraphics
{
class CairoBackend;

class IGraphics
{
public:
    /// The back end is borrowed when given, else a Cairo back end is made and owned.
    IGraphics (
        IEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f, IDrawBackend* backend = nullptr);
    virtual ~IGraphics();
    IGraphics (const IGraphics&) = delete;
    IGraphics& operator= (const IGraphics&) = delete;

    // Configuration
    IEditorDelegate* GetDelegate() const noexcept { return &mDelegate; }
    int Width() const noexcept { return mWidth; }
    int Height() const noexcept { return mHeight; }
    int FPS() const noexcept { return mFPS; }
    float GetDrawScale() const noexcept { return mScale; }
    IRECT GetBounds() const noexcept { return { 0.f, 0.f, float (mWidth), float (mHeight) }; }
    /// Scales the whole frame (clamped to the range the view's size limits allow) and redraws all. The
    /// scale includes the content scale; what the user chose (the rest) is kept as the delegate's.
    void SetScale (float scale);
    /// The scale range of the delegate's editor size, narrowed by its largest view for this frame's size.
    float MinScale() const noexcept;
    float MaxScale() const noexcept;
    /// The host's content scale (HiDPI): it multiplies the user's scale, within the same range.
    void SetContentScale (float factor);
    /// The frame's size in pixels at the current scale.
    ViewSize GetPixelSize() const noexcept { return viewSizeAt (mWidth, mHeight, mScale); }
    /// The Cairo back end when this graphics owns one (the window blits from it), else null.
    CairoBackend* GetCairoBackend() const noexcept { return mCairo.get(); }

    IControl* AttachControl (IControl* control, int tag = kNoTag, const char* group = "");
    void AttachCornerResizer (EUIResizerMode mode = EUIResizerMode::Scale, bool layoutOnResize = false,
        const IColor& colour = COLOR_TRANSLUCENT, const IColor& mouseOverColour = COLOR_BLACK,
        const IColor& dragColour = COLOR_BLACK, float size = 20.f);
    void AttachPanelBackground (const IColor& colour)
    {
        mPainter.SetBackground (colour);
        SetAllControlsDirty();
    }
    bool HasCornerResizer() const noexcept { return mResizer.IsAttached(); }
    IRECT GetCornerResizerRECT() const noexcept { return mResizer.Rect(); }

    /// Fonts resolve in this folder (default: the bundle's Contents/Resources/fonts).
    void SetResourcePath (std::string dir) { mResourcePath = std::move (dir); }
    const std::string& GetResourcePath() const noexcept { return mResourcePath; }
    bool LoadFont (const char* fontID, const char* fileName);
    void EnableMouseOver (bool enable) noexcept { mInput.EnableMouseOver (enable); }
    void EnableTooltips (bool) noexcept { } // help texts go to the status bar; tooltips are never drawn

    // Finding and updating controls
    int NControls() const noexcept { return static_cast<int> (mControls.size()); }
    IControl* GetControl (int i) const noexcept;
    IControl* GetControlWithTag (int tag) const noexcept;
    void ForControlInGroup (const char* group, const std::function<void (IControl*)>& fn) const;
    void ForControlWithParam (int paramIdx, const std::function<void (IControl*, int valIdx)>& fn) const;
    void ForAllControls (const std::function<void (IControl*)>& fn) const;
    void SetAllControlsDirty();
    /// Deletes every control; an open menu or text entry is cancelled without calling back.
    void RemoveAllControls();

    // Menus and text entry (drawn by the layer inside the editor, modal within it)
    void CreatePopupMenu (IControl& control, IPopupMenu& menu, const IRECT& anchor, int valIdx = 0);
    void CreateTextEntry (
        IControl& control, const IText& text, const IRECT& bounds, const char* initial = "", int valIdx = 0);
    IPopupMenu* GetPendingMenu() const noexcept { return mMenu.Menu(); }
    IRECT GetMenuRECT() const noexcept { return mMenu.Rect(); }
    /// Item rectangle of the open menu (unscaled), empty when the item is scrolled away or absent.
    IRECT GetMenuItemRECT (int itemIdx) const noexcept { return mMenu.ItemRect (itemIdx); }
    bool ChooseMenuItem (int itemIdx) { return mMenu.Choose (itemIdx); }
    void DismissMenu() { mMenu.Dismiss(); }
    bool IsTextEntryOpen() const noexcept { return mEntry.IsOpen(); }
    const std::string& GetTextEntryText() const noexcept { return mEntry.Text(); }
    IRECT GetTextEntryRECT() const noexcept { return mEntry.Rect(); }
    void TypeText (const char* utf8) { mEntry.Type (utf8); }
    void CommitTextEntry() { mEntry.Commit(); }
    void CancelTextEntry() { mEntry.Cancel(); }

    // Cursor
    void HideMouseCursor (bool hide = true);
    bool IsCursorHidden() const noexcept { return mCursorHidden; }

    // Drawing, in unscaled points. Blends are accepted and ignored (all callers pass none).
    void FillRect (const IColor& c, const IRECT& r, const IBlend* = nullptr) { FillRect (IPattern (c), r); }
    void FillRect (const IPattern& p, const IRECT& r, const IBlend* = nullptr);
    void DrawRect (const IColor& c, const IRECT& r, float thickness = 1.f, const IBlend* = nullptr);
    void FillRoundRect (const IColor& c, const IRECT& r, float radius, const IBlend* b = nullptr)
    {
        FillRoundRect (IPattern (c), r, radius, b);
    }
    void FillRoundRect (const IPattern& p, const IRECT& r, float radius, const IBlend* = nullptr);
    void DrawRoundRect (
        const IColor& c, const IRECT& r, float radius, float thickness = 1.f, const IBlend* = nullptr);
    void DrawLine (const IColor& c, float x1, float y1, float x2, float y2, float thickness = 1.f,
        const IBlend* = nullptr);
    void FillCircle (const IColor& c, float cx, float cy, float r, const IBlend* b = nullptr)
    {
        FillCircle (IPattern (c), cx, cy, r, b);
    }
    void FillCircle (const IPattern& p, float cx, float cy, float r, const IBlend* = nullptr);
    void DrawCircle (
        const IColor& c, float cx, float cy, float r, float thickness = 1.f, const IBlend* = nullptr);
    void PathClear() { mPath.clear(); }
    void PathMoveTo (float x, float y);
    void PathLineTo (float x, float y);
    void PathClose();
    void PathRect (const IRECT& r);
    void PathFill (const IPattern& p, const IFillOptions& options = {}, const IBlend* = nullptr);
    /// Aligned inside r, neither clipped nor shortened to it.
    void DrawText (const IText& text, const char* utf8, const IRECT& r, const IBlend* = nullptr);
    /// Advance width of the text in points; fills bounds (when given) with its aligned box.
    float MeasureText (const IText& text, const char* utf8, IRECT* bounds = nullptr) const;

    // Frames. The window's timer calls Frame at the frame rate.
    /// Repaints the dirty areas, each from the background up; returns their bounding box in pixels (empty
    /// when nothing was drawn).
    IRECT Frame() { return mPainter.Paint(); }
    /// The rectangles (pixels, apart from each other) that the last Frame repainted: what goes on screen.
    const std::vector<IRECT>& GetFrameRegions() const noexcept { return mPainter.Regions(); }
    /// Marks an area (unscaled) for repainting in the next frame.
    void AddDirtyArea (const IRECT& r) { mPainter.AddDirtyArea (r.Intersect (GetBounds())); }
    /// On a screen: a dirty control's area is repainted only when what its Draw (which still runs) draws
    /// differs from what it drew there last, so an animated control that shows no change costs no
    /// painting and no upload. Off by default: every dirty control is repainted.
    void SetSkipUnchangedDrawing (bool skip) noexcept { mPainter.SetSkipUnchanged (skip); }

    // Input, in scaled pixels of the view (divided by the scale here).
    void OnMouseDown (float x, float y, const IMouseMod& mod) { mInput.OnMouseDown (x, y, mod); }
    void OnMouseUp (float x, float y, const IMouseMod& mod) { mInput.OnMouseUp (x, y, mod); }
    /// A move: a drag while a press is captured, else hover.
    void OnMouseMove (float x, float y, const IMouseMod& mod) { mInput.OnMouseMove (x, y, mod); }
    /// d > 0: up or away from the user. d == 0 is ignored.
    void OnMouseWheel (float x, float y, const IMouseMod& mod, float d)
    {
        mInput.OnMouseWheel (x, y, mod, d);
    }
    /// The pointer left the view.
    void OnMouseOut() { mInput.OnMouseOut(); }
    void OnDrop (float x, float y, const char* path) { mInput.OnDrop (x, y, path); }
    /// True when the key was used (the host may take the others).
    bool OnKeyDown (const IKeyPress& key) { return mInput.OnKeyDown (key); }
    /// The editor is closing once the call it waits on returns: input from now on is ignored, and the
    /// press being handled does nothing more.
    void StopInput() noexcept { mInput.Stop(); }

    /// Seconds on a monotonic clock; tests replace it to time double-clicks.
    void SetClock (std::function<double()> clock) { mInput.SetClock (std::move (clock)); }
    static constexpr double kDoubleClickSeconds = InputRouter::kDoubleClickSeconds;
    static constexpr float kDoubleClickPixels = InputRouter::kDoubleClickPixels;

    // Platform hooks, set by the window.
    std::function<void (bool hidden)> mCursorHook;
    /// Asks the host to resize the view to (w, h) pixels; false or empty: the scale is applied at once.
    std::function<bool (int w, int h)> mResizeRequest;

    /// Gestures on the delegate, counted per parameter so that nested begins reach the host once.
    void BeginGesture (int paramIdx) { mGestures.Begin (paramIdx); }
    void EndGesture (int paramIdx) { mGestures.End (paramIdx); }
    /// Opens a gesture on paramIdx that lasts until the open gesture on enclosingIdx ends, so that the
    /// host sees one gesture on each for a whole drag; once per enclosing gesture. False, and nothing
    /// opened, when no gesture on enclosingIdx is open.
    bool BeginGestureWithin (int paramIdx, int enclosingIdx)
    {
        return mGestures.BeginWithin (paramIdx, enclosingIdx);
    }

private:
    bool applyScale (float scale);

    IEditorDelegate& mDelegate;
    int mWidth, mHeight, mFPS;
    float mScale = 1.f;
    float mContentScale = 1.f;
    std::unique_ptr<CairoBackend> mCairo;
    FontManager mFonts;
    std::string mResourcePath;
    std::vector<std::unique_ptr<IControl>> mControls;
    std::vector<PathOp> mPath; // built by the Draw that runs
    bool mCursorHidden = false;

    // The layer's parts, each with the state it owns.
    GestureCounter mGestures { mDelegate };
    CornerResizer mResizer { mWidth, mHeight };
    PopupMenuLayer mMenu { *this, mFonts };
    TextEntryLayer mEntry { *this, mFonts };
    FramePainter mPainter; // on the borrowed back end, else on mCairo
    InputRouter mInput { *this, mMenu, mEntry, mResizer };
};

/// [ui] A gesture through the editor's counted gestures (so an edit made while the user holds a gesture on
/// the same parameter nests inside it), or straight on the delegate when there is no editor (ui null).
void BeginGestureOn (IGraphics* ui, IEditorDelegate& dlg, int paramIdx);
void EndGestureOn (IGraphics* ui, IEditorDelegate& dlg, int paramIdx);

/// The make-graphics helper for the plug-in: an IGraphics that draws with Cairo.
IGraphics* MakeGraphics (IEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f);
} // namespace iplug::igraphics
