// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandBuffer.h"

#include <algorithm>

namespace iplug::igraphics
{
namespace
{
// Compares every field and each stop pairwise; the four-iterator std::equal also returns false
// when the stop counts differ.
bool samePattern (const IPattern& a, const IPattern& b) noexcept
{
    return a.mType == b.mType && a.mColor == b.mColor && a.mX1 == b.mX1 && a.mY1 == b.mY1 && a.mX2 == b.mX2
        && a.mY2 == b.mY2 && a.mCX == b.mCX && a.mCY == b.mCY && a.mRadius == b.mRadius
        && std::equal (a.mStops.begin(), a.mStops.end(), b.mStops.begin(), b.mStops.end(),
            [] (const IColorStop& x, const IColorStop& y)
            { return x.mColor == y.mColor && x.mOffset == y.mOffset; });
}

bool sameStyle (const IText& a, const IText& b) noexcept
{
    return a.mFont == b.mFont && a.mSize == b.mSize && a.mFGColor == b.mFGColor && a.mAlign == b.mAlign
        && a.mVAlign == b.mVAlign && a.mAngle == b.mAngle && a.mTextEntryBGColor == b.mTextEntryBGColor
        && a.mTextEntryFGColor == b.mTextEntryFGColor;
}
} // namespace

// The pattern and text stores only reset their size counts and leave their items in place;
// comparison and replay read no further than size.
void CommandBuffer::Clear() noexcept
{
    mCalls.clear();
    mPathOps.clear();
    mPatterns.size = 0;
    mTexts.size = 0;
}

bool CommandBuffer::operator== (const CommandBuffer& o) const
{
    // The counts are compared first, so the loops below can index both buffers with the same i.
    if (mCalls != o.mCalls || mPatterns.size != o.mPatterns.size || mTexts.size != o.mTexts.size
        || !std::equal (mPathOps.begin(), mPathOps.end(), o.mPathOps.begin(), o.mPathOps.end(),
            [] (const PathOp& a, const PathOp& b)
            { return a.mKind == b.mKind && a.mX == b.mX && a.mY == b.mY; }))
        return false;
    for (std::size_t i = 0; i < mPatterns.size; ++i)
        if (!samePattern (mPatterns.items[i], o.mPatterns.items[i]))
            return false;
    for (std::size_t i = 0; i < mTexts.size; ++i)
    {
        const Text &a = mTexts.items[i], &b = o.mTexts.items[i];
        // Fonts compare by face pointer plus the resolved and requested fields, and text by
        // content.
        if (!sameStyle (a.style, b.style) || a.font.mFace != b.font.mFace
            || a.font.mResolved != b.font.mResolved || a.font.mRequested != b.font.mRequested
            || a.utf8 != b.utf8)
            return false;
    }
    return true;
}

void CommandBuffer::Record (const DrawCommand& d)
{
    // Each recorded command adds one Call. Its pattern, path and text are copied into side stores
    // and referenced by index, so the DrawCommand's pointers need only live until Record returns.
    Call& c = mCalls.emplace_back();
    c.op = d.op;
    c.colour = d.colour;
    c.rect = d.rect;
    c.args = d.args;
    c.nArgs = d.nArgs;
    if (d.pattern != nullptr)
    {
        mPatterns.next() = *d.pattern;
        // The index of the slot that next() just filled.
        c.pattern = mPatterns.size - 1;
    }
    if (d.path != nullptr)
    {
        // A path is a slice of the shared op list. After a 3-op path, a 5-op path gets first 3 and
        // count 5.
        c.first = mPathOps.size();
        c.count = d.path->size();
        c.fillRule = d.fill.mFillRule;
        c.preserve = d.fill.mPreserve;
        mPathOps.insert (mPathOps.end(), d.path->begin(), d.path->end());
    }
    if (d.text != nullptr)
    {
        Text& t = mTexts.next();
        t.style = *d.text;
        // The font is copied whenever text is given, so d.font must then be non-null.
        t.font = *d.font;
        t.utf8 = d.utf8;
        c.text = mTexts.size - 1;
    }
}

void CommandBuffer::Replay (IDrawBackend& to) const
{
    for (const Call& c : mCalls)
    {
        // The pattern, path and text pointers stay null unless the stored call has them.
        DrawCommand d { .op = c.op, .colour = c.colour, .rect = c.rect, .args = c.args, .nArgs = c.nArgs };
        if (c.pattern != kNone)
            d.pattern = &mPatterns.items[c.pattern];
        if (c.op == DrawCommand::Op::FillPath)
        {
            // The stored slice is copied into the reused member vector, because the back end takes
            // a whole vector.
            mReplayPath.assign (mPathOps.begin() + static_cast<std::ptrdiff_t> (c.first),
                mPathOps.begin() + static_cast<std::ptrdiff_t> (c.first + c.count));
            d.path = &mReplayPath;
            d.fill.mFillRule = c.fillRule;
            d.fill.mPreserve = c.preserve;
        }
        if (c.text != kNone)
        {
            const Text& t = mTexts.items[c.text];
            d.text = &t.style;
            d.font = &t.font;
            // These pointers refer into this buffer, so they stay valid only while it is not
            // recorded into or cleared.
            d.utf8 = t.utf8.c_str();
        }
        d.SendTo (to);
    }
}
} // namespace iplug::igraphics
