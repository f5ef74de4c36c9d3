// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecorderBackend.h"

namespace iplug::igraphics
{
std::vector<DrawCall> RecorderBackend::CallsOf (const std::string& op) const
{
    std::vector<DrawCall> out;
    for (const auto& c : mCalls)
        if (c.mOp == op)
            out.push_back (c);
    return out;
}

DrawCall& RecorderBackend::add (const char* op)
{
    mCalls.emplace_back();
    mCalls.back().mOp = op;
    return mCalls.back();
}

void RecorderBackend::BeginFrame (const std::vector<IRECT>& regions, float scale, bool)
{
    ++mFrames;
    auto& c = add ("frame");
    for (const auto& r : regions)
        c.mRect = c.mRect.Union (r);
    c.mRegions = regions;
    c.mScale = scale;
}

void RecorderBackend::PushClip (const IRECT& r)
{
    add ("clip").mRect = r;
}

void RecorderBackend::FillRect (const IPattern& p, const IRECT& r)
{
    auto& c = add ("fillRect");
    c.mPattern = p;
    c.mColor = p.mColor;
    c.mRect = r;
}

void RecorderBackend::DrawRect (const IColor& col, const IRECT& r, float thickness)
{
    auto& c = add ("drawRect");
    c.mColor = col;
    c.mRect = r;
    c.mArgs = { thickness };
}

void RecorderBackend::FillRoundRect (const IPattern& p, const IRECT& r, float radius)
{
    auto& c = add ("fillRoundRect");
    c.mPattern = p;
    c.mColor = p.mColor;
    c.mRect = r;
    c.mArgs = { radius };
}

void RecorderBackend::DrawRoundRect (const IColor& col, const IRECT& r, float radius, float thickness)
{
    auto& c = add ("drawRoundRect");
    c.mColor = col;
    c.mRect = r;
    c.mArgs = { radius, thickness };
}

void RecorderBackend::DrawLine (const IColor& col, float x1, float y1, float x2, float y2, float thickness)
{
    auto& c = add ("drawLine");
    c.mColor = col;
    c.mArgs = { x1, y1, x2, y2, thickness };
}

void RecorderBackend::FillCircle (const IPattern& p, float cx, float cy, float r)
{
    auto& c = add ("fillCircle");
    c.mPattern = p;
    c.mColor = p.mColor;
    c.mArgs = { cx, cy, r };
}

void RecorderBackend::DrawCircle (const IColor& col, float cx, float cy, float r, float thickness)
{
    auto& c = add ("drawCircle");
    c.mColor = col;
    c.mArgs = { cx, cy, r, thickness };
}

void RecorderBackend::FillPath (
    const std::vector<PathOp>& path, const IPattern& p, const IFillOptions& options)
{
    auto& c = add ("fillPath");
    c.mPattern = p;
    c.mColor = p.mColor;
    for (const auto& op : path)
        c.mArgs.insert (c.mArgs.end(), { static_cast<float> (op.mKind), op.mX, op.mY });
    c.mArgs.push_back (options.mFillRule == EFillRule::Winding ? 0.f : 1.f);
}

void RecorderBackend::DrawText (
    const IText& text, const ResolvedFont& font, const char* utf8, const IRECT& rect, float x, float baseline)
{
    auto& c = add ("text");
    c.mColor = text.mFGColor;
    c.mRect = rect;
    c.mText = utf8 != nullptr ? utf8 : "";
    c.mFont = font.mResolved;
    c.mSize = text.mSize;
    c.mArgs = { x, baseline };
}
} // namespace iplug::igraphics
