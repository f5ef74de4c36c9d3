// SPDX-License-Identifier: GPL-3.0-or-later
#include "IGraphics.h"

#include "CairoBackend.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace iplug::igraphics
{
namespace
{
bool finite (float a, float b = 0.f, float c = 0.f, float d = 0.f) noexcept
{
    return std::isfinite (a) && std::isfinite (b) && std::isfinite (c) && std::isfinite (d);
}
bool validWidth (float w) noexcept
{
    return std::isfinite (w) && w >= 0.f;
}
} // namespace

IGraphics::IGraphics (IEditorDelegate& dlg, int w, int h, int fps, float scale, IDrawBackend* backend)
    : mDelegate (dlg)
    , mWidth (std::max (w, 1))
    , mHeight (std::max (h, 1))
    , mFPS (std::max (fps, 1))
    , mCairo (backend == nullptr ? std::make_unique<CairoBackend>() : nullptr)
    , mPainter (*this, backend != nullptr ? *backend : *mCairo, mResizer, mEntry, mMenu)
{
    applyScale (std::isfinite (scale) ? scale : 1.f);
}

IGraphics::~IGraphics()
{
    RemoveAllControls();
    mGestures.EndAll(); // while the editor is still whole
}

double IGraphics::now() const
{
    if (mClock)
        return mClock();
    using namespace std::chrono;
    return duration<double> (steady_clock::now().time_since_epoch()).count();
}

float IGraphics::MinScale() const noexcept
{
    return kMinScale;
}

float IGraphics::MaxScale() const noexcept
{
    return MaxScaleFor (mWidth, mHeight);
}

void IGraphics::SetScale (float scale)
{
    if (applyScale (scale))
        mDelegate.SetLastScale (mScale / mContentScale);
}

void IGraphics::SetContentScale (float factor)
{
    if (!std::isfinite (factor) || factor <= 0.f)
        return;
    // From the user's scale as chosen, not as the limits let it show with the old factor.
    mContentScale = factor;
    applyScale (mDelegate.GetLastScale() * factor);
}

bool IGraphics::applyScale (float scale)
{
    if (!std::isfinite (scale) || scale <= 0.f)
        return false;
    mScale = std::clamp (scale, MinScale(), std::max (MinScale(), MaxScale()));
    if (mCairo)
    {
        const ViewSize px = GetPixelSize();
        mCairo->SetPixelSize (px.w, px.h);
    }
    SetAllControlsDirty();
    return true;
}

// Controls ------------------------------------------------------------------------------------------

IControl* IGraphics::AttachControl (IControl* control, int tag, const char* group)
{
    if (control == nullptr)
        return nullptr;
    mControls.emplace_back (control);
    mPainter.OnControlAttached();
    control->setAttached (this, tag, group);
    return control;
}

void IGraphics::AttachCornerResizer (
    EUIResizerMode, bool, const IColor&, const IColor& mouseOverColour, const IColor& dragColour, float size)
{
    mResizer.Attach (mouseOverColour, dragColour, size); // idle, it shows nothing
}

bool IGraphics::LoadFont (const char* fontID, const char* fileName)
{
    if (fontID == nullptr || fileName == nullptr)
        return false;
    // A relative name is looked up in the resource path, by default the bundle's Contents/Resources/fonts.
    std::string path = fileName;
    if (path.empty() || path.front() != '/')
    {
        const std::string dir = mResourcePath.empty() ? DefaultFontDirectory() : mResourcePath;
        path = dir.empty() ? std::string {} : dir + "/" + path;
    }
    const bool ok = !path.empty() && mFonts.Load (fontID, path);
    SetAllControlsDirty();
    return ok;
}

IControl* IGraphics::GetControl (int i) const noexcept
{
    return i >= 0 && i < NControls() ? mControls[static_cast<std::size_t> (i)].get() : nullptr;
}

IControl* IGraphics::GetControlWithTag (int tag) const noexcept
{
    if (tag == kNoTag)
        return nullptr;
    for (const auto& c : mControls)
        if (c->GetTag() == tag)
            return c.get();
    return nullptr;
}

void IGraphics::ForControlInGroup (const char* group, const std::function<void (IControl*)>& fn) const
{
    const std::string g = group != nullptr ? group : "";
    for (const auto& c : mControls)
        if (c->mGroup == g)
            fn (c.get());
}

void IGraphics::ForControlWithParam (int paramIdx, const std::function<void (IControl*, int)>& fn) const
{
    if (paramIdx < 0)
        return;
    for (const auto& c : mControls)
        for (int v = 0; v < c->NVals(); ++v)
            if (c->GetParamIdx (v) == paramIdx)
                fn (c.get(), v);
}

void IGraphics::ForAllControls (const std::function<void (IControl*)>& fn) const
{
    for (const auto& c : mControls)
        fn (c.get());
}

void IGraphics::SetAllControlsDirty()
{
    for (auto& c : mControls)
        c->SetDirty (false);
    mPainter.SetAllDirty (GetBounds());
    mResizer.MarkDirty();
}

void IGraphics::RemoveAllControls()
{
    mMenu.Cancel();
    mEntry.Cancel();
    endPressGestures();
    HideMouseCursor (false);
    mCaptured = nullptr;
    mMouseOver = nullptr;
    mLastClick = {};
    mControls.clear();
    mPainter.OnAllControlsRemoved();
    mPainter.SetAllDirty (GetBounds());
}

// Gestures ------------------------------------------------------------------------------------------

void IGraphics::beginPressGestures (IControl& c)
{
    for (int v = 0; v < c.NVals(); ++v)
    {
        const int idx = c.GetParamIdx (v);
        if (idx >= 0 && std::find (mPressGesture.begin(), mPressGesture.end(), idx) == mPressGesture.end())
        {
            mPressGesture.push_back (idx);
            BeginGesture (idx);
        }
    }
}

void IGraphics::endPressGestures()
{
    auto params = std::move (mPressGesture);
    mPressGesture.clear();
    for (int idx : params)
        EndGesture (idx);
}

// Cursor --------------------------------------------------------------------------------------------

void IGraphics::HideMouseCursor (bool hide)
{
    if (hide == mCursorHidden)
        return;
    mCursorHidden = hide;
    if (mCursorHook)
        mCursorHook (hide);
}

// Drawing -------------------------------------------------------------------------------------------

void IGraphics::FillRect (const IPattern& p, const IRECT& r, const IBlend*)
{
    IDrawBackend* const to = mPainter.Target();
    if (to != nullptr && r.IsFinite() && p.IsFinite())
        to->FillRect (p, r);
}

void IGraphics::DrawRect (const IColor& c, const IRECT& r, float thickness, const IBlend*)
{
    IDrawBackend* const to = mPainter.Target();
    if (to != nullptr && r.IsFinite() && validWidth (thickness))
        to->DrawRect (c, r, thickness);
}

void IGraphics::FillRoundRect (const IPattern& p, const IRECT& r, float radius, const IBlend*)
{
    IDrawBackend* const to = mPainter.Target();
    if (to != nullptr && r.IsFinite() && p.IsFinite() && validWidth (radius))
        to->FillRoundRect (p, r, radius);
}

void IGraphics::DrawRoundRect (const IColor& c, const IRECT& r, float radius, float thickness, const IBlend*)
{
    IDrawBackend* const to = mPainter.Target();
    if (to != nullptr && r.IsFinite() && validWidth (radius) && validWidth (thickness))
        to->DrawRoundRect (c, r, radius, thickness);
}

void IGraphics::DrawLine (
    const IColor& c, float x1, float y1, float x2, float y2, float thickness, const IBlend*)
{
    IDrawBackend* const to = mPainter.Target();
    if (to != nullptr && finite (x1, y1, x2, y2) && validWidth (thickness))
        to->DrawLine (c, x1, y1, x2, y2, thickness);
}

void IGraphics::FillCircle (const IPattern& p, float cx, float cy, float r, const IBlend*)
{
    IDrawBackend* const to = mPainter.Target();
    if (to != nullptr && finite (cx, cy) && validWidth (r) && p.IsFinite())
        to->FillCircle (p, cx, cy, r);
}

void IGraphics::DrawCircle (const IColor& c, float cx, float cy, float r, float thickness, const IBlend*)
{
    IDrawBackend* const to = mPainter.Target();
    if (to != nullptr && finite (cx, cy) && validWidth (r) && validWidth (thickness))
        to->DrawCircle (c, cx, cy, r, thickness);
}

void IGraphics::PathMoveTo (float x, float y)
{
    if (finite (x, y))
        mPath.push_back ({ PathOp::MoveTo, x, y });
}

void IGraphics::PathLineTo (float x, float y)
{
    if (!finite (x, y))
        return;
    // A line with no current point starts the sub-path there, as Cairo would.
    mPath.push_back ({ mPath.empty() ? PathOp::MoveTo : PathOp::LineTo, x, y });
}

void IGraphics::PathClose()
{
    if (!mPath.empty())
        mPath.push_back ({ PathOp::Close, 0.f, 0.f });
}

void IGraphics::PathRect (const IRECT& r)
{
    if (!r.IsFinite())
        return;
    PathMoveTo (r.L, r.T);
    PathLineTo (r.R, r.T);
    PathLineTo (r.R, r.B);
    PathLineTo (r.L, r.B);
    PathClose();
}

void IGraphics::PathFill (const IPattern& p, const IFillOptions& options, const IBlend*)
{
    IDrawBackend* const to = mPainter.Target();
    if (to != nullptr && !mPath.empty() && p.IsFinite())
        to->FillPath (mPath, p, options);
    if (!options.mPreserve)
        mPath.clear();
}

namespace
{
/// Where text of these metrics, aligned in r, starts: its left edge and its baseline.
std::pair<float, float> textOrigin (const IText& text, const TextMetrics& m, const IRECT& r) noexcept
{
    const float x = text.mAlign == EAlign::Near ? r.L
        : text.mAlign == EAlign::Far            ? r.R - m.mAdvance
                                                : r.MW() - 0.5f * m.mAdvance;
    const float base = text.mVAlign == EVAlign::Top ? r.T + m.mAscent
        : text.mVAlign == EVAlign::Bottom           ? r.B - m.mDescent
                                                    : r.MH() + 0.5f * (m.mAscent - m.mDescent);
    return { x, base };
}
} // namespace

float IGraphics::MeasureText (const IText& text, const char* utf8, IRECT* bounds) const
{
    const auto m = mFonts.Measure (text, utf8);
    if (bounds != nullptr && bounds->IsFinite())
    {
        const auto [x, base] = textOrigin (text, m, *bounds);
        *bounds = { x, base - m.mAscent, x + m.mAdvance, base + m.mDescent };
    }
    return m.mAdvance;
}

void IGraphics::DrawText (const IText& text, const char* utf8, const IRECT& r, const IBlend*)
{
    IDrawBackend* const to = mPainter.Target();
    if (to == nullptr || utf8 == nullptr || *utf8 == '\0' || !r.IsFinite() || !std::isfinite (text.mSize)
        || text.mSize <= 0.f)
        return;
    const auto [x, base] = textOrigin (text, mFonts.Measure (text, utf8), r);
    to->DrawText (text, mFonts.Resolve (text.mFont), utf8, r, x, base);
}

// Hit-testing and input -----------------------------------------------------------------------------

IControl* IGraphics::hitTest (float x, float y) const
{
    for (auto it = mControls.rbegin(); it != mControls.rend(); ++it)
    {
        IControl* c = it->get();
        if (!c->IsHidden() && c->GetRECT().Contains (x, y))
            return c->IsDisabled() ? nullptr : c;
    }
    return nullptr;
}

const void* IGraphics::pressTarget (float x, float y) const
{
    if (mMenu.IsOpen())
        return &mMenu;
    if (mEntry.IsOpen())
        return &mEntry;
    return hitTest (x, y);
}

bool IGraphics::withinDoubleClick (double t, float px, float py, const IMouseMod& mod) const noexcept
{
    return mLastClick.mRight == mod.R && t - mLastClick.mTime <= kDoubleClickSeconds
        && std::fabs (px - mLastClick.mX) <= kDoubleClickPixels
        && std::fabs (py - mLastClick.mY) <= kDoubleClickPixels;
}

void IGraphics::endCapture (float x, float y, const IMouseMod& mod)
{
    IControl* c = mCaptured;
    mCaptured = nullptr;
    c->mMouseIsOver = c->GetRECT().Contains (x, y) && !c->IsHidden();
    // Its drag may have put its help up again after the pointer left the window: the next hover check
    // tells it the pointer is elsewhere.
    mMouseOver = c;
    // Greyed or hidden while it held the pointer, it still hears the release, so its drag ends.
    c->OnMouseUp (x, y, mod);
    endPressGestures();
    HideMouseCursor (false);
}

void IGraphics::setHover (IControl* c, float x, float y, const IMouseMod& mod, bool isMove)
{
    // Presses and releases only update a changed hover; moves repeat OnMouseOver every time.
    if (!isMove && c == mMouseOver)
        return;
    if (c != mMouseOver)
    {
        if (mMouseOver != nullptr)
        {
            IControl* old = mMouseOver;
            mMouseOver = nullptr;
            old->mMouseIsOver = false;
            if (mMouseOverEnabled)
                old->OnMouseOut();
        }
        mMouseOver = c;
    }
    if (c != nullptr)
    {
        c->mMouseIsOver = true;
        if (mMouseOverEnabled)
            c->OnMouseOver (x, y, mod);
    }
}

void IGraphics::OnMouseDown (float px, float py, const IMouseMod& mod)
{
    if (!finite (px, py))
        return;
    float x = px, y = py;
    toPoints (x, y);
    if (mCaptured != nullptr)
        endCapture (x, y, mod); // the release of the last press never arrived
    const double t = now();
    // The second press of a double-click never acts on what its first press opened or closed: the menu
    // or the field stays open, and nothing under a control that just went away is touched.
    if (mLastClick.mChangedLayer && withinDoubleClick (t, px, py, mod))
    {
        mLastClick = {};
        mSwallowRelease = true;
        return;
    }
    const void* before = pressTarget (x, y);
    handlePress (x, y, px, py, mod, t);
    if (pressTarget (x, y) != before)
        mLastClick = { t, px, py, mod.R, nullptr, true };
}

void IGraphics::handlePress (float x, float y, float px, float py, const IMouseMod& mod, double t)
{
    mSwallowRelease = false;

    if (mMenu.IsOpen())
    {
        mSwallowRelease = true;
        mMenu.OnPress (x, y);
        return;
    }
    if (mEntry.IsOpen())
    {
        mSwallowRelease = true;
        mEntry.OnPress (x, y);
        return;
    }
    if (mResizer.Contains (x, y) && !mod.R)
    {
        mResizer.BeginDrag (px, py, mScale);
        return;
    }

    IControl* hit = hitTest (x, y);
    setHover (hit, x, y, mod, false);
    if (hit == nullptr)
    {
        mLastClick = {};
        return;
    }

    if (mod.R && hit->GetParamIdx (0) >= 0 && !hit->GetWantsRightClick())
    {
        mLastClick = {};
        mDelegate.PopupHostContextMenuForParam (hit->GetParamIdx (0), px, py);
        return;
    }

    const bool dbl = mLastClick.mControl == hit && withinDoubleClick (t, px, py, mod);
    if (dbl)
    {
        mLastClick = {}; // a third press starts over
        mSwallowRelease = true;
        hit->OnMouseDblClick (x, y, mod);
        return;
    }
    mLastClick = { t, px, py, mod.R, hit, false };

    mCaptured = hit;
    mLastX = x;
    mLastY = y;
    if (hit->GetAutoGestures())
        beginPressGestures (*hit);
    hit->OnMouseDown (x, y, mod);
}

void IGraphics::OnMouseUp (float px, float py, const IMouseMod& mod)
{
    if (!finite (px, py))
        return;
    float x = px, y = py;
    toPoints (x, y);
    if (mResizer.IsDragging())
    {
        mResizer.EndDrag();
        return;
    }
    if (mSwallowRelease)
    {
        mSwallowRelease = false;
        if (mMenu.IsOpen() || mEntry.IsOpen())
            return;
    }
    else if (mCaptured != nullptr)
        endCapture (x, y, mod);
    if (!mMenu.IsOpen() && !mEntry.IsOpen())
        setHover (hitTest (x, y), x, y, mod, false);
}

void IGraphics::OnMouseMove (float px, float py, const IMouseMod& mod)
{
    if (!finite (px, py))
        return;
    float x = px, y = py;
    toPoints (x, y);
    if (mResizer.IsDragging())
    {
        resizerDrag (px, py);
        return;
    }
    if (mMenu.IsOpen())
    {
        mMenu.OnMove (x, y);
        return;
    }
    if (mEntry.IsOpen())
        return;
    if (mCaptured != nullptr)
    {
        const float dX = x - mLastX, dY = y - mLastY;
        mLastX = x;
        mLastY = y;
        // A control greyed or hidden while it holds the pointer edits nothing more until the release.
        if (!mCaptured->IsDisabled() && !mCaptured->IsHidden())
            mCaptured->OnMouseDrag (x, y, dX, dY, mod);
        return;
    }
    const bool overResizer = mResizer.Contains (x, y);
    mResizer.SetOver (overResizer);
    setHover (overResizer ? nullptr : hitTest (x, y), x, y, mod, true);
}

void IGraphics::OnMouseWheel (float px, float py, const IMouseMod& mod, float d)
{
    if (!finite (px, py, d) || d == 0.f)
        return;
    float x = px, y = py;
    toPoints (x, y);
    if (mMenu.IsOpen())
    {
        mMenu.OnWheel (x, y, d);
        return;
    }
    if (mEntry.IsOpen())
        return;
    if (IControl* c = hitTest (x, y))
        c->OnMouseWheel (x, y, mod, d > 0.f ? 1.f : -1.f);
}

void IGraphics::OnMouseOut()
{
    mResizer.SetOver (false);
    if (IControl* c = mMouseOver)
    {
        mMouseOver = nullptr;
        c->mMouseIsOver = false;
        if (mMouseOverEnabled)
            c->OnMouseOut();
    }
}

void IGraphics::OnDrop (float px, float py, const char* path)
{
    if (path == nullptr || *path == '\0' || !finite (px, py) || mMenu.IsOpen() || mEntry.IsOpen())
        return;
    float x = px, y = py;
    toPoints (x, y);
    if (IControl* c = hitTest (x, y))
        c->OnDrop (path);
}

bool IGraphics::OnKeyDown (const IKeyPress& key)
{
    if (mEntry.IsOpen())
    {
        mEntry.OnKey (key);
        return true;
    }
    if (mMenu.IsOpen())
    {
        mMenu.OnKey (key);
        return true;
    }
    return false;
}

void IGraphics::resizerDrag (float px, float py)
{
    const float s = std::clamp (mResizer.DragScale (px, py), MinScale(), std::max (MinScale(), MaxScale()));
    if (!std::isfinite (s) || std::fabs (s - mScale) < 1e-3f)
        return;
    const ViewSize size = viewSizeAt (mWidth, mHeight, s);
    // With a host, its onSize sets the scale; without one (tests), it applies at once.
    if (!(mResizeRequest && mResizeRequest (size.w, size.h)))
        SetScale (float (scaleForWidth (mWidth, size.w)));
}

// Popup menu ----------------------------------------------------------------------------------------

void IGraphics::CreatePopupMenu (IControl& control, IPopupMenu& menu, const IRECT& anchor, int valIdx)
{
    mMenu.Dismiss();
    mEntry.Cancel();
    mMenu.Open (control, menu, valIdx);
    // The press that opened the menu keeps its gesture until the menu closes; its release is swallowed.
    if (mCaptured != nullptr)
    {
        mCaptured = nullptr;
        mSwallowRelease = true;
        mMenu.KeepGestures (std::move (mPressGesture));
        mPressGesture.clear();
    }
    if (mMouseOver != nullptr)
        OnMouseOut();
    mMenu.Place (anchor.IsFinite() ? anchor : IRECT {});
}

void IGraphics::CreateTextEntry (
    IControl& control, const IText& text, const IRECT& bounds, const char* initial, int valIdx)
{
    mMenu.Dismiss();
    mEntry.Cancel();
    if (mCaptured != nullptr)
    {
        mCaptured = nullptr;
        mSwallowRelease = true;
        endPressGestures();
    }
    if (mMouseOver != nullptr)
        OnMouseOut();
    mEntry.Open (control, text, bounds, initial, valIdx);
}

void BeginGestureOn (IGraphics* ui, IEditorDelegate& dlg, int paramIdx)
{
    if (ui != nullptr)
        ui->BeginGesture (paramIdx);
    else
        dlg.BeginInformHostOfParamChangeFromUI (paramIdx);
}

void EndGestureOn (IGraphics* ui, IEditorDelegate& dlg, int paramIdx)
{
    if (ui != nullptr)
        ui->EndGesture (paramIdx);
    else
        dlg.EndInformHostOfParamChangeFromUI (paramIdx);
}

IGraphics* MakeGraphics (IEditorDelegate& dlg, int w, int h, int fps, float scale)
{
    return new IGraphics (dlg, w, h, fps, scale);
}
} // namespace iplug::igraphics
