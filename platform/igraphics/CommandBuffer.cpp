// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandBuffer.h"

#include <algorithm>

namespace iplug::igraphics
{
namespace
{
bool samePattern (const IPattern& a, const IPattern& b) noexcept
{
    return a.mType == b.mType && a.mColor == b.mColor && a.mX1 == b.mX1 && a.mY1 == b.mY1 && a.mX2 == b.mX2
        && a.mY2 == b.mY2 && a.mCX == b.mCX && a.mCY == b.mCY && a.mRadius == b.mRadius
        && std::equal (a.mStops.begin(), a.mStops.end(), b.mStops.begin(), b.mStops.end(),
            [] (const IColorStop& x, const IColorStop& y) { return x.mColor == y.mColor && x.mOffset == y.mOffset; });
}

bool sameStyle (const IText& a, const IText& b) noexcept
{
    return a.mFont == b.mFont && a.mSize == b.mSize && a.mFGColor == b.mFGColor && a.mAlign == b.mAlign
        && a.mVAlign == b.mVAlign && a.mAngle == b.mAngle && a.mTextEntryBGColor == b.mTextEntryBGColor
        && a.mTextEntryFGColor == b.mTextEntryFGColor;
}
} // namespace

void CommandBuffer::Clear() noexcept
{
    mCalls.clear();
    mPathOps.clear();
    mPatterns.size = 0;
    mTexts.size = 0;
}

CommandBuffer::Call& CommandBuffer::add (Op op)
{
    mCalls.emplace_back();
    mCalls.back().op = op;
    return mCalls.back();
}

bool CommandBuffer::operator== (const CommandBuffer& o) const
{
    if (mCalls != o.mCalls || mPatterns.size != o.mPatterns.size || mTexts.size != o.mTexts.size
        || !std::equal (mPathOps.begin(), mPathOps.end(), o.mPathOps.begin(), o.mPathOps.end(),
            [] (const PathOp& a, const PathOp& b) { return a.mKind == b.mKind && a.mX == b.mX && a.mY == b.mY; }))
        return false;
    for (std::size_t i = 0; i < mPatterns.size; ++i)
        if (!samePattern (mPatterns.items[i], o.mPatterns.items[i]))
            return false;
    for (std::size_t i = 0; i < mTexts.size; ++i)
    {
        const Text &a = mTexts.items[i], &b = o.mTexts.items[i];
        if (!sameStyle (a.style, b.style) || a.font.mFace != b.font.mFace || a.font.mResolved != b.font.mResolved
            || a.font.mRequested != b.font.mRequested || a.utf8 != b.utf8)
            return false;
    }
    return true;
}

void CommandBuffer::Replay (IDrawBackend& to) const
{
    for (const Call& c : mCalls)
    {
        const float* a = c.args;
        switch (c.op)
        {
        case Op::PushClip:
            to.PushClip (c.rect);
            break;
        case Op::PopClip:
            to.PopClip();
            break;
        case Op::FillRect:
            to.FillRect (mPatterns.items[c.item], c.rect);
            break;
        case Op::DrawRect:
            to.DrawRect (c.colour, c.rect, a[0]);
            break;
        case Op::FillRoundRect:
            to.FillRoundRect (mPatterns.items[c.item], c.rect, a[0]);
            break;
        case Op::DrawRoundRect:
            to.DrawRoundRect (c.colour, c.rect, a[0], a[1]);
            break;
        case Op::DrawLine:
            to.DrawLine (c.colour, a[0], a[1], a[2], a[3], a[4]);
            break;
        case Op::FillCircle:
            to.FillCircle (mPatterns.items[c.item], a[0], a[1], a[2]);
            break;
        case Op::DrawCircle:
            to.DrawCircle (c.colour, a[0], a[1], a[2], a[3]);
            break;
        case Op::FillPath:
        {
            IFillOptions options;
            options.mFillRule = a[0] == 0.f ? EFillRule::Winding : EFillRule::EvenOdd;
            options.mPreserve = a[1] != 0.f;
            mReplayPath.assign (mPathOps.begin() + static_cast<std::ptrdiff_t> (c.first),
                mPathOps.begin() + static_cast<std::ptrdiff_t> (c.first + c.count));
            to.FillPath (mReplayPath, mPatterns.items[c.item], options);
            break;
        }
        case Op::DrawText:
        {
            const Text& t = mTexts.items[c.item];
            to.DrawText (t.style, t.font, t.utf8.c_str(), c.rect, a[0], a[1]);
            break;
        }
        }
    }
}

void CommandBuffer::PushClip (const IRECT& r)
{
    add (Op::PushClip).rect = r;
}

void CommandBuffer::PopClip()
{
    add (Op::PopClip);
}

void CommandBuffer::FillRect (const IPattern& p, const IRECT& r)
{
    const std::size_t item = addPattern (p);
    Call& c = add (Op::FillRect);
    c.item = item;
    c.rect = r;
}

void CommandBuffer::DrawRect (const IColor& col, const IRECT& r, float thickness)
{
    Call& c = add (Op::DrawRect);
    c.colour = col;
    c.rect = r;
    c.args[0] = thickness;
}

void CommandBuffer::FillRoundRect (const IPattern& p, const IRECT& r, float radius)
{
    const std::size_t item = addPattern (p);
    Call& c = add (Op::FillRoundRect);
    c.item = item;
    c.rect = r;
    c.args[0] = radius;
}

void CommandBuffer::DrawRoundRect (const IColor& col, const IRECT& r, float radius, float thickness)
{
    Call& c = add (Op::DrawRoundRect);
    c.colour = col;
    c.rect = r;
    c.args[0] = radius;
    c.args[1] = thickness;
}

void CommandBuffer::DrawLine (const IColor& col, float x1, float y1, float x2, float y2, float thickness)
{
    Call& c = add (Op::DrawLine);
    c.colour = col;
    const float args[] = { x1, y1, x2, y2, thickness };
    std::copy (std::begin (args), std::end (args), c.args);
}

void CommandBuffer::FillCircle (const IPattern& p, float cx, float cy, float r)
{
    const std::size_t item = addPattern (p);
    Call& c = add (Op::FillCircle);
    c.item = item;
    c.args[0] = cx;
    c.args[1] = cy;
    c.args[2] = r;
}

void CommandBuffer::DrawCircle (const IColor& col, float cx, float cy, float r, float thickness)
{
    Call& c = add (Op::DrawCircle);
    c.colour = col;
    c.args[0] = cx;
    c.args[1] = cy;
    c.args[2] = r;
    c.args[3] = thickness;
}

void CommandBuffer::FillPath (const std::vector<PathOp>& path, const IPattern& p, const IFillOptions& options)
{
    const std::size_t item = addPattern (p);
    Call& c = add (Op::FillPath);
    c.item = item;
    c.first = mPathOps.size();
    c.count = path.size();
    c.args[0] = options.mFillRule == EFillRule::Winding ? 0.f : 1.f;
    c.args[1] = options.mPreserve ? 1.f : 0.f;
    mPathOps.insert (mPathOps.end(), path.begin(), path.end());
}

void CommandBuffer::DrawText (
    const IText& text, const ResolvedFont& font, const char* utf8, const IRECT& rect, float x, float baseline)
{
    Text& t = mTexts.next();
    t.style = text;
    t.font = font;
    t.utf8 = utf8 != nullptr ? utf8 : "";
    Call& c = add (Op::DrawText);
    c.item = mTexts.size - 1;
    c.rect = rect;
    c.args[0] = x;
    c.args[1] = baseline;
}
} // namespace iplug::igraphics
