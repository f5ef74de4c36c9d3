// SPDX-License-Identifier: GPL-3.0-or-later
#include "IGraphics.h"

#include "CairoBackend.h"

#include <algorithm>
#include <cmath>

namespace iplug::igraphics
{
namespace
{
bool validWidth (float w) noexcept
{
    // Zero is a valid width or radius; negative, NaN and infinite ones are refused.
    return std::isfinite (w) && w >= 0.f;
}

/// Where text of these metrics, aligned in r, starts: its left edge and its baseline.
std::pair<float, float> textOrigin (const IText& text, const TextMetrics& m, const IRECT& r) noexcept
{
    // With r from 10 to 110 and an advance of 40: Near starts at 10, Far at 70, centred at 60 − 20
    // = 40.
    const float x = text.mAlign == EAlign::Near ? r.L
        : text.mAlign == EAlign::Far            ? r.R - m.mAdvance
                                                : r.MW() - 0.5f * m.mAdvance;
    // Centring uses the ascent and descent: with T 0, B 20, ascent 12 and descent 4 the baseline
    // is 10 + 4 = 14, so the glyph box spans 2 to 18.
    const float base = text.mVAlign == EVAlign::Top ? r.T + m.mAscent
        : text.mVAlign == EVAlign::Bottom           ? r.B - m.mDescent
                                                    : r.MH() + 0.5f * (m.mAscent - m.mDescent);
    return { x, base };
}
} // namespace

// Width, height and frame rate are raised to at least 1; a CairoBackend is made and owned only
// when no backend is passed in.
IGraphics::IGraphics (IEditorDelegate& dlg, int w, int h, int fps, float scale, IDrawBackend* backend)
    : mDelegate (dlg)
    , mWidth (std::max (w, 1))
    , mHeight (std::max (h, 1))
    , mFPS (std::max (fps, 1))
    , mCairo (backend == nullptr ? std::make_unique<CairoBackend>() : nullptr)
    , mPainter (*this, backend != nullptr ? *backend : *mCairo, mResizer, mEntry, mMenu)
{
    // A NaN or infinite scale falls back to 1.
    applyScale (std::isfinite (scale) ? scale : 1.f);
}

IGraphics::~IGraphics()
{
    // The controls go first, cancelling the menu and text entry; open gestures are then ended
    // towards the host.
    RemoveAllControls();
    mGestures.EndAll(); // while the editor is still whole
}

float IGraphics::MinScale() const noexcept
{
    return mDelegate.GetEditorSize().minScale;
}

float IGraphics::MaxScale() const noexcept
{
    // The largest scale depends on the editor's current width and height.
    return mDelegate.GetEditorSize().MaxScaleFor (mWidth, mHeight);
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
    // With a stored 1.5 and factor 1.25, the new scale is 1.875 before limits.
    applyScale (mDelegate.GetLastScale() * factor);
}

bool IGraphics::applyScale (float scale)
{
    if (!std::isfinite (scale) || scale <= 0.f)
        return false;
    // The upper limit is raised to at least the minimum, so the clamp's bounds stay ordered even
    // when MaxScale falls below MinScale.
    mScale = std::clamp (scale, MinScale(), std::max (MinScale(), MaxScale()));
    // Only the backend this object owns is resized here.
    if (mCairo)
    {
        const ViewSize px = GetPixelSize();
        mCairo->SetPixelSize (px.w, px.h);
    }
    // Every control and the resizer redraw at the new scale.
    SetAllControlsDirty();
    return true;
}

IControl* IGraphics::AttachControl (IControl* control, int tag, const char* group)
{
    if (control == nullptr)
        return nullptr;
    mControls.emplace_back (control);
    // The painter's per-control entry is added in the same order, keeping its indexes matched to
    // GetControl's.
    mPainter.OnControlAttached();
    control->setAttached (this, tag, group);
    return control;
}

void IGraphics::AttachCornerResizer (
    EUIResizerMode, bool, const IColor&, const IColor& mouseOverColour, const IColor& dragColour, float size)
{
    // Only the hover and drag colours and the size are used; the mode, the flag and the first
    // colour are ignored.
    mResizer.Attach (mouseOverColour, dragColour, size); // idle, it shows nothing
}

bool IGraphics::LoadFont (const char* fontID, const char* fileName)
{
    if (fontID == nullptr || fileName == nullptr)
        return false;
    // A relative name is looked up in the resource path, by default the bundle's Contents/Resources/fonts.
    std::string path = fileName;
    // A name such as "a.ttf" becomes dir + "/a.ttf"; with no directory found the path stays empty
    // and nothing is loaded.
    if (path.empty() || path.front() != '/')
    {
        const std::string dir = mResourcePath.empty() ? DefaultFontDirectory() : mResourcePath;
        path = dir.empty() ? std::string {} : dir + "/" + path;
    }
    const bool ok = !path.empty() && mFonts.Load (fontID, path);
    // Controls redraw even after a failure, since the id then resolves to the fallback face.
    SetAllControlsDirty();
    return ok;
}

IControl* IGraphics::GetControl (int i) const noexcept
{
    return i >= 0 && i < NControls() ? mControls[static_cast<std::size_t> (i)].get() : nullptr;
}

IControl* IGraphics::GetControlWithTag (int tag) const noexcept
{
    // kNoTag never matches; otherwise the first control with the tag is returned.
    if (tag == kNoTag)
        return nullptr;
    for (const auto& c : mControls)
        if (c->GetTag() == tag)
            return c.get();
    return nullptr;
}

void IGraphics::ForControlInGroup (const char* group, const std::function<void (IControl*)>& fn) const
{
    // A null group matches controls attached with no group.
    const std::string g = group != nullptr ? group : "";
    for (const auto& c : mControls)
        if (c->mGroup == g)
            fn (c.get());
}

void IGraphics::ForControlWithParam (int paramIdx, const std::function<void (IControl*, int)>& fn) const
{
    if (paramIdx < 0)
        return;
    // fn runs once per matching slot, so a control bound twice to the parameter is called twice.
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
    // The menu, text entry and input state are cleared before the controls they may refer to are
    // destroyed.
    mMenu.Cancel();
    mEntry.Cancel();
    mInput.Forget();
    mControls.clear();
    mPainter.OnAllControlsRemoved();
    mPainter.SetAllDirty (GetBounds());
}

void IGraphics::CreatePopupMenu (IControl& control, IPopupMenu& menu, const IRECT& anchor, int valIdx)
{
    // Only one layer is open at a time: any open menu or text entry closes before the new menu
    // opens.
    mMenu.Dismiss();
    mEntry.Cancel();
    mMenu.Open (control, menu, valIdx);
    // The press that opened the menu keeps its gesture until the menu closes; its release is swallowed.
    mMenu.KeepGestures (mInput.TakeOverPress());
    mInput.LeaveForLayer();
    // An anchor that is not finite is replaced by an empty rectangle.
    mMenu.Place (anchor.IsFinite() ? anchor : IRECT {});
}

void IGraphics::CreateTextEntry (
    IControl& control, const IText& text, const IRECT& bounds, const char* initial, int valIdx)
{
    mMenu.Dismiss();
    mEntry.Cancel();
    // The press that opened the field ends its gesture now; its release is swallowed.
    for (int idx : mInput.TakeOverPress())
        EndGesture (idx);
    mInput.LeaveForLayer();
    mEntry.Open (control, text, bounds, initial, valIdx);
}

void IGraphics::HideMouseCursor (bool hide)
{
    // The hook runs only when the hidden state changes.
    if (hide == mCursorHidden)
        return;
    mCursorHidden = hide;
    if (mCursorHook)
        mCursorHook (hide);
}

void IGraphics::FillRect (const IPattern& p, const IRECT& r, const IBlend*)
{
    // Each drawing call reaches the backend only during a frame or recording, and only with finite
    // geometry; the blend is ignored.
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
    if (to != nullptr && AllFinite (x1, y1, x2, y2) && validWidth (thickness))
        to->DrawLine (c, x1, y1, x2, y2, thickness);
}

void IGraphics::FillCircle (const IPattern& p, float cx, float cy, float r, const IBlend*)
{
    IDrawBackend* const to = mPainter.Target();
    if (to != nullptr && AllFinite (cx, cy) && validWidth (r) && p.IsFinite())
        to->FillCircle (p, cx, cy, r);
}

void IGraphics::DrawCircle (const IColor& c, float cx, float cy, float r, float thickness, const IBlend*)
{
    IDrawBackend* const to = mPainter.Target();
    if (to != nullptr && AllFinite (cx, cy) && validWidth (r) && validWidth (thickness))
        to->DrawCircle (c, cx, cy, r, thickness);
}

void IGraphics::PathMoveTo (float x, float y)
{
    // Points that are not finite are dropped from the path.
    if (AllFinite (x, y))
        mPath.push_back ({ PathOp::MoveTo, x, y });
}

void IGraphics::PathLineTo (float x, float y)
{
    if (!AllFinite (x, y))
        return;
    // A line with no current point starts the sub-path there, as Cairo would.
    mPath.push_back ({ mPath.empty() ? PathOp::MoveTo : PathOp::LineTo, x, y });
}

void IGraphics::PathClose()
{
    // A close with no sub-path open is ignored.
    if (!mPath.empty())
        mPath.push_back ({ PathOp::Close, 0.f, 0.f });
}

void IGraphics::PathRect (const IRECT& r)
{
    if (!r.IsFinite())
        return;
    // The rectangle is traced clockwise from the top-left and closed; a corner that is not finite
    // stops it before anything is added.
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
    // Without mPreserve the path is cleared even when nothing was drawn, as outside a frame.
    if (!options.mPreserve)
        mPath.clear();
}

float IGraphics::MeasureText (const IText& text, const char* utf8, IRECT* bounds) const
{
    const auto m = mFonts.Measure (text, utf8);
    if (bounds != nullptr && bounds->IsFinite())
    {
        // bounds becomes the box the text would cover: Near/Top in r (10,0,…) with advance 40,
        // ascent 12 and descent 4 gives (10,0,50,16).
        const auto [x, base] = textOrigin (text, m, *bounds);
        *bounds = { x, base - m.mAscent, x + m.mAdvance, base + m.mDescent };
    }
    // Text with a size of zero, negative or NaN measures 0.
    return m.mAdvance;
}

void IGraphics::DrawText (const IText& text, const char* utf8, const IRECT& r, const IBlend*)
{
    IDrawBackend* const to = mPainter.Target();
    if (to == nullptr || utf8 == nullptr || *utf8 == '\0' || !r.IsFinite() || !std::isfinite (text.mSize)
        || text.mSize <= 0.f)
        return;
    // The text is measured once to place its origin, then drawn with the face its font id resolves
    // to.
    const auto [x, base] = textOrigin (text, mFonts.Measure (text, utf8), r);
    to->DrawText (text, mFonts.Resolve (text.mFont), utf8, r, x, base);
}

void BeginGestureOn (IGraphics* ui, IEditorDelegate& dlg, int paramIdx)
{
    // With an editor, the gesture goes through its counter; without one it reaches the delegate
    // directly.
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
    // The caller owns the returned object.
    return new IGraphics (dlg, w, h, fps, scale);
}
} // namespace iplug::igraphics
