// SPDX-License-Identifier: GPL-3.0-or-later
#include "InputRouter.h"

#include "CornerResizer.h"
#include "IControl.h"
#include "IGraphics.h"
#include "PopupMenuLayer.h"
#include "TextEntryLayer.h"
#include "ViewSize.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace iplug::igraphics
{
double InputRouter::now() const
{
    if (mClock)
        return mClock();
    using namespace std::chrono;
    return duration<double> (steady_clock::now().time_since_epoch()).count();
}

bool InputRouter::toPoints (float px, float py, float& x, float& y) const noexcept
{
    if (!AllFinite (px, py))
        return false;
    x = px / mGraphics.GetDrawScale();
    y = py / mGraphics.GetDrawScale();
    return true;
}

IControl* InputRouter::hitTest (float x, float y) const
{
    for (int i = mGraphics.NControls() - 1; i >= 0; --i)
    {
        IControl* c = mGraphics.GetControl (i);
        if (!c->IsHidden() && c->GetRECT().Contains (x, y))
            return c->IsDisabled() ? nullptr : c;
    }
    return nullptr;
}

const void* InputRouter::pressTarget (float x, float y) const
{
    if (mMenu.IsOpen())
        return &mMenu;
    if (mEntry.IsOpen())
        return &mEntry;
    return hitTest (x, y);
}

bool InputRouter::withinDoubleClick (double t, float px, float py, const IMouseMod& mod) const noexcept
{
    return mLastClick.mRight == mod.R && t - mLastClick.mTime <= kDoubleClickSeconds
        && std::fabs (px - mLastClick.mX) <= kDoubleClickPixels
        && std::fabs (py - mLastClick.mY) <= kDoubleClickPixels;
}

void InputRouter::endCapture (float x, float y, const IMouseMod& mod)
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
    mGraphics.HideMouseCursor (false);
}

void InputRouter::setHover (IControl* c, float x, float y, const IMouseMod& mod, bool isMove)
{
    // Presses and releases only update a changed hover; moves repeat OnMouseOver every time.
    if (!isMove && c == mMouseOver)
        return;
    if (c != mMouseOver)
    {
        leaveHovered();
        mMouseOver = c;
    }
    if (c != nullptr)
    {
        c->mMouseIsOver = true;
        if (mMouseOverEnabled)
            c->OnMouseOver (x, y, mod);
    }
}

void InputRouter::OnMouseDown (float px, float py, const IMouseMod& mod)
{
    float x, y;
    if (mStopped || !toPoints (px, py, x, y))
        return;
    if (mCaptured != nullptr)
    {
        endCapture (x, y, mod); // the release of the last press never arrived
        if (mStopped)
            return;
    }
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
    if (!mStopped && pressTarget (x, y) != before)
        mLastClick = { t, px, py, mod.R, nullptr, true };
}

void InputRouter::handlePress (float x, float y, float px, float py, const IMouseMod& mod, double t)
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
        mResizer.BeginDrag (px, py, mGraphics.GetDrawScale());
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
        mGraphics.GetDelegate()->PopupHostContextMenuForParam (hit->GetParamIdx (0), px, py);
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
    if (!mStopped)
        hit->OnMouseDown (x, y, mod);
}

void InputRouter::OnMouseUp (float px, float py, const IMouseMod& mod)
{
    float x, y;
    if (mStopped || !toPoints (px, py, x, y))
        return;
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

void InputRouter::OnMouseMove (float px, float py, const IMouseMod& mod)
{
    float x, y;
    if (mStopped || !toPoints (px, py, x, y))
        return;
    // A move with no button held while a press holds the pointer: its release went elsewhere (the window
    // was hidden or a grab broke meanwhile), so the drag ends here and the move is a hover.
    const bool released = !mod.L && !mod.R;
    if (mResizer.IsDragging())
    {
        if (!released)
        {
            dragResizer (px, py);
            return;
        }
        mResizer.EndDrag();
    }
    if (mMenu.IsOpen())
    {
        mMenu.OnMove (x, y);
        return;
    }
    if (mEntry.IsOpen())
        return;
    if (mCaptured != nullptr && released)
    {
        endCapture (x, y, mod);
        if (mStopped)
            return;
    }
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

void InputRouter::OnMouseWheel (float px, float py, const IMouseMod& mod, float d)
{
    float x, y;
    if (mStopped || d == 0.f || !std::isfinite (d) || !toPoints (px, py, x, y))
        return;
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

void InputRouter::leaveHovered()
{
    if (IControl* c = mMouseOver)
    {
        mMouseOver = nullptr;
        c->mMouseIsOver = false;
        if (mMouseOverEnabled)
            c->OnMouseOut();
    }
}

void InputRouter::OnMouseOut()
{
    if (mStopped)
        return;
    mResizer.SetOver (false);
    leaveHovered();
}

void InputRouter::OnDrop (float px, float py, const char* path)
{
    float x, y;
    if (mStopped || path == nullptr || *path == '\0' || !toPoints (px, py, x, y) || mMenu.IsOpen()
        || mEntry.IsOpen())
        return;
    if (IControl* c = hitTest (x, y))
        c->OnDrop (path);
}

bool InputRouter::OnKeyDown (const IKeyPress& key)
{
    if (mStopped)
        return false;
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

std::vector<int> InputRouter::TakeOverPress()
{
    if (mCaptured == nullptr)
        return {};
    mCaptured = nullptr;
    mSwallowRelease = true;
    std::vector<int> params = std::move (mPressGesture);
    mPressGesture.clear();
    return params;
}

void InputRouter::LeaveForLayer()
{
    if (mMouseOver != nullptr)
        OnMouseOut();
}

void InputRouter::Forget()
{
    endPressGestures();
    mGraphics.HideMouseCursor (false);
    mCaptured = nullptr;
    mMouseOver = nullptr;
    mLastClick = {};
}

void InputRouter::dragResizer (float px, float py)
{
    IGraphics& g = mGraphics;
    const float s
        = std::clamp (mResizer.DragScale (px, py), g.MinScale(), std::max (g.MinScale(), g.MaxScale()));
    if (!std::isfinite (s) || std::fabs (s - g.GetDrawScale()) < 1e-3f)
        return;
    const ViewSize size = viewSizeAt (g.Width(), g.Height(), s);
    // With a host, its onSize sets the scale; without one (tests), it applies at once.
    const bool hostResized = g.mResizeRequest && g.mResizeRequest (size.w, size.h);
    if (!hostResized && !mStopped)
        g.SetScale (float (scaleForWidth (g.Width(), size.w)));
}

void InputRouter::beginPressGestures (IControl& c)
{
    for (int v = 0; v < c.NVals(); ++v)
    {
        const int idx = c.GetParamIdx (v);
        if (mStopped)
            return;
        if (idx >= 0 && std::find (mPressGesture.begin(), mPressGesture.end(), idx) == mPressGesture.end())
        {
            mPressGesture.push_back (idx);
            mGraphics.BeginGesture (idx);
        }
    }
}

void InputRouter::endPressGestures()
{
    auto params = std::move (mPressGesture);
    mPressGesture.clear();
    for (int idx : params)
        mGraphics.EndGesture (idx);
}

} // namespace iplug::igraphics
